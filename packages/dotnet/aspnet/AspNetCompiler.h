// "Precompile ASP.NET 2.0 Application": runs the framework's aspnet_compiler on a web application
// named by its IIS virtual path (with or without its physical folder) or its metabase path, in
// place or into a target folder, optionally strong-named.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include "packages/dotnet/base/DotNetAction.h"

namespace ql::dotnetpack {

QL_ENUM(TPathSpecifier, apVirtual, apMetabase, apVirtualPhysical)
QL_ENUM(TStrongName, snNone, snKeyFile, snKeyContainer)

class TASPNetCompilerAction final : public TQLDotNetAction {
  QL_ACTION_CLASS(TASPNetCompilerAction)

 public:
  TASPNetCompilerAction();

  String GetMinimumSDKVersion() const override { return u"v2.0"; }
  TQLDotNetToolType GetDotNetToolType() const override { return ttFramework; }
  String GetDotNetTool() const override { return u"aspnet_compiler.exe"; }

  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetStartingDir(const String& executable) override;
  void BeforeExecute(const ICommandLineBuilderPtr& builder) override;
  // Checks nothing: the paths are refused when the command line is built.
  bool Validate(const std::shared_ptr<IQLActionValidationError>&) override { return true; }
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 4950; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetASPCompiler.html"; }

#define QL_ASP_PROP(Type, Name)              \
  Type Get##Name() const { return F##Name; } \
  void Set##Name(const Type& value) { F##Name = value; }
  QL_ASP_PROP(TPathSpecifier, UsePathSpecifier)
  QL_ASP_PROP(String, FullMetabasePath)
  QL_ASP_PROP(String, VirtualDirPath)
  QL_ASP_PROP(String, PhysicalDirPath)
  QL_ASP_PROP(bool, MakeUpdatable)
  QL_ASP_PROP(bool, Overwrite)
  QL_ASP_PROP(bool, Debug)
  QL_ASP_PROP(bool, UseTargetDir)
  QL_ASP_PROP(String, TargetDirPath)
  QL_ASP_PROP(bool, FullRebuild)
  QL_ASP_PROP(TStrongName, UseStrongName)
  QL_ASP_PROP(String, KeyFilePath)
  QL_ASP_PROP(String, KeyContainerName)
  QL_ASP_PROP(bool, AllowPartiallyTrusted)
  QL_ASP_PROP(bool, DelaySigning)
  QL_ASP_PROP(bool, FixedNames)
  QL_ASP_PROP(bool, ErrorStack)
  QL_ASP_PROP(String, StartingDirectory)
#undef QL_ASP_PROP

 private:
  TPathSpecifier FUsePathSpecifier = apVirtual;
  String FFullMetabasePath, FVirtualDirPath = u"/", FPhysicalDirPath, FTargetDirPath, FKeyFilePath;
  String FKeyContainerName, FStartingDirectory;
  bool FMakeUpdatable = false, FOverwrite = false, FDebug = false, FUseTargetDir = false, FFullRebuild = false;
  TStrongName FUseStrongName = snNone;
  bool FAllowPartiallyTrusted = false, FDelaySigning = false, FFixedNames = false, FErrorStack = false;
};

}  // namespace ql::dotnetpack
