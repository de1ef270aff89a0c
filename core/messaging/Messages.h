// The message records: the vocabulary of build events. A sender builds one on its stack and posts
// it with TChannelHelper::Send; receivers route it by MsgID (TMessageTarget) and a host subscribes
// one through NewThreadedMessageDispatcher. Field order is part of the interface the hosts see. The
// variable-change record (5190) is declared with the channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/interfaces/Interfaces.h"
#include "core/interfaces/MessageChannel.h"
#include "platform/rtl/DateUtils.h"

namespace ql {

enum TCoreEndActionMessageSubType : uint8_t { msNone = 0, msEndSwitchList = 1, msExceptionHandled = 2 };
enum TCoreMetricType : uint8_t { mtInt = 0, mtString = 1 };

// Storage for records and the small blocks they share, kept per thread. Records are freed in
// bursts, a delivered batch at a time, on the thread that made them; a burst overflows the
// allocator's small per-thread cache, and each free past it takes the arena's lock. Blocks freed on
// a thread go to that thread's lists, which keep at most a few hundred blocks of each size.
void* RecordAllocate(size_t bytes);
void RecordFree(void* block, size_t bytes) noexcept;

template <class T>
struct TRecordAllocator {
  using value_type = T;
  TRecordAllocator() = default;
  template <class U>
  TRecordAllocator(const TRecordAllocator<U>&) noexcept {}  // NOLINT: rebinding
  T* allocate(size_t n) { return static_cast<T*>(RecordAllocate(n * sizeof(T))); }
  void deallocate(T* block, size_t n) noexcept { RecordFree(block, n * sizeof(T)); }
  template <class U>
  bool operator==(const TRecordAllocator<U>&) const noexcept {
    return true;
  }
};

// A shared object in one block of record storage.
template <class T, class... TArgs>
std::shared_ptr<T> MakeRecord(TArgs&&... args) {
  return std::allocate_shared<T>(TRecordAllocator<std::remove_const_t<T>>(), std::forward<TArgs>(args)...);
}

// An immutable text that the records of one action share: copying it copies a reference, so the
// ids, names and titles an action's records repeat are made once per action. Reads as the String
// it holds; a default one is empty.
class TMessageText {
 public:
  TMessageText() = default;
  TMessageText(String text);                                      // NOLINT: records take their texts as Strings too
  TMessageText(const Char* text) : TMessageText(String(text)) {}  // NOLINT
  operator const String&() const { return Get(); }                // NOLINT
  const String& Get() const { return FText ? *FText : Empty(); }
  bool empty() const { return !FText || FText->empty(); }
  size_t size() const { return FText ? FText->size() : 0; }
  // Whether both hold the same text object (then they are equal without a look at the text).
  bool SameAs(const TMessageText& other) const { return FText == other.FText; }

  friend bool operator==(const TMessageText& a, const TMessageText& b) { return a.SameAs(b) || a.Get() == b.Get(); }
  friend bool operator==(const TMessageText& a, const String& b) { return a.Get() == b; }
  friend bool operator==(const TMessageText& a, const Char* b) { return a.Get() == b; }

