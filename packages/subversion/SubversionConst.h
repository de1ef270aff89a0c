// What the Subversion actions know of the client's vocabulary: one row per command-line switch,
// one row per sub-command with the switches it accepts, and the option set every action keeps its
// switch values in, indexed by the same enumeration.
#pragma once

#include <memory>

#include "base/EnumSet.h"
#include "base/Text.h"
#include "platform/rtl/TypInfo.h"

namespace ql::svnpack {

// The order indexes both tables and is the stored index of the switch properties.
QL_ENUM(TSVNOption, svoAutoprops, svoConfigDir, svoDiffCmd, svoDiff3Cmd, svoDryRun, svoEditorCmd, svoEncoding,
        svoExtensions, svoFile, svoForce, svoForceLog, svoIgnoreAncestry, svoIgnoreExternals, svoIncremental, svoLimit,
        svoMessage, svoNativeEol, svoNew, svoNoAuthCache, svoNoAutoprops, svoNoDiffDeleted, svoNoIgnore, svoNoUnlock,
        svoNonInteractive, svoNonRecursive, svoNoticeAncestry, svoOld, svoPassword, svoQuiet, svoRecursive, svoRevision,
        svoRevprop, svoShowUpdates, svoStopOnCopy, svoStrict, svoTargets, svoUsername, svoVerbose, svoVersion, svoXml)
constexpr int kSVNOptionCount = svoXml + 1;
using TSVNOptions = TEnumSet<TSVNOption, uint64_t>;

QL_ENUM(TSVNCommand, svcAdd, svcBlame, svcCat, svcCheckout, svcCleanup, svcCommit, svcCopy, svcDelete, svcDiff,
        svcExport, svcHelp, svcImport, svcInfo, svcList, svcLock, svcLog, svcMerge, svcMkdir, svcMove, svcPropdel,
        svcPropedit, svcPropget, svcProplist, svcPropset, svcResolved, svcRevert, svcStatus, svcSwitch, svcUnlock,
        svcUpdate)
constexpr int kSVNCommandCount = svcUpdate + 1;

QL_ENUM(TSVNOptionKind, svkFlag, svkArgument)
QL_ENUM(TSVNOptionFlag, svfIsFileName)
using TSVNOptionFlags = TEnumSet<TSVNOptionFlag>;
QL_ENUM(TSVNAccessMethod, amFile, amHttp, amHttps, amSvn)
QL_ENUM(TSVNCompressionLevel, cl0, cl1, cl2, cl3, cl4, cl5, cl6, cl7, cl8, cl9)

struct TSVNOptionProperties {
  const Char* Text;  // the switch
  TSVNOptionKind Kind;
  const Char* QLPropertyHelp;
  const Char* QLProperty;  // the action property that carries the value
  TSVNOptionFlags Flags;
};

struct TSVNCommandProperties {
  const Char* Text;          // the sub-command as typed
  const Char* HelpFileName;  // empty when no action type runs it
  int HelpTopicID;
  TSVNOptions Options;  // the switches the sub-command accepts
};

extern const TSVNOptionProperties svnOptions[kSVNOptionCount];
extern const TSVNCommandProperties svnCommands[kSVNCommandCount];

// The switch values of one action: a flag per flag switch, a text per argument switch. A value of
// the wrong kind, or an option out of range, fails an assertion and stores nothing.
// Thread-safety: none; it belongs to its action.
class ISVNOptions {
 public:
  virtual ~ISVNOptions() = default;
  virtual TSVNOptionKind GetKind(TSVNOption option) const = 0;
  virtual bool GetFlag(TSVNOption option) const = 0;
  virtual String GetArgument(TSVNOption option) const = 0;
  virtual bool SetFlag(TSVNOption option, bool value) = 0;
  virtual bool SetArgument(TSVNOption option, const String& value) = 0;
};
using ISVNOptionsPtr = std::shared_ptr<ISVNOptions>;

// A new set: every flag false, every argument empty.
ISVNOptionsPtr CreateSVNOptions();

}  // namespace ql::svnpack
