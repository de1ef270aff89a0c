// The pages of the resource compiler, the IL assembler and the two AssemblyInfo actions, made of
// bound controls (CompilerPages.h); what goes beyond copying values is stated at each page. Lists
// that the host fills before a page is read (the project's property sets) are the items of the
// list controls.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/dotnet/pages/CompilerPages.h"

namespace ql::dotnetpack {

// "Resources", below the version panel. The class language is "C#" when nothing else is chosen;
// the five class controls follow "Create a strongly-typed resource class file".
class TResGenFrame : public TBoundToolPage {
  QL_CLASS(TResGenFrame)
 public:
  TResGenFrame();
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;
  void UpdateControls();
};

// "Input Files": the file box and the list of input files. "Add" moves the box's text into the
// list; text left in the box is added when the page is written back.
class TResGenInputFrame : public TBoundPage {
  QL_CLASS(TResGenInputFrame)
 public:
  TResGenInputFrame();
  void AddInputFile();
  void WriteActionData(TQLAction& action) override;
  TEdit* txtFile;
};

// "Assembly Source": the two radios set BuildDLL; the source files are written back trimmed.
class TMSILAssemblerFrame : public TBoundPage {
  QL_CLASS(TMSILAssemblerFrame)
 public:
  TMSILAssemblerFrame();
  void ReadActionData(TQLAction& action) override;
  void WriteActionData(TQLAction& action) override;
  TCaptionedCheckBox* rbExe;
};

// "Options" of the AssemblyInfo updater: empty lines of the file list are dropped when written
// back; the property-set list is enabled while either version box is ticked.
class TAssemblyInfoUpdaterFrame : public TBoundPage {
  QL_CLASS(TAssemblyInfoUpdaterFrame)
 public:
  TAssemblyInfoUpdaterFrame();
  void ReadActionData(TQLAction& action) override;
  void WriteActionData(TQLAction& action) override;
  void UpdateControls();
};

// "Attributes": the attribute grid; rows with a blank name are dropped when written back.
class TAssemblyInfoUpdaterEntriesFrame : public TBoundPage {
  QL_CLASS(TAssemblyInfoUpdaterEntriesFrame)
 public:
  TAssemblyInfoUpdaterEntriesFrame();
  void WriteActionData(TQLAction& action) override;
};

class TAssemblyInfoToPropSetFrame : public TBoundPage {
  QL_CLASS(TAssemblyInfoToPropSetFrame)
 public:
  TAssemblyInfoToPropSetFrame();
};

}  // namespace ql::dotnetpack
