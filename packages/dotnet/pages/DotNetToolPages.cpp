// The .NET tool page models.
#include "packages/dotnet/pages/DotNetToolPages.h"

#include "packages/dotnet/sdktools/PageControls.h"

#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {

// Builds the version panel shared by the .NET tool pages and moves its state between the controls
// and an action. Reading first fixes the tool type through DoInitPage, then sets the radio buttons
// and fills the list with the installed versions the action accepts; writing relies on that stored
// type, so a page has to be read before it is written. The free functions at the end serve the
// browse buttons: the box's text is expanded through the action, the result starts the dialog, and
// a confirmed file replaces the text.
QL_DEFINE_CLASS(TCaptionLabel, TControl) {}
QL_DEFINE_CLASS(TCaptionedCheckBox, TCheckBox) {}
QL_DEFINE_CLASS(TDotNetToolBaseFrame, TFrame) {}
QL_DEFINE_CLASS(TDotNetToolGenericVersionFrame, TDotNetToolBaseFrame) {}

// Members are initialised in the order the class declares them, and pnlSDKVersion is passed as
// parent to the controls after it, so its declaration must stay ahead of theirs.
TDotNetToolBaseFrame::TDotNetToolBaseFrame()
    : lblMain(PageControl<TCaptionLabel>(*this, this, u"lblMain", u"Output file")),
      bvlMain(PageControl<TControl>(*this, this, u"bvlMain")),
      imgMain(PageControl<TControl>(*this, this, u"imgMain")),
      pnlSDKVersion(PageControl<TControl>(*this, this, u"pnlSDKVersion")),
      lblSDKVer(PageControl<TCaptionLabel>(*this, pnlSDKVersion, u"lblSDKVer", u"SDK version")),
      rbUseDefaultSDK(
          PageControl<TCaptionedCheckBox>(*this, pnlSDKVersion, u"rbUseDefaultSDK", u"Use default SDK version")),
      rbUseSDK(PageControl<TCaptionedCheckBox>(*this, pnlSDKVersion, u"rbUseSDK", u"Use")),
      cbSDKs(PageControl<TComboBox>(*this, pnlSDKVersion, u"cbSDKs")),
      chkUse64BitTools(
          PageControl<TCaptionedCheckBox>(*this, pnlSDKVersion, u"chkUse64BitTools", u"Use 64-bit tools")) {
  chkUse64BitTools->Bind(u"Architecture");
  // Of the two radio buttons just this one is bound, since the other is its opposite and has no
  // property of its own.
  rbUseSDK->Bind(u"OverrideSDKDefault",
                 u"Use default SDK version (False) or Use the version chosen in the list (True)");
}

void TDotNetToolBaseFrame::DoInitPage(TQLDotNetAction& action) {
  // The pointer is kept without ownership, so the action must outlive its use by the page.
  FAction = &action;
  FToolType = action.GetDotNetToolType();
  pnlSDKVersion->SetVisible(FToolType != ttNone);
  if (FToolType == ttFramework) {
    lblSDKVer->SetCaption(u"Framework Version");
    rbUseDefaultSDK->SetCaption(u"Use default Framework version");
  }
}

void TDotNetToolBaseFrame::SelectSDK(int index) {
  cbSDKs->SetItemIndex(index);
  rbUseDefaultSDK->SetChecked(false);
  rbUseSDK->SetChecked(true);
}

