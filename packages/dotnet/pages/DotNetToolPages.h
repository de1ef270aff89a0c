// The page models of the .NET tool actions: the version panel every tool page shows at its top
// (default or chosen framework or SDK version, 64-bit tools) and the page that holds only it.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <vector>

#include "packages/dotnet/base/DotNetAction.h"
#include "platform/vcl/Controls.h"

namespace ql::dotnetpack {

// A label: a caption and nothing else.
class TCaptionLabel : public TControl {
  QL_CLASS(TCaptionLabel)
};

// A check box or radio button with its caption.
class TCaptionedCheckBox : public TCheckBox {
  QL_CLASS(TCaptionedCheckBox)
};

class TDotNetToolBaseFrame : public TFrame {
  QL_CLASS(TDotNetToolBaseFrame)
 public:
  TDotNetToolBaseFrame();

  virtual void DoInitPage(TQLDotNetAction& action);
  virtual String PageName() const { return String(); }
  // Reads the version panel (after DoInitPage).
  virtual void ReadActionData(TQLDotNetAction& action);
  virtual void WriteActionData(TQLDotNetAction& action);
  // Choosing a version means using it.
  void SelectSDK(int index);

  TCaptionLabel* lblMain;
  TControl* bvlMain;
  TControl* imgMain;
  TControl* pnlSDKVersion;
  TCaptionLabel* lblSDKVer;
  TCaptionedCheckBox* rbUseDefaultSDK;
  TCaptionedCheckBox* rbUseSDK;
  TComboBox* cbSDKs;
  std::vector<int64_t> SDKData;  // the version number of each item of cbSDKs
  TCaptionedCheckBox* chkUse64BitTools;

 protected:
  TQLDotNetAction* FAction = nullptr;
  TQLDotNetToolType FToolType = ttNone;
};

class TDotNetToolGenericVersionFrame : public TDotNetToolBaseFrame {
  QL_CLASS(TDotNetToolGenericVersionFrame)
 public:
  TDotNetToolGenericVersionFrame();
  String PageName() const override { return FPageName; }
  void ReadActionData(TQLDotNetAction& action) override;

 private:
  String FPageName = u"Framework Version";
};

// The text expanded through the action; empty when it does not expand.
String ExpandedOrEmpty(TQLAction& action, const String& text);
// The browse button of a page: the edit box's text expanded through the action (empty when that
// fails) starts the file dialog; a chosen file goes into the box.
bool GetFile(TQLAction& action, TEdit& edit, const String& filter);
// The "Select File" dialog, started at `start`; a chosen file goes into the box.
bool SelectFileInto(TEdit& edit, const String& filter, const String& start);

}  // namespace ql::dotnetpack
