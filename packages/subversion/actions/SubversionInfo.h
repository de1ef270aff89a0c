// "Subversion Info": the client's info answer in XML, its fields copied into project variables.
#pragma once

#include "packages/subversion/actions/SubversionBase.h"

namespace ql::svnpack {

class TQLSubversionInfo final : public TQLSubversionBaseAction {
  QL_ACTION_CLASS(TQLSubversionInfo)

 public:
  TQLSubversionInfo();
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  void BeforeExecute(const ICommandLineBuilderPtr& builder) override;
  // The answer is one XML document: kept whole, neither shown nor split.
  void OnStdOutData(IProcess& process, const String& data) override;
  bool InterpretResult(uint32_t exitCode) override;

  // Parses an answer into the target variables; false when it is no XML or a variable is missing.
  bool StoreAnswer(const String& xml);

#define QL_SVN_TARGET(Name)                                \
  String Get##Name() const { return F##Name; }             \
  void Set##Name(const String& value) { F##Name = value; } \
                                                           \
 private:                                                  \
  String F##Name;                                          \
                                                           \
 public:
  QL_SVN_TARGET(AuthorTargetVariable)
  QL_SVN_TARGET(ChangedRevisionTargetVariable)
  QL_SVN_TARGET(ChangedTargetVariable)
  QL_SVN_TARGET(NodeTargetVariable)
  QL_SVN_TARGET(RevisionTargetVariable)
  QL_SVN_TARGET(RootTargetVariable)
  QL_SVN_TARGET(PathTargetVariable)
  QL_SVN_TARGET(UUIDTargetVariable)
  QL_SVN_TARGET(URLTargetVariable)
#undef QL_SVN_TARGET

 private:
  bool StoreValue(const String& target, const Char* caption, const String& value);

  String FOutput;
};

}  // namespace ql::svnpack