void TDotNetToolBaseFrame::ReadActionData(TQLDotNetAction& action) {
  DoInitPage(action);
  // An action without a tool type has its panel hidden, and neither reading nor writing touches
  // its version settings.
  if (FToolType == ttNone) return;
  rbUseSDK->SetChecked(action.GetOverrideSDKDefault());
  rbUseDefaultSDK->SetChecked(!action.GetOverrideSDKDefault());
  const String defaultVersion = FToolType == ttFramework ? GetDefaultFrameworkVersion() : GetDefaultSDKVersion();
  chkUse64BitTools->SetChecked(action.GetArchitecture() == ta64);
  if (defaultVersion == u"None") {
    rbUseDefaultSDK->SetCaption(rbUseDefaultSDK->GetCaption() + u" (No SDKs were found)");
  } else {
    rbUseDefaultSDK->SetCaption(rbUseDefaultSDK->GetCaption() + u" (" + defaultVersion + u")");
    // The default is shown but cannot be chosen when the action rejects it. The choice moves to
    // the list, and writing the page then stores an override even if the action had none.
    if (!action.IsValidSDKVersion(defaultVersion)) {
      rbUseDefaultSDK->SetCaption(rbUseDefaultSDK->GetCaption() + u" (Not a supported version for this action)");
      rbUseDefaultSDK->SetEnabled(false);
      rbUseDefaultSDK->SetChecked(false);
      rbUseSDK->SetChecked(true);
    }
  }
  cbSDKs->GetItems().Clear();
  SDKData.clear();
  if (const IDotNetFrameWorkInfoServicePtr list = FrameworkList())
    for (int i = 0; i < list->GetInstalledFrameWorkCount(); ++i) {
      const IQLDotNetFrameWorkPtr framework = list->GetFrameWork(i);
      // An SDK tool needs an SDK on disk, so a framework installed without one is not offered.
      if (FToolType == ttSDK && framework->GetSDKLocation().empty()) continue;
      const String version = framework->GetFrameWorkVersion();
      // A version is listed once even if several installations report it. Skipping before both
      // additions keeps SDKData parallel to the list.
      if (!action.IsValidSDKVersion(version) || cbSDKs->GetItems().IndexOf(version) >= 0) continue;
      cbSDKs->GetItems().Add(version);
      SDKData.push_back(framework->GetFrameWorkVersionBigInt());
    }
  const int selected = cbSDKs->GetItems().IndexOf(action.GetSDKVersion());
  // The stored version wins, then the first entry, then nothing. With 2.0 and 3.5 listed and 4.0
  // stored, index 0 is selected, and writing the page stores 2.0.
  cbSDKs->SetItemIndex(selected >= 0 ? selected : cbSDKs->GetItems().Count() > 0 ? 0 : -1);
}

void TDotNetToolBaseFrame::WriteActionData(TQLDotNetAction& action) {
  if (FToolType == ttNone) return;
  action.SetOverrideSDKDefault(rbUseSDK->GetChecked());
  const int index = cbSDKs->GetItemIndex();
  action.SetSDKVersion(index >= 0 ? cbSDKs->GetItems()[index] : String());
  action.SetArchitecture(chkUse64BitTools->GetChecked() ? ta64 : ta32);
}

TDotNetToolGenericVersionFrame::TDotNetToolGenericVersionFrame() {
  lblMain->SetVisible(false);
  bvlMain->SetVisible(false);
  imgMain->SetVisible(false);
}

void TDotNetToolGenericVersionFrame::ReadActionData(TQLDotNetAction& action) {
  // The base call comes first because it sets FToolType, on which the page name depends.
  TDotNetToolBaseFrame::ReadActionData(action);
  FPageName = FToolType == ttFramework ? u"Framework Version" : u"SDK Version";
}

String ExpandedOrEmpty(TQLAction& action, const String& text) {
  try {
    return action.ExpandExpression(text, true);
  } catch (const Exception&) {
    return String();
  }
}

bool GetFile(TQLAction& action, TEdit& edit, const String& filter) {
  return SelectFileInto(edit, filter, ExpandedOrEmpty(action, edit.GetText()));
}

bool SelectFileInto(TEdit& edit, const String& filter, const String& start) {
  // A cancelled dialog returns false and leaves the box untouched, so callers can tell whether
  // anything changed.
  TOpenDialog dialog;
  dialog.Title = u"Select File";
  dialog.Filter = filter;
  dialog.FileName = start;
  if (!dialog.Execute()) return false;
  edit.SetText(dialog.FileName);
  return true;
}

}  // namespace ql::dotnetpack
