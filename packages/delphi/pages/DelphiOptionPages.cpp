/*
 * Carries the global Delphi options between a TQLDelphiOptions object and the dialog's controls:
 * ReadOptions fills the controls and WriteOptions stores them back. On the general page InitPage
 * has to run before ReadOptions, which can only select a release from the list built there. The
 * library-path pages share one base and differ in the table of releases and platforms their
 * constructors hand to Init. The first of them also holds the registry box and needs the page list
 * from its InitPage to pass a click on to the others.
 */
#include "packages/delphi/pages/DelphiOptionPages.h"

#include "base/Exception.h"
#include "packages/delphi/pages/DelphiResPages.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql::delphipack {

QL_DEFINE_CLASS(TQLDelphiOptFrame, TFrame) {}
QL_DEFINE_CLASS(TQLDelphiLibPathOptFrame, TFrame) {}
QL_DEFINE_CLASS(TQLDelphiLibPathOptFrame1, TQLDelphiLibPathOptFrame) {}
QL_DEFINE_CLASS(TQLDelphiLibPathOptFrame2, TQLDelphiLibPathOptFrame) {}
QL_DEFINE_CLASS(TQLDelphiLibPathOptFrame3, TQLDelphiLibPathOptFrame) {}
QL_DEFINE_CLASS(TQLDelphiLibPathOptFrame4, TQLDelphiLibPathOptFrame) {}
QL_DEFINE_CLASS(TQLDelphiLibPathOptFrame5, TQLDelphiLibPathOptFrame) {}
QL_DEFINE_CLASS(TQLDelphiLibPathOptFrame6, TQLDelphiLibPathOptFrame) {}

namespace {
using V = TCompilerVersion;
using P = TPlatform;
}  // namespace

// ---- general options ----

const std::vector<TCompilerVersion>& TQLDelphiOptFrame::EnvironmentVersions() {
  // Built once on first use. The order matters, because a release's position here is also the
  // position of its check box.
  static const std::vector<V> versions = [] {
    std::vector<V> list = {V::Delphi6,    V::Delphi7,    V::Delphi2005, V::Delphi2006, V::BCB6,
                           V::Delphi2007, V::Delphi2009, V::Delphi2010, V::DelphiXE};
    // Walks the enum's ordinals, so a release inserted between these two joins the list and gets a
    // box without a change here.
    for (int ord = Ord(V::DelphiXE2); ord <= Ord(V::Delphi13); ++ord) list.push_back(static_cast<V>(ord));
    return list;
  }();
  return versions;
}

TQLDelphiOptFrame::TQLDelphiOptFrame()
    : cboVersion(Create<TComboBox>(u"cboVersion")),
      txtCodePage(Create<TEdit>(u"txtCodePage")),
      lblCodePage(Create<TEdit>(u"lblCodePage")),
      cboLocale(Create<TComboBox>(u"cboLocale")),
      lblLocale(Create<TEdit>(u"lblLocale")),
      txtResourceCompiler(Create<TEdit>(u"txtResourceCompiler")) {
  // Box i belongs to EnvironmentVersions()[i]; ReadOptions and WriteOptions both count on this
  // pairing.
  for (V version : EnvironmentVersions())
    chkEnvironment.push_back(Create<TCheckBox>(u"chkEnv" + CompilerVersionName(version)));
}

void TQLDelphiOptFrame::InitPage(const TOptionPages&) {
  try {
    TStringList& items = cboVersion->GetItems();
    // Makes a repeated call rebuild the list instead of doubling it.
    items.Clear();
    // Adds an inclusive range of releases. The ordinal travels with each item because the position
    // in the list does not match the enum value.
    auto add = [&](int from, int to) {
      for (int ord = from; ord <= to; ++ord)
        items.AddObject(CompilerVersionString(static_cast<V>(ord)), std::make_shared<int>(ord));
    };
    add(Ord(V::Delphi3), Ord(V::Delphi7));
    add(Ord(V::Delphi2005), Ord(V::Delphi13));
    add(Ord(V::BCB3), Ord(V::BCB6));
  } catch (const std::exception& e) {
    // Puts the method's name in front of the message, so the reader can tell which page failed.
    throw Exception(u"TQLDelphiOptFrame.InitPage - " + MessageOf(e));
  }
}

