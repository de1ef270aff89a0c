// The page model of the COM reference fix action: "Options" (project file, reference name, ProgID).
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/dotnet/comref/ComReferenceFix.h"
#include "packages/dotnet/pages/DotNetToolPages.h"

namespace ql::dotnetpack {

class TDotNetComRefFrame : public TFrame {
  QL_CLASS(TDotNetComRefFrame)
 public:
  TDotNetComRefFrame();
  String PageName() const { return u"Options"; }
  void ReadActionData(TQLDotNetComReferenceFixAction& action);
  void WriteActionData(TQLDotNetComReferenceFixAction& action) const;
  // The dialog starts at the text expanded, with the filter entry of its project type.
  bool BrowseProject(TQLDotNetComReferenceFixAction& action);

  TEdit *edtProjectFile, *edtReferenceName, *edtProgID;
  TCaptionLabel *lblReferenceHint, *lblProgIDHint;
};

}  // namespace ql::dotnetpack
