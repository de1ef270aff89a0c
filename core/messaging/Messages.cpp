// Constructors of the message records: each stores its arguments in the fields of the same name.
#include "core/messaging/Messages.h"

#include <algorithm>
#include <utility>

#include "base/Sanitizers.h"
#include "core/foundation/SecretValues.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Where SplitInstanceID cuts: the first 38 characters are the object ID, and whatever follows is
// the instance number.
constexpr size_t kObjectIDLength = 38;

// Sizes in steps of kGrain up to kGrain * kClasses bytes; larger blocks go to the heap directly.
constexpr size_t kGrain = 32;
// Class c holds blocks of (c + 1) * kGrain bytes, so the classes run from 32 to 512 bytes.
constexpr size_t kClasses = 16;
// The most free blocks a thread keeps in one class. With all 16 classes full that is 256 * 32 * (1
// + 2 + ... + 16) = 1,114,112 bytes for a thread.
constexpr uint32_t kKeep = 256;

// The link lies in the free block's own memory, so the lists need no storage of their own. Even
// the smallest class, 32 bytes, has room for it.
struct TFreeBlock {
  TFreeBlock* Next;
};

// Trivially destructible, so that it stays usable while the thread's other objects are destroyed.
struct TRecordPool {
  // One list per size class, last in, first out: the block freed most recently is handed out
  // first.
  TFreeBlock* Heads[kClasses];
  uint32_t Counts[kClasses];
  bool Reaping;  // the reaper is set up to empty the lists when the thread ends
  bool Gone;     // the lists were emptied: the thread is ending
};
// Each thread has its own lists, so taking and returning a block needs no lock. A block joins the
// list of the thread that frees it, not of the one that allocated it. That is why the threaded
// dispatcher leaves its delivered records to the next post: they refill the lists of a thread that
// allocates.
thread_local TRecordPool tPool{};

// Gives a thread's pooled blocks back to the heap when the thread ends. TRecordPool has no
// destructor to do it, and a thread that never returned a block to a list has nothing to give
// back.
struct TRecordPoolReaper {
  bool Armed = false;
  ~TRecordPoolReaper() {
    // Set before the lists are emptied and never cleared: records released by thread-local objects
    // destroyed later must go straight to the heap, as nobody empties the lists a second time.
    tPool.Gone = true;
    for (size_t c = 0; c < kClasses; ++c)
      while (TFreeBlock* block = tPool.Heads[c]) {
        // The link must be read before the delete, since it is stored in the block being deleted.
        tPool.Heads[c] = block->Next;
        ::operator delete(block);
      }
  }
};
thread_local TRecordPoolReaper tReaper;

#if QL_ASAN
// The address sanitizer finds a use after free only in blocks that really are freed.
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

// The free texts of the records, masked where they are made: every receiver (console, archive,
// a host's own) then gets them with the run's secret values as "*****".
String Masked(String text) {
  TSecretValues::MaskInPlace(text);
  return text;
}

// For texts that records share. The string is copied only when there are secret values to look
// for, and a new TMessageText is made only when the copy was changed by masking. Otherwise the
// text passed in is returned, still shared with the other records that hold it.
TMessageText Masked(TMessageText text) {
  if (!TSecretValues::Any() || text.empty()) return text;
  String masked = text.Get();
  return TSecretValues::MaskInPlace(masked) ? TMessageText(std::move(masked)) : text;
}

}  // namespace

// Takes a block from the calling thread's list or, when that is empty, from the heap. For 100
// bytes c is 99 / 32 = 3, the class of 128-byte blocks; 512 bytes give c = 15, the last class, and
// 513 go directly to the heap. A size of 0 wraps round to a huge c and goes there too.
void* RecordAllocate(size_t bytes) {
  const size_t c = (bytes - 1) / kGrain;
  if (!kPooled || c >= kClasses) return ::operator new(bytes);
  if (TFreeBlock* block = tPool.Heads[c]) {
    tPool.Heads[c] = block->Next;
    --tPool.Counts[c];
    return block;
  }
  // Rounded up to the full size of the class, because the block may later serve any request of
  // that class: one made for 100 bytes must also hold 128.
  return ::operator new((c + 1) * kGrain);
}

