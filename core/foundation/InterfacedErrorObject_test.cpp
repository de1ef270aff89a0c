// Tests of safe-call error information and error ids.
#include "core/foundation/InterfacedErrorObject.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "base/Exception.h"

namespace ql {
namespace {

// Makes the protected SafeCall reachable: each Run method wraps a body in it, so the tests see
// only the returned code and the error information left behind.
class TFailing : public TInterfacedErrorObject {
 public:
  HRESULT Run(bool fail) {
    return SafeCall([&] {
      if (fail) throw EInvalidOperation(u"Cannot do that now");
    });
  }
  HRESULT RunStd() {
    return SafeCall([] { throw std::runtime_error("plain failure"); });
  }
};

TEST(InterfacedErrorObject, FailureBecomesErrorInfoUnderItsOwnId) {
  auto obj = std::make_shared<TFailing>();
  TSafeCallErrorInfo info;
  // The thread has to start without error information, or the later checks could pick up a
  // leftover.
  EXPECT_FALSE(TakeSafeCallErrorInfo(info));

  // A body that finishes normally yields S_OK and records nothing.
  EXPECT_EQ(obj->Run(false), S_OK);
  EXPECT_FALSE(TakeSafeCallErrorInfo(info));

  EXPECT_EQ(obj->Run(true), E_UNEXPECTED);
  ASSERT_TRUE(TakeSafeCallErrorInfo(info));
  EXPECT_EQ(info.Description, u"Cannot do that now");
  EXPECT_EQ(info.Source, u"");
  EXPECT_EQ(info.HelpFile, u"");
  // The recorded IID is the object's own id, so the same object acknowledges it.
  EXPECT_EQ(obj->InterfaceSupportsErrorInfo(info.IID), S_OK);
  EXPECT_FALSE(TakeSafeCallErrorInfo(info));  // taken once

  EXPECT_EQ(obj->RunStd(), E_UNEXPECTED);
  ASSERT_TRUE(TakeSafeCallErrorInfo(info));
  EXPECT_EQ(info.Description, u"plain failure");
}

TEST(InterfacedErrorObject, OtherIdsAnswerFalse) {
  auto a = std::make_shared<TFailing>();
  auto b = std::make_shared<TFailing>();
  a->Run(true);
  TSafeCallErrorInfo info;
  ASSERT_TRUE(TakeSafeCallErrorInfo(info));
  EXPECT_EQ(b->InterfaceSupportsErrorInfo(info.IID), S_FALSE);  // every instance has its own id
  // The fixed id of a real interface ({BBEC0620-6834-48A5-A7DF-17F9806CB9F8}).
  const TGUID fixed{0xBBEC0620, 0x6834, 0x48A5, {0xA7, 0xDF, 0x17, 0xF9, 0x80, 0x6C, 0xB9, 0xF8}};
  EXPECT_EQ(a->InterfaceSupportsErrorInfo(fixed), S_FALSE);
}

TEST(InterfacedErrorObject, ErrorInfoStaysOnItsThread) {
  auto obj = std::make_shared<TFailing>();
  obj->Run(true);
  // Starts as true, so the final check passes only when the thread has really stored false.
  bool otherSaw = true;
  std::thread t([&] {
    TSafeCallErrorInfo info;
    otherSaw = TakeSafeCallErrorInfo(info);
  });
  // The join also orders the write to otherSaw before the read below; the flag is a plain bool.
  t.join();
  EXPECT_FALSE(otherSaw);
  TSafeCallErrorInfo info;
  // The other thread's attempt has not used up the information recorded here.
  EXPECT_TRUE(TakeSafeCallErrorInfo(info));
}

}  // namespace
}  // namespace ql
