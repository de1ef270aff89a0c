// What a message channel can tell its senders about who receives a kind of record, so that a
// sender skips building records that nobody takes.
#pragma once

#include <cstdint>

namespace ql {

// Implemented by a channel that knows which record ids its receivers handle. A channel without
// it is taken to deliver every record to someone.
// Thread-safety: answers from any thread; an answer may be stale by the time it is used, so a
// receiver that subscribes later sees only records posted after it did.
class IMessageInterest {
 public:
  virtual ~IMessageInterest() = default;
  // False when no receiver of the channel handles records with this id.
  virtual bool IsWanted(uint32_t msgID) const = 0;
  // True when every receiver reads only what went wrong: status records of warnings and errors,
  // the ends of failed actions and the starts of the actions those belong to. A sender may then
  // leave out the rest, and send an action's start only ahead of its first such record.
  virtual bool IsOnlyTroubleWanted() const { return false; }
};

}  // namespace ql
