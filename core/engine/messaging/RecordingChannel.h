// A message channel for tests: keeps every posted message in order instead of delivering it.
#pragma once

#include <mutex>
#include <vector>

#include "core/MessageChannel.h"

namespace ql {

// Thread-safety: every operation may be called from any thread.
class TRecordingMessageChannel : public TWeakReferencedObject, public IMessageChannel {
 public:
  void SetEnabled(bool value) override {
    std::lock_guard<std::mutex> l(FLock);
    FEnabled = value;
  }
  bool GetEnabled() const override {
    std::lock_guard<std::mutex> l(FLock);
    return FEnabled;
  }
  void SetOwnerID(const String& value) override {
    std::lock_guard<std::mutex> l(FLock);
    FOwnerID = value;
  }
  String GetOwnerID() const override {
    std::lock_guard<std::mutex> l(FLock);
    return FOwnerID;
  }
  void PostMessage(TOrvelMessagePtr message) override {
    std::lock_guard<std::mutex> l(FLock);
    FMessages.push_back(std::move(message));
  }

  // The variable-change messages posted so far.
  std::vector<TCoreVariableChangeMessage> VariableChanges() const {
    std::lock_guard<std::mutex> l(FLock);
    std::vector<TCoreVariableChangeMessage> result;
    for (const auto& m : FMessages)
      if (auto v = dynamic_cast<const TCoreVariableChangeMessage*>(m.get())) result.push_back(*v);
    return result;
  }
  void Clear() {
    std::lock_guard<std::mutex> l(FLock);
    FMessages.clear();
  }

 private:
  mutable std::mutex FLock;
  bool FEnabled = true;
  String FOwnerID;
  std::vector<TOrvelMessagePtr> FMessages;
};

}  // namespace ql
