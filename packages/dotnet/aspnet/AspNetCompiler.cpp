// The ASP.NET compiler action.
#include "packages/dotnet/aspnet/AspNetCompiler.h"

namespace ql::dotnetpack {

// Turns stored settings into the arguments of one aspnet_compiler run. GetCommandLine takes the
// base class's arguments first, then appends the source application, the target options and the
// signing switches, and gives up with false as soon as a needed value cannot be expanded. The path
// mode, the target-folder switch and the strong-name choice decide which of the other settings are
// read, so a value left over from another choice has no effect. BeforeExecute then logs the
// finished line.
QL_DEFINE_CLASS(TASPNetCompilerAction, TQLDotNetAction) {
  using T = TASPNetCompilerAction;
  b.SerializeAs(u"action.dotnet.asp.net.compiler");
  // The defaults declared in this list equal the field initialisers in the header; change both
  // together.
  b.Enum<TPathSpecifier>(u"UsePathSpecifier", &T::GetUsePathSpecifier, &T::SetUsePathSpecifier).Default(apVirtual);
  b.String(u"FullMetabasePath", &T::GetFullMetabasePath, &T::SetFullMetabasePath);
  b.String(u"VirtualDirPath", &T::GetVirtualDirPath, &T::SetVirtualDirPath);
  b.String(u"PhysicalDirPath", &T::GetPhysicalDirPath, &T::SetPhysicalDirPath);
  b.Bool(u"MakeUpdatable", &T::GetMakeUpdatable, &T::SetMakeUpdatable).Default(false);
  b.Bool(u"Overwrite", &T::GetOverwrite, &T::SetOverwrite).Default(false);
  b.Bool(u"Debug", &T::GetDebug, &T::SetDebug).Default(false);
  b.Bool(u"UseTargetDir", &T::GetUseTargetDir, &T::SetUseTargetDir).Default(false);
  b.String(u"TargetDirPath", &T::GetTargetDirPath, &T::SetTargetDirPath);
  b.Bool(u"FullRebuild", &T::GetFullRebuild, &T::SetFullRebuild).Default(false);
  b.Enum<TStrongName>(u"UseStrongName", &T::GetUseStrongName, &T::SetUseStrongName).Default(snNone);
  b.String(u"KeyFilePath", &T::GetKeyFilePath, &T::SetKeyFilePath);
  b.String(u"KeyContainerName", &T::GetKeyContainerName, &T::SetKeyContainerName);
  b.Bool(u"AllowPartiallyTrusted", &T::GetAllowPartiallyTrusted, &T::SetAllowPartiallyTrusted).Default(false);
  b.Bool(u"DelaySigning", &T::GetDelaySigning, &T::SetDelaySigning).Default(false);
  b.Bool(u"FixedNames", &T::GetFixedNames, &T::SetFixedNames).Default(false);
  b.Bool(u"ErrorStack", &T::GetErrorStack, &T::SetErrorStack);
  b.String(u"StartingDirectory", &T::GetStartingDirectory, &T::SetStartingDirectory);
}

const TQLActionTypeInfo& TASPNetCompilerAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Precompile ASP.NET 2.0 Application", u"", false};
  return info;
}

// A virtual call made during this step reaches this class's overrides, such as
// GetMinimumSDKVersion; from a base constructor it would not yet.
TASPNetCompilerAction::TASPNetCompilerAction() { InitDefaultVersion(); }

String TASPNetCompilerAction::GetFormattedDescription() const {
  // Shows the path as typed, before expansion. Both virtual modes show the virtual path, and the
  // physical folder is left out.
  return u"Precompile ASP.NET 2.0 Application [ " +
         (FUsePathSpecifier == apMetabase ? FFullMetabasePath : FVirtualDirPath) + u" ]";
}

bool TASPNetCompilerAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!TQLDotNetAction::GetCommandLine(builder)) return false;
  // Each chosen path must expand to something; a failure stops the run before the tool starts.
  const auto add = [&](const Char* sw, const Char* caption, const String& value) {
    String expanded;
    if (!TryExpandExpression(caption, value, expanded, true)) return false;
    // An empty switch makes the value a bare argument, which is how the target folder is passed.
    builder->AddArgument(sw, expanded, TQuoted::qtAutoDouble);
    return true;
  };
  const auto flag = [&](bool on, const Char* sw) {
    if (on) builder->AddArgument(sw, String(), TQuoted::qtNone);
  };
  if (FUsePathSpecifier == apMetabase) {
    if (!add(u"-m", u"Full IIS Metabase Path", FFullMetabasePath)) return false;
  } else {
    // Both virtual modes need this path. With apVirtualPhysical, "/shop" and "C:\shop" give -v
    // /shop followed by -p C:\shop.
    if (!add(u"-v", u"Virtual Directory Path", FVirtualDirPath)) return false;
    if (FUsePathSpecifier == apVirtualPhysical && !add(u"-p", u"Physical Directory Path", FPhysicalDirPath))
      return false;
  }
  if (FUseTargetDir) {
    flag(FMakeUpdatable, u"-u");
    flag(FOverwrite, u"-f");
    flag(FDebug, u"-d");
    if (!add(u"", u"Target Directory Path", FTargetDirPath)) return false;
    flag(FFixedNames, u"-fixednames");
  } else {
    // Without a target folder the application is compiled in place, and -c is the one switch of
    // this group that applies.
    flag(FFullRebuild, u"-c");
  }
  flag(FErrorStack, u"-errorstack");
  if (FUseStrongName == snKeyFile) {
    if (!add(u"-keyfile", u"Key File Path", FKeyFilePath)) return false;
  } else if (FUseStrongName == snKeyContainer) {
    if (!add(u"-keycontainer", u"Key Container Name", FKeyContainerName)) return false;
    flag(FAllowPartiallyTrusted, u"-aptca");
    flag(FDelaySigning, u"-delaySign");
  }
  return true;
}

String TASPNetCompilerAction::GetStartingDir(const String&) {
  String folder;
  // An empty setting is accepted here. A failed expansion also gives an empty string, so the
  // caller cannot tell the two apart.
  if (!TryExpandExpression(u"Starting Directory", FStartingDirectory, folder, false)) return String();
  return folder;
}

void TASPNetCompilerAction::BeforeExecute(const ICommandLineBuilderPtr& builder) {
  TQLDotNetAction::BeforeExecute(builder);
  LogInfo(u"Command Line: aspnet_compiler.exe " + builder->GetAsLogString());
}

}  // namespace ql::dotnetpack