 private:
  static const String& Empty();
  std::shared_ptr<const String> FText;
};

// An object id followed by a run count in decimal.
String InstanceID(const String& objectID, int32_t instance);
// Splits an instance id after the 38th character; the rest read as a number, 0 when it is none.
void SplitInstanceID(const String& instanceID, String& objectID, int32_t& instance);

// Every record but 5190: stamped with the local date and time of its creation.
struct TCoreMessage : TOrvelMessage {
  explicit TCoreMessage(uint32_t id);
  TDateTime MessageDateTime;
};

struct TCoreBuildStartMessage : TCoreMessage {
  static constexpr uint32_t ID = 5121;
  TCoreBuildStartMessage(String aProjectFile, String aServerProjectID, String aStartedBy, bool aIsRestart,
                         bool aIsAutoStart);
  String ProjectFile;
  String ServerProjectID;
  String StartedBy;
  bool IsAutoStart;
  bool IsRestart;
};

struct TCoreBuildEndMessage : TCoreMessage {
  static constexpr uint32_t ID = 5122;
  TCoreBuildEndMessage(String aErrorActionID, int32_t aErrorActionInstance, bool aBuildResult, bool aBuildStopped);
  String ErrorActionID;
  int32_t ErrorActionInstance;
  bool BuildResult;
  bool BuildStopped;
};

// A record without fields after the head; the integer of Create is ignored.
template <uint32_t Id>
struct TCoreEmptyMessage : TCoreMessage {
  static constexpr uint32_t ID = Id;
  explicit TCoreEmptyMessage(int32_t = 0) : TCoreMessage(Id) {}
};
using TCoreBuildPauseMessage = TCoreEmptyMessage<5123>;
using TCoreBuildContinueMessage = TCoreEmptyMessage<5124>;
using TCoreActionContinuingMessage = TCoreEmptyMessage<5158>;

struct TCoreBuildSetLogTitleMessage : TCoreMessage {
  static constexpr uint32_t ID = 5125;
  explicit TCoreBuildSetLogTitleMessage(String aLogTitle);
  String LogTitle;
};

struct TCoreBuildExportLogMessage : TCoreMessage {
  static constexpr uint32_t ID = 5127;
  explicit TCoreBuildExportLogMessage(String aCallingActionID);
  String CallingActionID;
};

struct TCoreActionListStartMessage : TCoreMessage {
  static constexpr uint32_t ID = 5140;
  TCoreActionListStartMessage(String aTargetCurrentID, String aTargetID, int32_t aActionListInstance,
                              String aActionListName, String aParentActionID, int32_t aParentActionInstance,
                              bool aIsAsync);
  String ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
  String ParentActionInstanceID() const { return InstanceID(ParentActionID, ParentActionInstance); }
  String TargetCurrentID;
  String TargetID;
  int32_t ActionListInstance;
  String ActionListName;
  String ParentActionID;
  int32_t ParentActionInstance;
  bool IsAsync;
};

struct TCoreActionListEndMessage : TCoreMessage {
  static constexpr uint32_t ID = 5141;
  TCoreActionListEndMessage(String aTargetCurrentID, String aTargetID, int32_t aActionListInstance,
                            String aActionListName, bool aIsAsync, bool aResult);
  String ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
  String TargetCurrentID;
  String TargetID;
  int32_t ActionListInstance;
  String ActionListName;
  bool IsAsync;
  bool ActionListResult;
};

struct TCoreTargetStatusMessage : TCoreMessage {
  static constexpr uint32_t ID = 5144;
  // TargetInstance has no argument; it starts as 0 and a sender may set it.
  TCoreTargetStatusMessage(String aTargetCurrentID, String aTargetID, String aParentTargetID,
                           int32_t aParentTargetInstance, String aActionListName, bool aIsAsync, TStatusTag aStatus,
                           String aMessageText);
  String ActionListInstanceID() const { return InstanceID(TargetCurrentID, TargetInstance); }
  String TargetCurrentID;
  String TargetID;
  String MessageText;
  TStatusTag Status;
  int32_t TargetInstance = 0;
  String TargetName;
  String ParentTargetID;
  int32_t ParentTargetInstance;
  bool IsAsync;
};

struct TCoreActionStartMessage : TCoreMessage {
  static constexpr uint32_t ID = 5150;
  TCoreActionStartMessage(TMessageText aActionID, int32_t aActionInstance, int32_t aActionImageIndex,
                          TMessageText aActionClassName, TMessageText aActionName, TMessageText aActionDescription,
                          TMessageText aActionLogTitle, TMessageText aOriginalActionID, TQLActionStatus aActionStatus,
                          bool aActionHidden, TMessageText aParentActionID, int32_t aParentActionInstance,
                          TMessageText aTargetCurrentID, TMessageText aTargetID, int32_t aTargetInstance, bool aIsAsync,
                          bool aIgnoreErrors, TQLActionType aActionType = atStandardAction);
  String ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  String ActionListInstanceID() const { return InstanceID(TargetCurrentID, TargetInstance); }
  String ParentActionInstanceID() const { return InstanceID(ParentActionID, ParentActionInstance); }
  TMessageText ActionID;
  int32_t ActionInstance;
  int32_t ActionImageIndex;
  TMessageText ActionClassName;
  TMessageText ActionName;
  TMessageText ActionDescription;
  TMessageText ActionLogTitle;
  TMessageText OriginalActionID;
  TQLActionStatus ActionStatus;
  bool ActionHidden;
  TMessageText ParentActionID;
  int32_t ParentActionInstance;
  TMessageText TargetCurrentID;
  TMessageText TargetID;
  int32_t TargetInstance;
  bool IsAsync;
  bool IgnoreErrors;
  // What the engine steps it as (a catch block, an else block, ...): a host tells kinds apart by
  // this, never by the class name.
  TQLActionType ActionType;
};

struct TCoreActionEndMessage : TCoreMessage {
  static constexpr uint32_t ID = 5151;
  TCoreActionEndMessage(TMessageText aActionID, int32_t aActionInstance, TMessageText aActionLogTitle,
                        TMessageText aOriginalActionID, TQLActionStatus aActionStatus, bool aActionResult,
                        TCoreEndActionMessageSubType aMessageSubType, TMessageText aParentActionID,
                        int32_t aParentActionInstance, TMessageText aTargetCurrentID, TMessageText aTargetID,
                        int32_t aActionListInstance, bool aActionHidden);
  String ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  String ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
  String ParentActionInstanceID() const { return InstanceID(ParentActionID, ParentActionInstance); }
  TMessageText ActionID;
  int32_t ActionInstance;
  bool ActionResult;
  TQLActionStatus ActionStatus;
  bool ActionHidden;
  TMessageText OriginalActionID;
  TMessageText TargetCurrentID;
  TMessageText TargetID;
  int32_t ActionListInstance;
  TMessageText ActionLogTitle;
  TMessageText ParentActionID;
  int32_t ParentActionInstance;
  TCoreEndActionMessageSubType MessageSubType;
};

struct TCoreActionEndGroupMessage : TCoreMessage {
  static constexpr uint32_t ID = 5152;
  // MessageSubType has no argument; it starts as msNone.
  TCoreActionEndGroupMessage(String aActionID, int32_t aActionInstance, String aOriginalActionID,
                             TQLActionStatus aActionStatus, bool aActionResult, String aParentActionID,
                             int32_t aParentActionInstance, String aTargetCurrentID, int32_t aActionListInstance);
  String ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  String ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
  String ParentActionInstanceID() const { return InstanceID(ParentActionID, ParentActionInstance); }
  String ActionID;
  int32_t ActionInstance;
  bool ActionResult;
  TQLActionStatus ActionStatus;
  String OriginalActionID;
  String TargetCurrentID;
  int32_t ActionListInstance;
  String ParentActionID;
  int32_t ParentActionInstance;
  TCoreEndActionMessageSubType MessageSubType = msNone;
};

// The build breaks (5153) or broke (5154) at an action.
template <uint32_t Id>
struct TCoreBreakPointMessage : TCoreMessage {
  static constexpr uint32_t ID = Id;
  TCoreBreakPointMessage(String aOriginalActionID, String aTargetID)
      : TCoreMessage(Id), OriginalActionID(std::move(aOriginalActionID)), TargetID(std::move(aTargetID)) {}
  String OriginalActionID;
  String TargetID;
};
using TCoreActionBreakPointMessage = TCoreBreakPointMessage<5153>;
using TCoreActionEndBreakPointMessage = TCoreBreakPointMessage<5154>;

// A line of a message text that an action recognised in a program's output, by its index among
// the text's lines (parted by CR LF, CR or LF; a break at the very end starts no line).
struct TRecognisedLine {
  uint32_t Line;
  TStatusTag Status;
};
using TRecognisedLines = std::vector<TRecognisedLine>;

// The lines of the text that `recognise` answers a status other than Information for.
TRecognisedLines RecogniseLines(const String& text, const std::function<TStatusTag(StringView line)>& recognise);

struct TCoreActionStatusMessage : TCoreMessage {
  static constexpr uint32_t ID = 5155;
  TCoreActionStatusMessage(TMessageText aActionID, int32_t aActionInstance, TMessageText aClassName,
                           TMessageText aTargetCurrentID, TMessageText aTargetID, int32_t aActionListInstance,
                           TStatusTag aStatus, String aMessageText, bool aActionHidden, bool aActionIgnoreErrors,
                           TSourcePlace aPlace = {});
  String ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  String ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
  TMessageText ActionID;
  int32_t ActionInstance;
  TMessageText ActionClassName;
  TMessageText TargetCurrentID;
  TMessageText TargetID;
  int32_t ActionListInstance;
  TStatusTag Status;
  String MessageText;  // its own: no other record repeats it
  bool ActionHidden;
  bool ActionIgnoreErrors;
  // A line that a program the action runs wrote to stderr: stored as an error, shown as its output.
  bool ProgramOutput;
  // The lines of the text that the action read as errors or warnings of the program it runs (a
  // compiler's error lines in its output); empty for most records. Status stays what the action
  // sent, and the log keeps that; a console shows these lines with their own status.
  std::shared_ptr<const TRecognisedLines> RecognisedLines;
  // Where the text stands in the project file: the action's block, or the line of its script a
  // script error names (TMessagePlaceScope); none for an action not read from a file.
  TSourcePlace Place;
};

// While one lives, the status records that its thread makes stand at this place, not at their
// action's block.
class TMessagePlaceScope {
 public:
  explicit TMessagePlaceScope(TSourcePlace place);
  ~TMessagePlaceScope();
  TMessagePlaceScope(const TMessagePlaceScope&) = delete;
  TMessagePlaceScope& operator=(const TMessagePlaceScope&) = delete;
  // The innermost scope's place; null when none lives.
  static const TSourcePlace* Current();

