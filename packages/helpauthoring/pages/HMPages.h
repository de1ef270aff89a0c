// The page models of the help-compiler actions: the settings page both types share, the output
// pages with their build-options list, and the build-options list itself (a check list over the
// version-3 bit mask, or over option names for version 4 and later).
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <functional>
#include <vector>

#include "packages/helpauthoring/actions/HMActions.h"
#include "platform/vcl/Controls.h"

namespace ql::helpauthpack {

class THMOptionsFrame : public TFrame {
  QL_CLASS(THMOptionsFrame)
 public:
  struct TItem {
    String Text;
    bool Checked = false;
  };
  THMOptionsFrame();
  // Mask mode.
  void SetOptions(int mask);
  int GetOptions() const;
  // Name mode: the nine built-in items, then the skin captions when skins are supported.
  void SetSupportsSkins(bool value) { FSupportsSkins = value; }
  void SetAllowAddRemove(bool value);
  bool GetAllowAddRemove() const { return FAllowAddRemove; }
  void SetStringOptions(const String& text);
  String GetStringOptions() const;
  // Asks for a name until it is new or empty (ask gets the default and answers the name).
  void AddCustomBuild(const std::function<String(const String& prompt, const String& def)>& ask,
                      const std::function<void(const String&)>& show);
  void RemoveSelected();
  bool CanRemove() const { return Selected >= 9 && Selected < static_cast<int>(Items.size()); }

  std::vector<TItem> Items;
  int Selected = -1;

 private:
  bool FAllowAddRemove = false;
  bool FSupportsSkins = false;
};

class THM3SettingsFrame : public TFrame {
  QL_CLASS(THM3SettingsFrame)
 public:
  THM3SettingsFrame();
  String PageName() const { return u"Options"; }
  void ReadActionData(TCustomHMAction& action);
  void WriteActionData(TCustomHMAction& action) const;
  // The version rules, by list position (-1 when no version is shown).
  void VersionChanged();
  // The project dialog's filter for the version shown.
  String ProjectFilter() const;

  TEdit *txtProjectFile, *txtErrorLogFile, *txtVariablesFile;
  TCheckBox *chkDontClose, *chkKeepTemp, *chkFailOnWarnings;
  TCheckBox *chkWinHelp, *chkHTMLHelp, *chkMSHelp2, *chkBrowserHelp, *chkPDF, *chkRTF, *chkMMH, *chkEPub, *chkMobi,
      *chkDocx;
  TComboBox* cboVersion;

 private:
  String FFilter = u"Help & Manual 5/6/7 Files (*.hmxz, *.hmxp)|*.hmxz;*.hmxp";
};

// One output page: the output file, its build options and an optional template or skin file.
class THM3BaseOutputFrame : public TFrame {
  QL_CLASS(THM3BaseOutputFrame)
 public:
  // What a page edits: its names, and the property names of its values.
  struct TPageInfo {
    const Char* PageName;
    const Char* OutputProperty;
    const Char* OptionsProperty;
    const Char* SecondProperty;  // the template, or the skin on version 4+; nullptr when none
    bool SecondIsSkin;
    bool Version4Only;
    const Char* Extension;
    const Char* Filter;
  };
  explicit THM3BaseOutputFrame(const TPageInfo& info);
  String PageName() const { return FInfo.PageName; }
  String GetFilter() const { return FInfo.Filter; }
  String GetDefaultExtension() const { return FInfo.Extension; }
  void ReadActionData(TCustomHMAction& action);
  void WriteActionData(TCustomHMAction& action) const;

  TEdit* txtOutput;
  TEdit* txtSecond;  // hidden when the page has none
  THMOptionsFrame* Options;

 private:
  const TPageInfo& FInfo;
};

#define QL_HM_OUTPUT_PAGE(Name)                   \
  class Name final : public THM3BaseOutputFrame { \
    QL_CLASS(Name)                                \
   public:                                        \
    Name();                                       \
  };
QL_HM_OUTPUT_PAGE(THM3WinHelpOutputFrame)
QL_HM_OUTPUT_PAGE(THM3HTMLHelpOutputFrame)
QL_HM_OUTPUT_PAGE(THM3BrowserHelpOutputFrame)
QL_HM_OUTPUT_PAGE(THM3PDFOutputFrame)
QL_HM_OUTPUT_PAGE(THM3MSHelp2OutputFrame)
QL_HM_OUTPUT_PAGE(THM3ManualOutputFrame)
QL_HM_OUTPUT_PAGE(THM3MMHelpOutputFrame)
QL_HM_OUTPUT_PAGE(THM6EPubOuputFrame)
QL_HM_OUTPUT_PAGE(THM7MobiOutputFrame)
QL_HM_OUTPUT_PAGE(THM7DocxOutputFrame)
#undef QL_HM_OUTPUT_PAGE

}  // namespace ql::helpauthpack
