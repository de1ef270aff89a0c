// The page models of the ASP.NET compiler action: "Compiler Options" (how the application is
// named, the starting folder), "Target" (in place or into a folder, with its switches) and
// "Strong Name". Each reads the action, keeps its controls' enabled states and writes back.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/dotnet/aspnet/AspNetCompiler.h"
#include "packages/dotnet/pages/DotNetToolPages.h"

namespace ql::dotnetpack {

class TASPNetCompilerFrame : public TDotNetToolBaseFrame {
  QL_CLASS(TASPNetCompilerFrame)
 public:
  TASPNetCompilerFrame();
  String PageName() const override { return u"Compiler Options"; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;
  // After reading and on every click of the four radios.
  void UpdateEnabled();

  TCaptionedCheckBox *rbVirtual, *rbMetabase, *rbIISPhysical, *rbPhysical;
  TEdit *txtVirtual, *txtMetabase, *txtPhysical, *txtStartingDir;
};

class TASPNetTargetFrame : public TFrame {
  QL_CLASS(TASPNetTargetFrame)
 public:
  TASPNetTargetFrame();
  String PageName() const { return u"Target"; }
  void ReadActionData(TASPNetCompilerAction& action);
  void WriteActionData(TASPNetCompilerAction& action);
  void UpdateEnabled();

  TCaptionedCheckBox *rbInPlace, *rbTargetDir, *chkUpdatable, *chkOverwrite, *chkDebug, *chkRebuild, *chkFixedNames,
      *chkErrorStack;
  TEdit* txtTargetDir;
};

class TASPNetStrongNameFrame : public TFrame {
  QL_CLASS(TASPNetStrongNameFrame)
 public:
  TASPNetStrongNameFrame();
  String PageName() const { return u"Strong Name"; }
  void ReadActionData(TASPNetCompilerAction& action);
  void WriteActionData(TASPNetCompilerAction& action);
  void UpdateEnabled();

  TCaptionedCheckBox *rbNone, *rbKeyFile, *rbKeyContainer, *chkAptca, *chkDelaySign;
  TEdit *txtKeyFile, *txtKeyContainer;
};

}  // namespace ql::dotnetpack