void TQLDelphiOptFrame::ChangeCodePage() {
  // Text that is not a number counts as code page 0 for the label only; WriteOptions has a
  // different fallback.
  const int32_t codePage = StrToIntDef(Trim(txtCodePage->GetText()), 0);
  // The host may not have set the callback, and calling an empty std::function throws, so the
  // label is then left blank.
  lblCodePage->SetText(CodePageName ? CodePageName(static_cast<unsigned>(codePage)) : String());
}

void TQLDelphiOptFrame::ChangeLocale() {
  // With nothing selected the result is -1, which clears the label.
  const int32_t id = SelectedLocale(*cboLocale, -1);
  lblLocale->SetText(id < 0 ? String() : LocaleIdText(id));
}

void TQLDelphiOptFrame::ReadOptions(const TQLDelphiOptions& options) {
  txtCodePage->SetText(IntToStr(options.GetDefaultCodePage()));
  ChangeCodePage();
  for (size_t i = 0; i < chkEnvironment.size(); ++i)
    chkEnvironment[i]->SetChecked(options.GetReadEnvironmentVars(EnvironmentVersions()[i]));
  FillLocaleList(*cboLocale, options.GetDefaultLocale());
  ChangeLocale();
  const TStringList& items = cboVersion->GetItems();
  // Cleared first, so a default release that is not in the list leaves no selection rather than
  // the one from an earlier read.
  cboVersion->SetItemIndex(-1);
  for (int i = 0; i < items.Count(); ++i)
    if (*std::static_pointer_cast<int>(items.Objects(i)) == Ord(options.GetDefaultCompilerVersion()))
      cboVersion->SetItemIndex(i);
  txtResourceCompiler->SetText(options.GetResourceCompilerLocation());
}

void TQLDelphiOptFrame::WriteOptions(TQLDelphiOptions& options) const {
  for (size_t i = 0; i < chkEnvironment.size(); ++i)
    options.SetReadEnvironmentVars(EnvironmentVersions()[i], chkEnvironment[i]->GetChecked());
  // An entry such as "12x" does not parse and keeps the stored code page.
  options.SetDefaultCodePage(StrToIntDef(Trim(txtCodePage->GetText()), options.GetDefaultCodePage()));
  options.SetDefaultLocale(SelectedLocale(*cboLocale, options.GetDefaultLocale()));
  const int i = cboVersion->GetItemIndex();
  // Without a selection the stored default release stays as it is.
  if (i >= 0)
    options.SetDefaultCompilerVersion(
        static_cast<V>(*std::static_pointer_cast<int>(cboVersion->GetItems().Objects(i))));
  options.SetResourceCompilerLocation(txtResourceCompiler->GetText());
}

// ---- library paths ----

void TQLDelphiLibPathOptFrame::Init(
    const Char* name, std::initializer_list<std::pair<TCompilerVersion, std::initializer_list<TPlatform>>> rows) {
  // Makes one edit box for each release and platform pair, in table order. Fields then drives
  // reading, writing and enabling, so a new pair needs only a new table entry.
  FName = name;
  grpPaths = Create<TControl>(u"grpPaths");
  for (const auto& [version, platforms] : rows)
    for (P platform : platforms)
      Fields.push_back(
          {version, platform, Create<TEdit>(u"txt" + CompilerVersionName(version) + PlatformToString(platform))});
}

void TQLDelphiLibPathOptFrame::EnablePaths(bool enabled) {
  grpPaths->SetEnabled(enabled);
  // The boxes are switched one by one as well as the group around them.
  for (const TLibPathField& field : Fields) field.Box->SetEnabled(enabled);
}

void TQLDelphiLibPathOptFrame::ReadOptions(const TQLDelphiOptions& options) {
  for (const TLibPathField& field : Fields)
    field.Box->SetText(options.GetPlatformLibraryPath(field.Platform, field.Version));
  // The paths can be edited only while the registry is not their source.
  EnablePaths(!options.GetUseReg());
}

void TQLDelphiLibPathOptFrame::WriteOptions(TQLDelphiOptions& options) const {
  // Disabled boxes are written too, so typed paths are kept while the registry option is on.
  for (const TLibPathField& field : Fields)
    options.SetPlatformLibraryPath(field.Platform, field.Version, field.Box->GetText());
}