// The counterpart of RecordAllocate. The size passed must fall in the same class as the one
// allocated with: a 64-byte block filed under 128 would be overrun by its next user. The object in
// the block must already be destroyed, as the link overwrites its first bytes.
void RecordFree(void* block, size_t bytes) noexcept {
  const size_t c = (bytes - 1) / kGrain;
  // The limit matters where a thread frees more than it allocates: without it that thread's lists
  // would grow with every record it releases.
  if (!kPooled || c >= kClasses || tPool.Gone || tPool.Counts[c] >= kKeep) {
    ::operator delete(block);
    return;
  }
  // The flag is in tPool so that later calls need not touch tReaper, whose first use in a thread
  // constructs it and registers its destructor.
  if (!tPool.Reaping) {
    tPool.Reaping = true;
    tReaper.Armed = true;  // constructs it, so that it runs when the thread ends
  }
  auto* free = static_cast<TFreeBlock*>(block);
  free->Next = tPool.Heads[c];
  tPool.Heads[c] = free;
  ++tPool.Counts[c];
}

// An empty text allocates no record, so the many fields that are often empty cost nothing on the
// heap.
TMessageText::TMessageText(String text) {
  if (!text.empty()) FText = MakeRecord<const String>(std::move(text));
}

// One empty string for the whole process, so that a reference can be returned where there is no
// text to refer to.
const String& TMessageText::Empty() {
  static const String kEmpty;
  return kEmpty;
}

// Joins the two without a separator. SplitInstanceID can undo this only for an object ID of
// exactly kObjectIDLength characters.
String InstanceID(const String& objectID, int32_t instance) { return objectID + IntToStr(instance); }

// With 38 characters followed by "12" the result is those 38 and instance 12. A string of 38
// characters or fewer is taken whole as the object ID with instance 0, and a tail that is no
// number also gives 0. The output objectID must not be the same string as instanceID, because it
// is assigned before the number is read.
void SplitInstanceID(const String& instanceID, String& objectID, int32_t& instance) {
  objectID = instanceID.substr(0, kObjectIDLength);
  instance = instanceID.size() > kObjectIDLength ? StrToIntDef(StringView(instanceID).substr(kObjectIDLength), 0) : 0;
}

// The time is taken when the record is made, on the thread that makes it, so a long stay in a
// dispatcher's queue does not shift it.
TCoreMessage::TCoreMessage(uint32_t id) : TOrvelMessage(id), MessageDateTime(Now()) {}

// The two flags come as restart, then auto-start, while the fields are listed the other way round.
// Both are bool, so the compiler does not notice a call that swaps them.
TCoreBuildStartMessage::TCoreBuildStartMessage(String aProjectFile, String aServerProjectID, String aStartedBy,
                                               bool aIsRestart, bool aIsAutoStart)
    : TCoreMessage(ID),
      ProjectFile(std::move(aProjectFile)),
      ServerProjectID(std::move(aServerProjectID)),
      StartedBy(std::move(aStartedBy)),
      IsAutoStart(aIsAutoStart),
      IsRestart(aIsRestart) {}

TCoreBuildEndMessage::TCoreBuildEndMessage(String aErrorActionID, int32_t aErrorActionInstance, bool aBuildResult,
                                           bool aBuildStopped)
    : TCoreMessage(ID),
      ErrorActionID(std::move(aErrorActionID)),
      ErrorActionInstance(aErrorActionInstance),
      BuildResult(aBuildResult),
      BuildStopped(aBuildStopped) {}

TCoreBuildSetLogTitleMessage::TCoreBuildSetLogTitleMessage(String aLogTitle)
    : TCoreMessage(ID), LogTitle(Masked(std::move(aLogTitle))) {}

TCoreBuildExportLogMessage::TCoreBuildExportLogMessage(String aCallingActionID)
    : TCoreMessage(ID), CallingActionID(std::move(aCallingActionID)) {}

TCoreActionListStartMessage::TCoreActionListStartMessage(String aTargetCurrentID, String aTargetID,
                                                         int32_t aActionListInstance, String aActionListName,
                                                         String aParentActionID, int32_t aParentActionInstance,
                                                         bool aIsAsync)
    : TCoreMessage(ID),
      TargetCurrentID(std::move(aTargetCurrentID)),
      TargetID(std::move(aTargetID)),
      ActionListInstance(aActionListInstance),
      ActionListName(std::move(aActionListName)),
      ParentActionID(std::move(aParentActionID)),
      ParentActionInstance(aParentActionInstance),
      IsAsync(aIsAsync) {}

