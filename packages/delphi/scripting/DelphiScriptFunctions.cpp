// The Delphi package's global script functions.
#include "packages/delphi/scripting/DelphiScriptFunctions.h"

#include "base/Exception.h"
#include "core/reflection/MethodTable.h"
#include "packages/delphi/options/DelphiOptions.h"
#include "packages/delphi/versions/DelphiTypes.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql::delphipack {

// Gives scripts functions that turn release and platform names into ordinals, and release names
// into the package manager's compiler names and back. The work is done by static functions, and
// DeclareDelphiScriptMethods registers small lambdas that forward to them. Names that match
// nothing give -1 or an empty string, whereas a release that is known but too old, or an invalid
// ordinal passed to the options' methods, raises an exception.
QL_DEFINE_CLASS(TDelphiGlobalWrapper, TObject) {}

namespace {

// The Delphi 10 releases have names of their own; the later ones follow their version numbers.
constexpr std::pair<TCompilerVersion, const Char*> kNamedTen[] = {
    {TCompilerVersion::Delphi10Seattle, u"10.0"},
    {TCompilerVersion::Delphi10Berlin, u"10.1"},
    {TCompilerVersion::Delphi10Tokyo, u"10.2"},
};

// Scripts pass a plain integer, so the range is checked before the cast to the enumeration.
TCompilerVersion CheckedVersion(int ordinal) {
  if (!IsValidCompilerVersion(ordinal)) throw Exception(u"Invalid Delphi Compiler Version : " + IntToStr(ordinal));
  return static_cast<TCompilerVersion>(ordinal);
}

}  // namespace

int TDelphiGlobalWrapper::StringToDelphiCompilerVersion(const String& name) {
  TCompilerVersion version;
  return TryCompilerVersionFromName(name, version) ? Ord(version) : -1;
}

int TDelphiGlobalWrapper::StringToDelphiPlatform(const String& name) {
  TPlatform platform;
  return TryPlatformFromString(name, platform) ? static_cast<int>(platform) : -1;
}

// The order of the steps matters: unknown names return empty before the age check can raise, and
// the three named releases are answered before the general rule, which would otherwise give
// "10Seattle" instead of "10.0". For the others the prefix is cut and underscores become dots:
// "Delphi10_4" gives "10_4", then "10.4".
String TDelphiGlobalWrapper::DelphiToTroveCompilerVersionString(const String& name) {
  TCompilerVersion version;
  if (!TryCompilerVersionFromName(name, version)) return String();
  if (version < TCompilerVersion::DelphiXE2) throw Exception(u"Invalid Delphi Compiler Version : " + name);
  for (const auto& [named, text] : kNamedTen)
    if (named == version) return text;
  String tail = CompilerVersionName(version).substr(6);  // without "Delphi"
  for (Char& c : tail)
    if (c == u'_') c = u'.';
  return tail;
}

// The named releases are matched first, since "10.1" would otherwise become "Delphi10_1" and not
// Delphi10Berlin. Other texts are rebuilt into a release name: "10.3" becomes "Delphi10_3", and
// "XE7" becomes "DelphiXE7", ordinal 21.
int TDelphiGlobalWrapper::TroveCompilerToDelphiCompilerVersion(const String& compiler) {
  for (const auto& [named, text] : kNamedTen)
    if (compiler == text) return Ord(named);
  String name = u"Delphi" + compiler;
  for (Char& c : name)
    if (c == u'.') c = u'_';
  return StringToDelphiCompilerVersion(name);
}

void DeclareDelphiScriptMethods() {
  using W = TDelphiGlobalWrapper;
  TRttiMethodTables::Declare<W>([](TMethodTableBuilder<W>& m) {
    m.Method(u"StringToDelphiCompilerVersion", [](W&, String name) { return W::StringToDelphiCompilerVersion(name); },
             {u"Name"});
    m.Method(u"StringToDelphiPlatform", [](W&, String name) { return W::StringToDelphiPlatform(name); }, {u"Name"});
    m.Method(u"DelphiToTroveCompilerVersionString",
             [](W&, String name) { return W::DelphiToTroveCompilerVersionString(name); }, {u"Name"});
    m.Method(u"TroveCompilerToDelphiCompilerVersion",
             [](W&, String compiler) { return W::TroveCompilerToDelphiCompilerVersion(compiler); }, {u"Compiler"});
  });
  TRttiMethodTables::Declare<TQLDelphiOptions>([](TMethodTableBuilder<TQLDelphiOptions>& m) {
    // Both options methods pass the script's number through CheckedVersion, so an invalid one
    // raises before the options are touched.
    m.Method(
        u"GetReadEnvironmentVars",
        [](TQLDelphiOptions& options, int version) { return options.GetReadEnvironmentVars(CheckedVersion(version)); },
        {u"Version"});
    m.Method(u"SetReadEnvironmentVars",
             [](TQLDelphiOptions& options, int version, bool value) {
               options.SetReadEnvironmentVars(CheckedVersion(version), value);
             },
             {u"Version", u"Value"});
  });
}

}  // namespace ql::delphipack
