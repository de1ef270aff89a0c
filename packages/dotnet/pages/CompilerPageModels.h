// The logic behind the compiler actions' pages that goes beyond copying values: the resource list
// editor's rows, the choice lists mapped to properties, the code-page picker's list and label, and
// the project page's configuration list.
// Thread-safety: none; a page model belongs to the thread that made it.
#pragma once

#include <vector>

#include "packages/dotnet/DotNetTypes.h"
#include "packages/dotnet/compilers/DirectCompilers.h"
#include "platform/rtl/Classes.h"

namespace ql::dotnetpack {

// One row of the resource list editor: a resource file and its optional identifier.
struct TResourceRow {
  String File;
  String Identifier;
  bool operator==(const TResourceRow&) const = default;
};

// "a.resources=Id,b.resources": every comma a line break, "=" between file and identifier.
std::vector<TResourceRow> ResourceRowsFromText(const String& text);
// The rows joined with ","; a leading empty row adds nothing, a later one an empty item.
String ResourceTextFromRows(const std::vector<TResourceRow>& rows);

// The target list of the C# page: "Executable", "Library", "Module", "Windows Executable".
String TargetText(TDotNetTarget target);
// The target of an item text; `current` for a text that is none of the four.
TDotNetTarget TargetFromText(const String& text, TDotNetTarget current);
// "Default" (any case) faDefault, "512" to "8192" their value; `current` for any other text.
TCSharpFileAlign FileAlignFromText(const String& text, TCSharpFileAlign current);
// An item index of a list of `count` entries; `current` when the index is outside.
int IndexOrCurrent(int index, int count, int current);

// The code pages this system converts, "<number> - <name>" each, in number order.
std::vector<String> SupportedCodePageItems();
// The label beside the code-page box: the name of the box's number (0 when it is none), nothing
// for an empty box.
String CodePageLabel(const String& boxText);
// The number of a picker item: its text up to the first blank (0 when it is none).
int CodePageOfItem(const String& item);

// The code-page picker ("Choose a Code page"): the supported code pages, and OK refused while
// nothing is selected.
class TCodePageForm {
 public:
  TCodePageForm() : Items(SupportedCodePageItems()) {}
  std::vector<String> Items;
  int ItemIndex = -1;
  // False, with the message the dialog shows, while no item is selected.
  bool Confirm(String& message) const;
  int GetCodePage() const { return ItemIndex >= 0 ? CodePageOfItem(Items[ItemIndex]) : 0; }
};

// The configuration list of the project page: refilled from the project file (expanded through
// the action), the remembered text selected again when the list holds it.
struct TConfigurationList {
  std::vector<String> Items;
  int ItemIndex = -1;
  String Text;
};
void LoadConfigurations(TQLManagedCompilerAction& action, const String& projectFileText, TConfigurationList& list);

}  // namespace ql::dotnetpack