TCoreActionListEndMessage::TCoreActionListEndMessage(String aTargetCurrentID, String aTargetID,
                                                     int32_t aActionListInstance, String aActionListName, bool aIsAsync,
                                                     bool aResult)
    : TCoreMessage(ID),
      TargetCurrentID(std::move(aTargetCurrentID)),
      TargetID(std::move(aTargetID)),
      ActionListInstance(aActionListInstance),
      ActionListName(std::move(aActionListName)),
      IsAsync(aIsAsync),
      ActionListResult(aResult) {}

// The argument aActionListName ends up in TargetName; the record has no field of the argument's
// own name.
TCoreTargetStatusMessage::TCoreTargetStatusMessage(String aTargetCurrentID, String aTargetID, String aParentTargetID,
                                                   int32_t aParentTargetInstance, String aActionListName, bool aIsAsync,
                                                   TStatusTag aStatus, String aMessageText)
    : TCoreMessage(ID),
      TargetCurrentID(std::move(aTargetCurrentID)),
      TargetID(std::move(aTargetID)),
      MessageText(Masked(std::move(aMessageText))),
      Status(aStatus),
      TargetName(std::move(aActionListName)),
      ParentTargetID(std::move(aParentTargetID)),
      ParentTargetInstance(aParentTargetInstance),
      IsAsync(aIsAsync) {}

// The description and the log title go through Masked; the IDs, the class name and the action name
// are stored as given. The texts are TMessageText, so a description or title that masking leaves
// unchanged is not copied.
TCoreActionStartMessage::TCoreActionStartMessage(
    TMessageText aActionID, int32_t aActionInstance, int32_t aActionImageIndex, TMessageText aActionClassName,
    TMessageText aActionName, TMessageText aActionDescription, TMessageText aActionLogTitle,
    TMessageText aOriginalActionID, TQLActionStatus aActionStatus, bool aActionHidden, TMessageText aParentActionID,
    int32_t aParentActionInstance, TMessageText aTargetCurrentID, TMessageText aTargetID, int32_t aTargetInstance,
    bool aIsAsync, bool aIgnoreErrors, TQLActionType aActionType)
    : TCoreMessage(ID),
      ActionID(std::move(aActionID)),
      ActionInstance(aActionInstance),
      ActionImageIndex(aActionImageIndex),
      ActionClassName(std::move(aActionClassName)),
      ActionName(std::move(aActionName)),
      ActionDescription(Masked(std::move(aActionDescription))),
      ActionLogTitle(Masked(std::move(aActionLogTitle))),
      OriginalActionID(std::move(aOriginalActionID)),
      ActionStatus(aActionStatus),
      ActionHidden(aActionHidden),
      ParentActionID(std::move(aParentActionID)),
      ParentActionInstance(aParentActionInstance),
      TargetCurrentID(std::move(aTargetCurrentID)),
      TargetID(std::move(aTargetID)),
      TargetInstance(aTargetInstance),
      IsAsync(aIsAsync),
      IgnoreErrors(aIgnoreErrors),
      ActionType(aActionType) {}

TCoreActionEndMessage::TCoreActionEndMessage(TMessageText aActionID, int32_t aActionInstance,
                                             TMessageText aActionLogTitle, TMessageText aOriginalActionID,
                                             TQLActionStatus aActionStatus, bool aActionResult,
                                             TCoreEndActionMessageSubType aMessageSubType, TMessageText aParentActionID,
                                             int32_t aParentActionInstance, TMessageText aTargetCurrentID,
                                             TMessageText aTargetID, int32_t aActionListInstance, bool aActionHidden)
    : TCoreMessage(ID),
      ActionID(std::move(aActionID)),
      ActionInstance(aActionInstance),
      ActionResult(aActionResult),
      ActionStatus(aActionStatus),
      ActionHidden(aActionHidden),
      OriginalActionID(std::move(aOriginalActionID)),
      TargetCurrentID(std::move(aTargetCurrentID)),
      TargetID(std::move(aTargetID)),
      ActionListInstance(aActionListInstance),
      ActionLogTitle(Masked(std::move(aActionLogTitle))),
      ParentActionID(std::move(aParentActionID)),
      ParentActionInstance(aParentActionInstance),
      MessageSubType(aMessageSubType) {}

