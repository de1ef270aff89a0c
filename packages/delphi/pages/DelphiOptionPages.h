// The option pages of the global Delphi options: "General Options" and six pages of library
// paths per release and platform. The first library-path page carries "Use registry for library
// paths" and tells the other five when it changes.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <functional>
#include <vector>

#include "packages/delphi/options/DelphiOptions.h"
#include "platform/vcl/Controls.h"

namespace ql::delphipack {

class IQLDelphiOptionsPage {
 public:
  virtual ~IQLDelphiOptionsPage() = default;
  virtual void UseRegForLibraryPathChanged(bool value) = 0;
};

// The pages of the options dialog, in the order shown.
using TOptionPages = std::vector<TFrame*>;

class TQLDelphiOptFrame : public TFrame {
  QL_CLASS(TQLDelphiOptFrame)
 public:
  TQLDelphiOptFrame();
  String GetPageName() const { return u"General Options"; }
  void InitPage(const TOptionPages& owner);
  void ReadOptions(const TQLDelphiOptions& options);
  void WriteOptions(TQLDelphiOptions& options) const;
  void OnPageActivate() {}
  void ChangeCodePage();  // the name beside the field follows
  void ChangeLocale();    // the id beside the list follows
  // The releases whose environment can be imported, in the order of the boxes.
  static const std::vector<TCompilerVersion>& EnvironmentVersions();
  // The code page's display name, given by the host (the name table is not among the headers a
  // package may use).
  std::function<String(unsigned)> CodePageName;
  TComboBox* cboVersion;
  TEdit *txtCodePage, *lblCodePage;
  TComboBox* cboLocale;
  TEdit *lblLocale, *txtResourceCompiler;
  std::vector<TCheckBox*> chkEnvironment;  // by EnvironmentVersions()
};

// One library-path field: release and platform.
struct TLibPathField {
  TCompilerVersion Version;
  TPlatform Platform;
  TEdit* Box;
};

class TQLDelphiLibPathOptFrame : public TFrame {
  QL_CLASS(TQLDelphiLibPathOptFrame)
 public:
  String GetPageName() const { return FName; }
  void InitPage(const TOptionPages&) {}
  void ReadOptions(const TQLDelphiOptions& options);
  void WriteOptions(TQLDelphiOptions& options) const;
  void OnPageActivate() {}
  void EnablePaths(bool enabled);
  std::vector<TLibPathField> Fields;
  TControl* grpPaths;

 protected:
  TQLDelphiLibPathOptFrame() = default;
  void Init(const Char* name,
            std::initializer_list<std::pair<TCompilerVersion, std::initializer_list<TPlatform>>> rows);
  String FName;
};

class TQLDelphiLibPathOptFrame1 : public TQLDelphiLibPathOptFrame {
  QL_CLASS(TQLDelphiLibPathOptFrame1)
 public:
  TQLDelphiLibPathOptFrame1();
  void InitPage(const TOptionPages& owner) { FOwner = owner; }
  void ReadOptions(const TQLDelphiOptions& options);
  void WriteOptions(TQLDelphiOptions& options) const;
  void ClickUseRegistry();
  TCheckBox* chkUseRegistry;

 private:
  TOptionPages FOwner;
};

#define QL_LIBPATH_PAGE(N)                                                                           \
  class TQLDelphiLibPathOptFrame##N : public TQLDelphiLibPathOptFrame, public IQLDelphiOptionsPage { \
    QL_CLASS(TQLDelphiLibPathOptFrame##N)                                                            \
   public:                                                                                           \
    TQLDelphiLibPathOptFrame##N();                                                                   \
    void UseRegForLibraryPathChanged(bool value) override { EnablePaths(!value); }                   \
  };
QL_LIBPATH_PAGE(2)
QL_LIBPATH_PAGE(3)
QL_LIBPATH_PAGE(4)
QL_LIBPATH_PAGE(5)
QL_LIBPATH_PAGE(6)
#undef QL_LIBPATH_PAGE

}  // namespace ql::delphipack
