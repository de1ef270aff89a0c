// The property pages of the compiler actions: five for each direct compiler (C#, VB.NET, J#) and
// one for each project compiler. Every control is bound to the property it shows and copied by
// that binding: a text box takes the property's text, a check box its Boolean, a choice list the
// item at the enumeration's ordinal, a name/value grid its lines. The first page of a direct
// compiler and the project page show the version panel above their own controls.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <initializer_list>
#include <vector>

#include "packages/dotnet/compilers/ManagedCompiler.h"
#include "packages/dotnet/pages/CompilerPageModels.h"
#include "packages/dotnet/pages/DotNetToolPages.h"

namespace ql::dotnetpack {

enum class TBoundKind { Edit, Box, List, Grid };

// One control of a page: its kind, name, caption, the property it edits, its hint and, for a
// choice list, its items in the enumeration's order.
struct TBoundRow {
  TBoundKind Kind;
  const Char* Name;
  const Char* Caption;
  const Char* Property;
  const Char* Hint = u"";
  std::initializer_list<const Char*> Items = {};
};

// The rows' controls, made on the page in row order.
std::vector<TControl*> MakeBoundControls(TFrame& page, std::initializer_list<TBoundRow> rows);
// A property's value as the page shows it: enumerations (Booleans too) by name, integers in
// decimal, texts as they are, string lists as their lines; empty text for other kinds or none.
String BoundText(const TObject& action, const TPropInfo* prop);
// Sets the property from that text: an unknown name leaves an enumeration as it is, an integer that
// does not parse becomes 0; other kinds and a nil property are left alone.
void SetBoundText(TObject& action, const TPropInfo* prop, const String& value);
// Each control from its property, and back; a property the action lacks is skipped. A list of an
// enumeration selects the item at its ordinal, one with nothing selected leaves its property as
// it is; a list of a text property is an editable list of that text.
void ReadBoundControls(const std::vector<TControl*>& controls, const TObject& action);
void WriteBoundControls(const std::vector<TControl*>& controls, TObject& action);

// A page of plain bound controls.
class TBoundPage : public TFrame {
  QL_CLASS(TBoundPage)
 public:
  String PageName() const { return FPageName; }
  virtual void ReadActionData(TQLAction& action);
  virtual void WriteActionData(TQLAction& action);
  std::vector<TControl*> Controls;

 protected:
  TBoundPage(const Char* pageName, std::initializer_list<TBoundRow> rows);
  // After reading and on every change of the code-page box: the name of its code page.
  void ShowCodePage();

 private:
  String FPageName;
};

// A page with the version panel above its bound controls (the first page of a direct compiler).
class TBoundToolPage : public TDotNetToolBaseFrame {
  QL_CLASS(TBoundToolPage)
 public:
  String PageName() const override { return FPageName; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;
  std::vector<TControl*> Controls;

 protected:
  explicit TBoundToolPage(std::initializer_list<TBoundRow> rows, const Char* pageName = u"Files && Directories");

 private:
  String FPageName;
};

#define QL_COMPILER_PAGE(Name, Base) \
  class Name : public Base {         \
    QL_CLASS(Name)                   \
   public:                           \
    Name();                          \
  };
QL_COMPILER_PAGE(TCSharpCompilerMainFrame, TBoundToolPage)
QL_COMPILER_PAGE(TCSharpCompilerOptionsFrame, TBoundPage)
QL_COMPILER_PAGE(TCSharpCompilerDebuggingFrame, TBoundPage)
QL_COMPILER_PAGE(TCSharpCompilerAssembliesFrame, TBoundPage)
QL_COMPILER_PAGE(TCSharpCompilerResourcesFrame, TBoundPage)
QL_COMPILER_PAGE(TVBDOTNETCompilerMainFrame, TBoundToolPage)
QL_COMPILER_PAGE(TVBDotNetCompilerOptionsFrame, TBoundPage)
QL_COMPILER_PAGE(TVBDotNetDebuggingFrame, TBoundPage)
QL_COMPILER_PAGE(TVBDotNetCompilerAssembliesFrame, TBoundPage)
QL_COMPILER_PAGE(TVBDotNetCompilerResourcesFrame, TBoundPage)
QL_COMPILER_PAGE(TJSharpCompilerMainFrame, TBoundToolPage)
QL_COMPILER_PAGE(TJSharpCompilerOptionsFrame, TBoundPage)
QL_COMPILER_PAGE(TJSharpCompilerDebuggingFrame, TBoundPage)
QL_COMPILER_PAGE(TJSharpCompilerAssembliesFrame, TBoundPage)
QL_COMPILER_PAGE(TJSharpCompilerResourcesFrame, TBoundPage)
#undef QL_COMPILER_PAGE

// The page of the project compilers: project file, configuration, search paths and the Compact
// Framework tools, below the version panel. The configuration list is refilled from the project
// file after reading, after a project file was chosen and by "Reload".
class TProjectCompilerFrame : public TDotNetToolBaseFrame {
  QL_CLASS(TProjectCompilerFrame)
 public:
  TProjectCompilerFrame();
  String PageName() const override { return FCaption; }
  void ReadActionData(TQLDotNetAction& action) override;
  void WriteActionData(TQLDotNetAction& action) override;
  void Reload();
  std::vector<TControl*> Controls;  // project file, search paths and the two Compact Framework boxes
  TComboBox* cbConfigs;

 protected:
  String FCaption = u"C# Project";
};

class TVBProjPropertyPage : public TProjectCompilerFrame {
  QL_CLASS(TVBProjPropertyPage)
 public:
  TVBProjPropertyPage() { FCaption = u"VB.NET Project"; }
};

class TJSharpPropertyPage : public TProjectCompilerFrame {
  QL_CLASS(TJSharpPropertyPage)
 public:
  // The J# project has no Compact Framework path: the box edits nothing.
  TJSharpPropertyPage() {
    FCaption = u"J# Project";
    Controls.back()->Bind(String());
  }
};

class TCSharpBuilderPropertyPage : public TProjectCompilerFrame {
  QL_CLASS(TCSharpBuilderPropertyPage)
 public:
  TCSharpBuilderPropertyPage() { FCaption = u"C# Builder Project"; }
};

}  // namespace ql::dotnetpack