TCoreActionEndGroupMessage::TCoreActionEndGroupMessage(String aActionID, int32_t aActionInstance,
                                                       String aOriginalActionID, TQLActionStatus aActionStatus,
                                                       bool aActionResult, String aParentActionID,
                                                       int32_t aParentActionInstance, String aTargetCurrentID,
                                                       int32_t aActionListInstance)
    : TCoreMessage(ID),
      ActionID(std::move(aActionID)),
      ActionInstance(aActionInstance),
      ActionResult(aActionResult),
      ActionStatus(aActionStatus),
      OriginalActionID(std::move(aOriginalActionID)),
      TargetCurrentID(std::move(aTargetCurrentID)),
      ActionListInstance(aActionListInstance),
      ParentActionID(std::move(aParentActionID)),
      ParentActionInstance(aParentActionInstance) {}

namespace {
// A depth instead of a flag, so that when an inner scope ends the outer one still counts.
thread_local int tProgramOutput = 0;
}  // namespace

TProgramOutputScope::TProgramOutputScope() { ++tProgramOutput; }
TProgramOutputScope::~TProgramOutputScope() { --tProgramOutput; }
// Answers for the calling thread alone: a status record made on another thread is not marked as
// program output by a scope opened here.
bool TProgramOutputScope::Active() { return tProgramOutput > 0; }

namespace {
// Points at the place held inside the innermost scope of this thread, or is null outside any
// scope.
thread_local const TSourcePlace* tPlace = nullptr;
}  // namespace

// Remembers the place in force before, then puts its own in front. Scopes must end in reverse
// order on the thread that opened them, and must stay where they are in memory, since tPlace
// points into the object.
TMessagePlaceScope::TMessagePlaceScope(TSourcePlace place) : FPlace(place), FOuter(tPlace) { tPlace = &FPlace; }
TMessagePlaceScope::~TMessagePlaceScope() { tPlace = FOuter; }
// Null outside any scope. The pointer is good only while the innermost scope lives; a record that
// needs the place longer copies it, as TCoreActionStatusMessage does.
const TSourcePlace* TMessagePlaceScope::Current() { return tPlace; }

namespace {
// The innermost scope of this thread; the scopes form a chain through FOuter, which For walks.
thread_local TRecognisedOutputScope* tRecognised = nullptr;
}  // namespace

// The lines go into one shared, constant list, so records can hold it after the scope has ended
// and need no copy. Without any lines FLines is null, yet the scope still joins the chain, so that
// its destructor can restore the outer one in every case.
TRecognisedOutputScope::TRecognisedOutputScope(const String& text, TRecognisedLines lines)
    : FText(text),
      FLines(lines.empty() ? nullptr : std::make_shared<const TRecognisedLines>(std::move(lines))),
      FOuter(tRecognised) {
  tRecognised = this;
}

TRecognisedOutputScope::~TRecognisedOutputScope() { tRecognised = FOuter; }

// True also when the scopes open here have no recognised lines, in which case For still returns
// null.
bool TRecognisedOutputScope::Any() { return tRecognised != nullptr; }

// Searches from the innermost scope outwards and skips those without lines. The status record asks
// with its text already masked, while a scope may hold the original, so both forms are compared:
// "key abc" in the scope also matches "key *****" when "abc" is a secret value. The masked copy is
// made only after the plain comparison has failed.
std::shared_ptr<const TRecognisedLines> TRecognisedOutputScope::For(const String& text) {
  for (const TRecognisedOutputScope* scope = tRecognised; scope; scope = scope->FOuter)
    if (scope->FLines && (scope->FText == text || Masked(scope->FText) == text)) return scope->FLines;
  return nullptr;
}

