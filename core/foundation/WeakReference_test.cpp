// Tests of weak references and the singly owned object base.
#include "core/foundation/WeakReference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/Exception.h"
#include "core/foundation/NonRefObject.h"

namespace ql {
namespace {

// Has no link to IWeakReferenceableObject, so TWeakReference<IThing> can't decide at compile time
// and must test the actual object with dynamic_cast.
class IThing {
 public:
  virtual ~IThing() = default;
  virtual int Value() const = 0;
};

// Passes that test: the cast goes from IThing across to the other base.
class TThing : public TWeakReferencedObject, public IThing {
 public:
  explicit TThing(std::atomic<int>* destroyed = nullptr) : destroyed_(destroyed) {}
  // Members outlive the destructor body, so self_ can still be asked here.
  ~TThing() override {
    // The dying object can no longer be had through a weak reference.
    if (self_) dataInDestructor_ = self_->Data() != nullptr;
    if (destroyed_) ++*destroyed_;
  }
  int Value() const override { return 42; }

  // Refers back to the object that holds it. As it owns nothing, no cycle keeps the object alive.
  std::shared_ptr<TWeakReference<IThing>> self_;
  // Static so that it can be read after the object is gone; it starts as true, so just a
  // destructor that saw an empty reference makes the test pass.
  static inline bool dataInDestructor_ = true;

 private:
  std::atomic<int>* destroyed_;
};

// Lacks the weak-reference base, so the cast yields null and creation must fail.
class TPlainThing : public IThing {
 public:
  int Value() const override { return 1; }
};

TEST(WeakReference, TwoReferencesSeeTheTargetDie) {
  std::atomic<int> destroyed{0};
  std::shared_ptr<IThing> target = std::make_shared<TThing>(&destroyed);
  TWeakReference<IThing> a(target);
  TWeakReference<IThing> b(target);
  EXPECT_TRUE(a.IsAlive());
  EXPECT_EQ(a.Data(), target);
  // The owner returned by Data lives until the end of the statement, so the count is back to 1 for
  // the next check.
  EXPECT_EQ(b.Data()->Value(), 42);
  // Weak references do not count the target.
  EXPECT_EQ(dynamic_cast<TThing&>(*target).GetRefCount(), 1);

  target.reset();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(a.IsAlive());
  EXPECT_FALSE(b.IsAlive());
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_EQ(b.Data(), nullptr);
}

TEST(WeakReference, DyingTargetIsDestroyedOnceAndNotHandedOut) {
  std::atomic<int> destroyed{0};
  auto target = std::make_shared<TThing>(&destroyed);
  // The converted pointer is a second owner for this statement only; afterwards target is the sole
  // one and its reset destroys the object.
  target->self_ = std::make_shared<TWeakReference<IThing>>(std::shared_ptr<IThing>(target));
  TThing::dataInDestructor_ = true;
  target.reset();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(TThing::dataInDestructor_);
}

TEST(WeakReference, CreationErrors) {
  try {
    // nullptr becomes an empty shared_ptr. FAIL is reached only if the constructor does not throw.
    TWeakReference<IThing> w(nullptr);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"[IThing] passed to TWeakReference was nil");
  }
  try {
    TWeakReference<IThing> w(std::make_shared<TPlainThing>());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"TWeakReference can only be used with objects derived from TWeakReferencedObject");
  }
}

TEST(WeakReference, ReadersOnOtherThreadsWhileTargetDies) {
  std::shared_ptr<IThing> target = std::make_shared<TThing>();
  auto weak = std::make_shared<TWeakReference<IThing>>(target);
  std::atomic<bool> started{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      // Set before the first read, so the main thread lets go of the target once at least one
      // reader is running.
      started = true;
      // Each reader ends once it sees the target gone.
      while (auto t = weak->Data()) EXPECT_EQ(t->Value(), 42);
    });
  while (!started) std::this_thread::yield();
  // A reader may hold the last owner at this moment, in which case the object is destroyed on that
  // reader's thread.
  target.reset();
  for (auto& t : readers) t.join();
  EXPECT_FALSE(weak->IsAlive());
}

class TOwnedThing : public TNonReferenceCountedObject, public IThing {
 public:
  explicit TOwnedThing(int* destroyed) : destroyed_(destroyed) {}
  ~TOwnedThing() override { ++*destroyed_; }
  int Value() const override { return 7; }

 private:
  int* destroyed_;
};

TEST(NonReferenceCountedObject, InterfaceReferencesNeverFreeIt) {
  int destroyed = 0;
  auto owner = std::make_unique<TOwnedThing>(&destroyed);
  {
    // Neither pointer owns the object, so leaving the block must not destroy it; that is left to
    // the unique_ptr.
    std::shared_ptr<IThing> a = owner->AsInterface<IThing>();
    std::shared_ptr<IThing> b = a;
    EXPECT_EQ(b->Value(), 7);
  }
  EXPECT_EQ(destroyed, 0);
  // Asking for a type the object does not derive from gives an empty pointer.
  EXPECT_EQ(owner->AsInterface<TWeakReferencedObject>(), nullptr);
  owner.reset();
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace ql