TQLDelphiLibPathOptFrame1::TQLDelphiLibPathOptFrame1() : chkUseRegistry(Create<TCheckBox>(u"chkUseRegistry")) {
  // The named list keeps its values alive until Init has read them. Two releases with six
  // platforms make twelve boxes.
  const auto all = {P::Win32, P::Win64, P::Win64x, P::OSX64, P::OSXARM64, P::Linux64};
  Init(u"Lib Paths", {{V::Delphi12, all}, {V::Delphi13, all}});
}

void TQLDelphiLibPathOptFrame1::ReadOptions(const TQLDelphiOptions& options) {
  TQLDelphiLibPathOptFrame::ReadOptions(options);
  chkUseRegistry->SetChecked(options.GetUseReg());
}

void TQLDelphiLibPathOptFrame1::WriteOptions(TQLDelphiOptions& options) const {
  TQLDelphiLibPathOptFrame::WriteOptions(options);
  options.SetUseReg(chkUseRegistry->GetChecked());
}

// Only the controls change here; the option itself is stored by WriteOptions. Pages without the
// interface, such as the general page and this one, are skipped by the cast, which is why this
// page switches its own boxes first.
void TQLDelphiLibPathOptFrame1::ClickUseRegistry() {
  const bool useRegistry = chkUseRegistry->GetChecked();
  EnablePaths(!useRegistry);
  for (TFrame* page : FOwner)
    if (auto* other = dynamic_cast<IQLDelphiOptionsPage*>(page)) other->UseRegForLibraryPathChanged(useRegistry);
}

TQLDelphiLibPathOptFrame2::TQLDelphiLibPathOptFrame2() {
  // Shared by two releases; Delphi 11 spells out its own list because it adds OSXARM64. That makes
  // 5 + 5 + 6 = 16 boxes.
  const auto five = {P::Win32, P::Win64, P::OSX32, P::OSX64, P::Linux64};
  Init(u"Lib Paths 2", {{V::Delphi10_3, five},
                        {V::Delphi10_4, five},
                        {V::Delphi11, {P::Win32, P::Win64, P::OSX32, P::OSX64, P::Linux64, P::OSXARM64}}});
}

TQLDelphiLibPathOptFrame3::TQLDelphiLibPathOptFrame3() {
  // Only the last release in this table adds Linux64, giving 3 + 3 + 3 + 4 = 13 boxes.
  const auto three = {P::Win32, P::Win64, P::OSX32};
  Init(u"Lib Paths 3", {{V::DelphiXE8, three},
                        {V::Delphi10Seattle, three},
                        {V::Delphi10Berlin, three},
                        {V::Delphi10Tokyo, {P::Win32, P::Win64, P::OSX32, P::Linux64}}});
}

TQLDelphiLibPathOptFrame4::TQLDelphiLibPathOptFrame4() {
  const auto three = {P::Win32, P::Win64, P::OSX32};
  Init(u"Lib Paths 4", {{V::DelphiXE4, three}, {V::DelphiXE5, three}, {V::DelphiXE6, three}, {V::DelphiXE7, three}});
}

TQLDelphiLibPathOptFrame5::TQLDelphiLibPathOptFrame5() {
  // XE has Win32 alone and the two later releases have three platforms each, seven boxes together.
  const auto three = {P::Win32, P::Win64, P::OSX32};
  Init(u"Lib Paths 5", {{V::DelphiXE, {P::Win32}}, {V::DelphiXE2, three}, {V::DelphiXE3, three}});
}

TQLDelphiLibPathOptFrame6::TQLDelphiLibPathOptFrame6() {
  // Each of these fourteen releases has a single Win32 box.
  const auto win32 = {P::Win32};
  Init(u"Lib Paths 6", {{V::Delphi3, win32},
                        {V::Delphi4, win32},
                        {V::Delphi5, win32},
                        {V::Delphi6, win32},
                        {V::Delphi7, win32},
                        {V::BCB3, win32},
                        {V::BCB4, win32},
                        {V::BCB5, win32},
                        {V::BCB6, win32},
                        {V::Delphi2005, win32},
                        {V::Delphi2006, win32},
                        {V::Delphi2007, win32},
                        {V::Delphi2009, win32},
                        {V::Delphi2010, win32}});
}

}  // namespace ql::delphipack
