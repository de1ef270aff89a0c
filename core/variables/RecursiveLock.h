// A re-entrant lock that tells the thread checker when it dies, so that a later lock at the same
// address is not taken for it.
#pragma once

#include <pthread.h>

namespace ql {

// Re-entrant: the holder may enter again and must leave as often.
// Thread-safety: any thread may lock; only the holder unlocks.
class TRecursiveLock {
 public:
  TRecursiveLock() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&FMutex, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  ~TRecursiveLock() { pthread_mutex_destroy(&FMutex); }
  TRecursiveLock(const TRecursiveLock&) = delete;
  TRecursiveLock& operator=(const TRecursiveLock&) = delete;

  void lock() { pthread_mutex_lock(&FMutex); }
  void unlock() { pthread_mutex_unlock(&FMutex); }

 private:
  pthread_mutex_t FMutex;
};

}  // namespace ql