// Calls recognise for each line, without its line break, and notes the number and status of those
// that are not Information. A line missing from the result is therefore Information, and a plain
// text gives an empty list.
TRecognisedLines RecogniseLines(const String& text, const std::function<TStatusTag(StringView line)>& recognise) {
  TRecognisedLines lines;
  const StringView all(text);
  size_t start = 0;
  // The test of index gives an empty text one pass, with an empty line. A break at the very end
  // starts no further line: "a\r\nb\n" yields "a" as 0 and "b" as 1, then start equals the size
  // and the loop ends.
  for (uint32_t index = 0; start < all.size() || index == 0; ++index) {
    const size_t end = all.find_first_of(u"\r\n", start);
    const StringView line = all.substr(start, end == StringView::npos ? StringView::npos : end - start);
    const TStatusTag status = recognise(line);
    if (status != TStatusTag::Information) lines.push_back({index, status});
    if (end == StringView::npos) break;
    // Steps over "\r\n" as one break and over a lone "\r" or "\n" as one each. Counting the pair
    // as two would insert an empty line and shift every later index.
    start = end + (all[end] == u'\r' && end + 1 < all.size() && all[end + 1] == u'\n' ? 2 : 1);
  }
  return lines;
}

// Picks up the thread's open scopes, so it must be constructed on the thread that opened them and
// before they end. The place of a scope takes precedence over aPlace. RecognisedLines is looked up
// with the member MessageText, already masked, so that member has to be declared before it.
TCoreActionStatusMessage::TCoreActionStatusMessage(TMessageText aActionID, int32_t aActionInstance,
                                                   TMessageText aClassName, TMessageText aTargetCurrentID,
                                                   TMessageText aTargetID, int32_t aActionListInstance,
                                                   TStatusTag aStatus, String aMessageText, bool aActionHidden,
                                                   bool aActionIgnoreErrors, TSourcePlace aPlace)
    : TCoreMessage(ID),
      ActionID(std::move(aActionID)),
      ActionInstance(aActionInstance),
      ActionClassName(std::move(aClassName)),
      TargetCurrentID(std::move(aTargetCurrentID)),
      TargetID(std::move(aTargetID)),
      ActionListInstance(aActionListInstance),
      Status(aStatus),
      MessageText(Masked(std::move(aMessageText))),
      ActionHidden(aActionHidden),
      ActionIgnoreErrors(aActionIgnoreErrors),
      ProgramOutput(TProgramOutputScope::Active()),
      RecognisedLines(tRecognised ? TRecognisedOutputScope::For(MessageText) : nullptr),
      Place(tPlace ? *tPlace : aPlace) {}

TCoreActionProgressMessage::TCoreActionProgressMessage(String aActionID, String aOriginalActionID, String aTargetID,
                                                       String aMessageText, int32_t aProgress, TStatusTag aStatus)
    : TCoreMessage(ID),
      ActionID(std::move(aActionID)),
      OriginalActionID(std::move(aOriginalActionID)),
      TargetID(std::move(aTargetID)),
      MessageText(Masked(std::move(aMessageText))),
      Progress(aProgress),
      Status(aStatus) {}

TCoreActionPausingMessage::TCoreActionPausingMessage(uint32_t aMilliseconds)
    : TCoreMessage(ID), Milliseconds(aMilliseconds) {}

TCoreActionSetLogTitleMessage::TCoreActionSetLogTitleMessage(String aActionID, int32_t aActionInstance,
                                                             String aTargetCurrentID, int32_t aActionListInstance,
                                                             String aLogTitle)
    : TCoreMessage(ID),
      ActionID(std::move(aActionID)),
      ActionInstance(aActionInstance),
      TargetCurrentID(std::move(aTargetCurrentID)),
      ActionListInstance(aActionListInstance),
      LogTitle(Masked(std::move(aLogTitle))) {}

TCoreActionStartMessageGroupMessage::TCoreActionStartMessageGroupMessage(
    String aActionID, int32_t aActionInstance, String aTargetCurrentID, int32_t aActionListInstance,
    TMessageGroupType aMessageGroupType, String aMessageGroupName, TStatusTag aStatus, bool aActionHidden)
    : TCoreMessage(ID),
      ActionID(std::move(aActionID)),
      ActionInstance(aActionInstance),
      ActionHidden(aActionHidden),
      TargetCurrentID(std::move(aTargetCurrentID)),
      ActionListInstance(aActionListInstance),
      MessageGroupType(aMessageGroupType),
      MessageGroupName(Masked(std::move(aMessageGroupName))),
      Status(aStatus) {}