 private:
  TSourcePlace FPlace;
  const TSourcePlace* FOuter;
};

// While one lives, the status record that its thread makes for exactly this text (before any
// masking) carries the lines; a record of any other text carries none.
class TRecognisedOutputScope {
 public:
  // The text must outlive the scope: it is held by reference, never copied.
  TRecognisedOutputScope(const String& text, TRecognisedLines lines);
  TRecognisedOutputScope(String&& text, TRecognisedLines lines) = delete;
  ~TRecognisedOutputScope();
  TRecognisedOutputScope(const TRecognisedOutputScope&) = delete;
  TRecognisedOutputScope& operator=(const TRecognisedOutputScope&) = delete;
  // The lines for a record of this text; null when none were given for it.
  static std::shared_ptr<const TRecognisedLines> For(const String& text);
  // Whether a scope lives on this thread at all (For may then answer for some text).
  static bool Any();

 private:
  const String& FText;
  std::shared_ptr<const TRecognisedLines> FLines;
  TRecognisedOutputScope* FOuter;
};

// While one lives, the status records that its thread makes are ProgramOutput.
class TProgramOutputScope {
 public:
  TProgramOutputScope();
  ~TProgramOutputScope();
  TProgramOutputScope(const TProgramOutputScope&) = delete;
  TProgramOutputScope& operator=(const TProgramOutputScope&) = delete;
  static bool Active();
};

struct TCoreActionProgressMessage : TCoreMessage {
  static constexpr uint32_t ID = 5156;
  TCoreActionProgressMessage(String aActionID, String aOriginalActionID, String aTargetID, String aMessageText,
                             int32_t aProgress, TStatusTag aStatus);
  String ActionID;
  String OriginalActionID;
  String TargetID;
  String MessageText;
  int32_t Progress;
  TStatusTag Status;
};

struct TCoreActionPausingMessage : TCoreMessage {
  static constexpr uint32_t ID = 5157;
  explicit TCoreActionPausingMessage(uint32_t aMilliseconds);
  uint32_t Milliseconds;
};

struct TCoreActionSetLogTitleMessage : TCoreMessage {
  static constexpr uint32_t ID = 5159;
  TCoreActionSetLogTitleMessage(String aActionID, int32_t aActionInstance, String aTargetCurrentID,
                                int32_t aActionListInstance, String aLogTitle);
  String ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  String ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
  String ActionID;
  int32_t ActionInstance;
  String TargetCurrentID;
  int32_t ActionListInstance;
  String LogTitle;
};

struct TCoreActionStartMessageGroupMessage : TCoreMessage {
  static constexpr uint32_t ID = 5160;
  TCoreActionStartMessageGroupMessage(String aActionID, int32_t aActionInstance, String aTargetCurrentID,
                                      int32_t aActionListInstance, TMessageGroupType aMessageGroupType,
                                      String aMessageGroupName, TStatusTag aStatus, bool aActionHidden);
  String ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  String ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
  String ActionID;
  int32_t ActionInstance;
  bool ActionHidden;
  String TargetCurrentID;
  int32_t ActionListInstance;
  TMessageGroupType MessageGroupType;
  String MessageGroupName;
  TStatusTag Status;
};

struct TCoreActionEndMessageGroupMessage : TCoreMessage {
  static constexpr uint32_t ID = 5161;
  TCoreActionEndMessageGroupMessage(String aActionID, String aGroupName, int32_t aActionInstance,
                                    String aTargetCurrentID, int32_t aActionListInstance, TStatusTag aStatus,
                                    bool aActionHidden);
  String ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  String ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
  String ActionID;
  int32_t ActionInstance;
  bool ActionHidden;
  String TargetCurrentID;
  int32_t ActionListInstance;
  TStatusTag Status;
  String GroupName;
};

struct TCoreActionChildrenDoneMessage : TCoreMessage {
  static constexpr uint32_t ID = 5162;
  TCoreActionChildrenDoneMessage(TMessageText aActionID, int32_t aActionInstance, bool aActionResult,
                                 TQLActionStatus aActionStatus, TMessageText aOriginalActionID,
                                 TMessageText aTargetCurrentID, TMessageText aTargetID, int32_t aActionListInstance,
                                 TMessageText aMessageText, TMessageText aParentActionID, int32_t aParentActionInstance,
                                 TCoreEndActionMessageSubType aMessageSubType, TStatusTag aStatus,
                                 bool aHasChildErrors);
  String ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  String ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
  String ParentActionInstanceID() const { return InstanceID(ParentActionID, ParentActionInstance); }
  TMessageText ActionID;
  int32_t ActionInstance;
  bool ActionResult;
  TQLActionStatus ActionStatus;
  TMessageText OriginalActionID;
  TMessageText TargetCurrentID;
  TMessageText TargetID;
  int32_t ActionListInstance;
  TMessageText MessageText;
  TMessageText ParentActionID;
  int32_t ParentActionInstance;
  TCoreEndActionMessageSubType MessageSubType;
  TStatusTag Status;
  bool HasChildErrors;
};

struct TCoreMetricsDataMessage : TCoreMessage {
  static constexpr uint32_t ID = 5180;
  TCoreMetricsDataMessage(String aActionID, int32_t aActionInstance, String aCategory, String aName,
                          TCoreMetricType aMetricType, bool aSingleton, String aStringValue, int32_t aIntValue,
                          double aFloatValue);
  // A metric without action.
  TCoreMetricsDataMessage(String aCategory, String aName, TCoreMetricType aMetricType, bool aSingleton,
                          String aStringValue, int32_t aIntValue, double aFloatValue);
  String ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  String ActionID;
  int32_t ActionInstance;
  TCoreMetricType MetricType;
  String StringValue;
  int32_t IntValue;
  double FloatValue;
  bool Singleton;
  String Category;
  String Name;
};

// A message target that routes each record type to one handler, by the record's id.
class TMessageTarget : public IMessageTarget {
 public:
  void Dispatch(const TOrvelMessage& message) override;
  // Whether a handler is set for the id. A target whose Dispatch does more than route overrides it.
  bool Handles(uint32_t msgID) const override;

 protected:
  // TRecord::ID selects the handler; a record's id always names its type.
  template <class TRecord, class THandler>
  void OnMessage(THandler handler) {
    SetHandler(TRecord::ID, [h = std::move(handler)](const TOrvelMessage& m) { h(static_cast<const TRecord&>(m)); });
  }
  void SetHandler(uint32_t msgID, std::function<void(const TOrvelMessage&)> handler);

 private:
  std::vector<std::pair<uint32_t, std::function<void(const TOrvelMessage&)>>> FHandlers;
};

// A dispatcher that delivers on a thread of its own, in posting order (the engine's
// TThreadedMessageDispatcher); SetTarget and SetChannel subscribe it, SetChannel(nullptr) ends that.
IMessageDispatcherPtr NewThreadedMessageDispatcher();
// The same with a queue of at most `bound` records of its own, kept out of the process's
// back-pressure count and taken whole by its thread: for a listener of the host's that takes each
// record quickly (a console), so that it wakes once per many records.
IMessageDispatcherPtr NewBacklogMessageDispatcher(size_t bound = 4096);

}  // namespace ql
