// The Subversion info action.
#include "packages/subversion/actions/SubversionInfo.h"

#include "core/foundation/XML.h"
#include "packages/subversion/SubversionOptions.h"

namespace ql::svnpack {

// Runs svn info on a path and copies fields of the answer into the project variables named as
// targets. OnStdOutData gathers the client's output in FOutput, and InterpretResult passes that
// text to StoreAnswer once the base accepts the exit code. StoreAnswer finds the fields through a
// table and StoreValue writes them. BeforeExecute has to empty FOutput before output arrives.
QL_DEFINE_CLASS(TQLSubversionInfo, TQLSubversionBaseAction) {
  using T = TQLSubversionInfo;
  b.SerializeAs(u"action.svn.info");
// The name is both the property's text and part of the accessor names, so it must match the
// header's list: RootTargetVariable needs GetRootTargetVariable and SetRootTargetVariable.
#define QL_SVN_TARGET(Name) b.String(u## #Name, &T::Get##Name, &T::Set##Name).TypeName(u"TVariableName")
  QL_SVN_TARGET(AuthorTargetVariable);
  QL_SVN_TARGET(ChangedRevisionTargetVariable);
  QL_SVN_TARGET(ChangedTargetVariable);
  QL_SVN_TARGET(NodeTargetVariable);
  QL_SVN_TARGET(RevisionTargetVariable);
  QL_SVN_TARGET(RootTargetVariable);
  QL_SVN_TARGET(PathTargetVariable);
  QL_SVN_TARGET(UUIDTargetVariable);
  QL_SVN_TARGET(URLTargetVariable);
#undef QL_SVN_TARGET
  b.String(u"Path", &T::GetPath, &T::SetPath);
  QL_SVN_ARG(ArgsFile, svoFile);
  QL_SVN_FLAG(NoRecurse, svoNonRecursive);
  QL_SVN_CREDENTIALS();
  QL_SVN_ARG(Encoding, svoEncoding);
  QL_SVN_FLAG(AutoProperties, svoAutoprops);
  QL_SVN_FLAG(NoAutoProperties, svoNoAutoprops);
  QL_SVN_ARG(Revision, svoRevision);
}
QL_SVN_TYPE_INFO(TQLSubversionInfo, "Subversion Info")

TQLSubversionInfo::TQLSubversionInfo() {
  FCommand = svcInfo;
  if (IQLSubversionOptionsPtr global = SubversionOptions()) SetArgumentOption(svoConfigDir, global->GetConfigDir());
  SetFlagOption(svoNonRecursive, true);
  SetFlagOption(svoNonInteractive, true);
}

bool TQLSubversionInfo::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!TQLSubversionBaseAction::GetCommandLine(builder)) return false;
  // This has to come before the end-of-options mark, after which the client would read --xml as a
  // path.
  builder->AddArgument(u"--xml", String(), TQuoted::qtDouble);
  AddEndOfOptions(builder);
  return AddPath(builder, false);
}

void TQLSubversionInfo::BeforeExecute(const ICommandLineBuilderPtr& builder) {
  TQLSubversionBaseAction::BeforeExecute(builder);
  // If the object runs again, text left here would put two documents in one string and the parse
  // would fail.
  FOutput.clear();
}

void TQLSubversionInfo::OnStdOutData(IProcess&, const String& data) {
  // Batches are lines joined without a last line break: the break between two batches is put
  // back, or a tag cut there would run into the next line.
  if (!FOutput.empty()) FOutput += u"\r\n";
  FOutput += data;
}

// An empty target means the field is not wanted and counts as success. An undefined variable or an
// exception from SetVariable gives false, yet the value still reaches the log.
bool TQLSubversionInfo::StoreValue(const String& target, const Char* caption, const String& value) {
  if (target.empty()) return true;
  bool result = true;
  if (!IsVariableDefined(target)) {
    LogError(String(caption) + u": Variable '" + target + u"' is not defined.");
    result = false;
  }
  try {
    SetVariable(target, Variant(value));
  } catch (const Exception& e) {
    LogError(e.Message());
    result = false;
  }
  LogInfo(String(caption) + u": " + value);
  return result;
}

bool TQLSubversionInfo::StoreAnswer(const String& xml) {
  TXMLDocument doc;
  // The whole text is parsed before a variable is touched, so an answer cut short changes none of
  // them.
  if (!doc.LoadXML(xml)) {
    LogError(u"Failed to load Subversion output as XML: " + xml);
    return false;
  }
  struct TField {
    const Char* Query;
    const Char* Attribute;  // nullptr: the element's text
    const String TQLSubversionInfo::*Target;
    const Char* Caption;
  };
  static const TField kFields[] = {
      {u"/info/entry", u"path", &TQLSubversionInfo::FPathTargetVariable, u"Path"},
      {u"/info/entry", u"kind", &TQLSubversionInfo::FNodeTargetVariable, u"Node Kind"},
      {u"/info/entry", u"revision", &TQLSubversionInfo::FRevisionTargetVariable, u"Revision"},
      {u"/info/entry/url", nullptr, &TQLSubversionInfo::FURLTargetVariable, u"URL"},
      {u"/info/entry/repository/uuid", nullptr, &TQLSubversionInfo::FUUIDTargetVariable, u"Repository UUID"},
      {u"/info/entry/repository/root", nullptr, &TQLSubversionInfo::FRootTargetVariable, u"Repository Root"},
      {u"/info/entry/commit/author", nullptr, &TQLSubversionInfo::FAuthorTargetVariable, u"Last Changed Author"},
      {u"/info/entry/commit/date", nullptr, &TQLSubversionInfo::FChangedTargetVariable, u"Last Changed Date"},
      {u"/info/entry/commit", u"revision", &TQLSubversionInfo::FChangedRevisionTargetVariable, u"Last Changed Rev"},
  };
  bool result = true;
  const TXMLNode root = doc.AsNode();
  for (const TField& field : kFields) {
    const TXMLNode node = root.SelectSingleNode(field.Query);
    // A field absent from the answer is no failure: an entry without commit/author leaves the
    // author variable as it was.
    if (!node) continue;
    const String value = field.Attribute ? node.GetAttribute(field.Attribute) : node.Text();
    // StoreValue stands left of && so that it runs even after an earlier field failed; swapped,
    // one failure would leave the later fields unstored.
    result = StoreValue(this->*field.Target, field.Caption, value) && result;
  }
  return result;
}

bool TQLSubversionInfo::InterpretResult(uint32_t exitCode) {
  if (!TQLSubversionBaseAction::InterpretResult(exitCode)) return false;
  return StoreAnswer(FOutput);
}

}  // namespace ql::svnpack