// The name is masked just as in the record that starts the group, so the same name reads alike in
// both while the secret values stay the same.
TCoreActionEndMessageGroupMessage::TCoreActionEndMessageGroupMessage(String aActionID, String aGroupName,
                                                                     int32_t aActionInstance, String aTargetCurrentID,
                                                                     int32_t aActionListInstance, TStatusTag aStatus,
                                                                     bool aActionHidden)
    : TCoreMessage(ID),
      ActionID(std::move(aActionID)),
      ActionInstance(aActionInstance),
      ActionHidden(aActionHidden),
      TargetCurrentID(std::move(aTargetCurrentID)),
      ActionListInstance(aActionListInstance),
      Status(aStatus),
      GroupName(Masked(std::move(aGroupName))) {}

TCoreActionChildrenDoneMessage::TCoreActionChildrenDoneMessage(
    TMessageText aActionID, int32_t aActionInstance, bool aActionResult, TQLActionStatus aActionStatus,
    TMessageText aOriginalActionID, TMessageText aTargetCurrentID, TMessageText aTargetID, int32_t aActionListInstance,
    TMessageText aMessageText, TMessageText aParentActionID, int32_t aParentActionInstance,
    TCoreEndActionMessageSubType aMessageSubType, TStatusTag aStatus, bool aHasChildErrors)
    : TCoreMessage(ID),
      ActionID(std::move(aActionID)),
      ActionInstance(aActionInstance),
      ActionResult(aActionResult),
      ActionStatus(aActionStatus),
      OriginalActionID(std::move(aOriginalActionID)),
      TargetCurrentID(std::move(aTargetCurrentID)),
      TargetID(std::move(aTargetID)),
      ActionListInstance(aActionListInstance),
      MessageText(Masked(std::move(aMessageText))),
      ParentActionID(std::move(aParentActionID)),
      ParentActionInstance(aParentActionInstance),
      MessageSubType(aMessageSubType),
      Status(aStatus),
      HasChildErrors(aHasChildErrors) {}

// All three values are stored whatever aMetricType is; nothing here checks that they fit it. Only
// the string value is masked.
TCoreMetricsDataMessage::TCoreMetricsDataMessage(String aActionID, int32_t aActionInstance, String aCategory,
                                                 String aName, TCoreMetricType aMetricType, bool aSingleton,
                                                 String aStringValue, int32_t aIntValue, double aFloatValue)
    : TCoreMessage(ID),
      ActionID(std::move(aActionID)),
      ActionInstance(aActionInstance),
      MetricType(aMetricType),
      StringValue(Masked(std::move(aStringValue))),
      IntValue(aIntValue),
      FloatValue(aFloatValue),
      Singleton(aSingleton),
      Category(std::move(aCategory)),
      Name(std::move(aName)) {}

// For a metric that belongs to no action: the action ID is empty and the instance 0.
TCoreMetricsDataMessage::TCoreMetricsDataMessage(String aCategory, String aName, TCoreMetricType aMetricType,
                                                 bool aSingleton, String aStringValue, int32_t aIntValue,
                                                 double aFloatValue)
    : TCoreMetricsDataMessage(String(), 0, std::move(aCategory), std::move(aName), aMetricType, aSingleton,
                              std::move(aStringValue), aIntValue, aFloatValue) {}

// Runs the handler registered for the message's ID on the calling thread; a message without one is
// dropped silently, and a handler's exception passes to the caller. No lock is taken and the
// handler is called through a reference into FHandlers, so handlers must not be set while a
// message is being dispatched.
void TMessageTarget::Dispatch(const TOrvelMessage& message) {
  for (const auto& [id, handler] : FHandlers)
    if (id == message.MsgID) {
      handler(message);
      return;
    }
}

bool TMessageTarget::Handles(uint32_t msgID) const {
  return std::any_of(FHandlers.begin(), FHandlers.end(), [&](const auto& entry) { return entry.first == msgID; });
}

// Keeps one entry per ID by replacing an existing handler, so the first match in Dispatch is also
// the only one. The handler must not be empty, as Dispatch calls it unchecked and would get
// std::bad_function_call.
void TMessageTarget::SetHandler(uint32_t msgID, std::function<void(const TOrvelMessage&)> handler) {
  for (auto& entry : FHandlers)
    if (entry.first == msgID) {
      entry.second = std::move(handler);
      return;
    }
  FHandlers.emplace_back(msgID, std::move(handler));
}

}  // namespace ql
