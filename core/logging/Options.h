// The user's settings for the build log: how many builds an archive keeps, the defaults of log
// exports and how a host's log views behave. Kept in the machine INI under "Quillon\Logging".
#pragma once

#include <cstdint>
#include <memory>

#include "core/appservices/Types.h"
#include "core/appservices/options/Options.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"

namespace ql {

// The built-in flat stylesheet; as a configured template it stands for the Flat style.
inline constexpr const char16_t* kFlatStylesheetName = u"ConvertLogToHTML.xsl";
inline constexpr const char16_t* kTreeStylesheetName = u"ConvertLogToHTMLTree.xsl";

class IQLLogOptions {
 public:
  virtual ~IQLLogOptions() = default;
  virtual void SetLogHistoryCount(int32_t value) = 0;
  virtual int32_t GetLogHistoryCount() const = 0;
  virtual void SetConfirmDeleteRunLog(bool value) = 0;
  virtual bool GetConfirmDeleteRunLog() const = 0;
  virtual void SetConfirmClearLogFile(bool value) = 0;
  virtual bool GetConfirmClearLogFile() const = 0;
  virtual void SetIncludeActionOutput(bool value) = 0;
  virtual bool GetIncludeActionOutput() const = 0;
  virtual void SetOnlyIncludeErrorAction(bool value) = 0;
  virtual bool GetOnlyIncludeErrorAction() const = 0;
  virtual TExportFormat GetDefExportFormat() const = 0;
  virtual void SetDefExportFormat(TExportFormat value) = 0;
  virtual TLogExportHtmlTheme GetDefLogExportHtmlTheme() const = 0;
  virtual void SetDefLogExportHtmlTheme(TLogExportHtmlTheme value) = 0;
  virtual TLogExportHTMLStyle GetDefLogExportHtmlStyle() const = 0;
  virtual void SetDefLogExportHtmlStyle(TLogExportHTMLStyle value) = 0;
  virtual bool GetIncludeActionEndTime() const = 0;
  virtual bool GetIncludeActionRunTime() const = 0;
  virtual bool GetIncludeActionStartTime() const = 0;
  virtual bool GetIncludeActionType() const = 0;
  virtual bool GetIncludeHeading() const = 0;
  virtual bool GetIncludeSummary() const = 0;
  // The list object itself: name=value lines handed to stylesheets.
  virtual TStringList* GetOtherXMLOptions() = 0;
  virtual bool GetIncludeLineNumbers() const = 0;
  virtual bool GetIncludeSearch() const = 0;
  virtual void SetIncludeActionEndTime(bool value) = 0;
  virtual void SetIncludeActionRunTime(bool value) = 0;
  virtual void SetIncludeActionStartTime(bool value) = 0;
  virtual void SetIncludeActionType(bool value) = 0;
  virtual void SetIncludeHeading(bool value) = 0;
  virtual void SetIncludeSummary(bool value) = 0;
  virtual void SetIncludeLineNumbers(bool value) = 0;
  virtual void SetIncludeSearch(bool value) = 0;
  virtual void SetOtherXMLOptions(const TStringList& value) = 0;
  virtual String GetDefaultHTMLExportTemplate() const = 0;
  virtual void SetDefaultHTMLExportTemplate(const String& value) = 0;
  virtual void SetLiveLogging(bool value) = 0;
  virtual bool GetLiveLogging() const = 0;
  virtual bool GetAutoCollapse() const = 0;
  virtual void SetAutoCollapse(bool value) = 0;
  virtual bool GetShowMessagesError() const = 0;
  virtual bool GetShowMessagesInfo() const = 0;
  virtual bool GetShowMessagesSuccess() const = 0;
  virtual bool GetShowMessagesWarning() const = 0;
  virtual void SetShowMessagesError(bool value) = 0;
  virtual void SetShowMessagesInfo(bool value) = 0;
  virtual void SetShowMessagesSuccess(bool value) = 0;
  virtual void SetShowMessagesWarning(bool value) = 0;
  virtual void SetShowHiddenActions(bool value) = 0;
  virtual void SetShowMessageHierarchy(bool value) = 0;
  virtual bool GetShowHiddenActions() const = 0;
  virtual bool GetShowMessageHierarchy() const = 0;
  virtual bool GetSwitchToLiveLoggingTabIfEnabled() const = 0;
  virtual void SetSwitchToLiveLoggingTabIfEnabled(bool value) = 0;
  // Live logging for the coming run only: stored, never marking the object modified.
  virtual void SetLiveLoggingForThisRun(bool value) = 0;
};
using IQLLogOptionsPtr = std::shared_ptr<IQLLogOptions>;

// Thread-safety: none, like every option page; the options service's callers keep to one thread.
class TQLLogOptions final : public TQLOptionsObject, public IQLLogOptions {
  QL_CLASS(TQLLogOptions)
 public:
  TQLLogOptions();

  static String GetName() { return u"Logging"; }
  static String GetCategory() { return u"Quillon"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"Quillon\\Logging"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  void SetLogHistoryCount(int32_t value) override { Change(FLogHistoryCount, value); }
  int32_t GetLogHistoryCount() const override { return FLogHistoryCount; }
  void SetConfirmDeleteRunLog(bool value) override { Change(FConfirmDeleteRunLog, value); }
  bool GetConfirmDeleteRunLog() const override { return FConfirmDeleteRunLog; }
  void SetConfirmClearLogFile(bool value) override { Change(FConfirmClearLogFile, value); }
  bool GetConfirmClearLogFile() const override { return FConfirmClearLogFile; }
  void SetIncludeActionOutput(bool value) override { Change(FIncludeActionOutput, value); }
  bool GetIncludeActionOutput() const override { return FIncludeActionOutput; }
  void SetOnlyIncludeErrorAction(bool value) override { Change(FOnlyIncludeErrorAction, value); }
  bool GetOnlyIncludeErrorAction() const override { return FOnlyIncludeErrorAction; }
  TExportFormat GetDefExportFormat() const override { return FDefExportFormat; }
  void SetDefExportFormat(TExportFormat value) override { Change(FDefExportFormat, value); }
  TLogExportHtmlTheme GetDefLogExportHtmlTheme() const override { return FDefExportHtmlTheme; }
  void SetDefLogExportHtmlTheme(TLogExportHtmlTheme value) override { Change(FDefExportHtmlTheme, value); }
  TLogExportHTMLStyle GetDefLogExportHtmlStyle() const override { return FDefExportHtmlStyle; }
  void SetDefLogExportHtmlStyle(TLogExportHTMLStyle value) override { Change(FDefExportHtmlStyle, value); }
  bool GetIncludeActionEndTime() const override { return FIncludeActionEndTime; }
  bool GetIncludeActionRunTime() const override { return FIncludeActionRunTime; }
  bool GetIncludeActionStartTime() const override { return FIncludeActionStartTime; }
  bool GetIncludeActionType() const override { return FIncludeActionType; }
  bool GetIncludeHeading() const override { return FIncludeHeading; }
  bool GetIncludeSummary() const override { return FIncludeSummary; }
  TStringList* GetOtherXMLOptions() override { return &FOtherXMLOptions; }
  bool GetIncludeLineNumbers() const override { return FIncludeLineNumbers; }
  bool GetIncludeSearch() const override { return FIncludeSearch; }
  void SetIncludeActionEndTime(bool value) override { Change(FIncludeActionEndTime, value); }
  void SetIncludeActionRunTime(bool value) override { Change(FIncludeActionRunTime, value); }
  void SetIncludeActionStartTime(bool value) override { Change(FIncludeActionStartTime, value); }
  void SetIncludeActionType(bool value) override { Change(FIncludeActionType, value); }
  void SetIncludeHeading(bool value) override { Change(FIncludeHeading, value); }
  void SetIncludeSummary(bool value) override { Change(FIncludeSummary, value); }
  void SetIncludeLineNumbers(bool value) override { Change(FIncludeLineNumbers, value); }
  void SetIncludeSearch(bool value) override { Change(FIncludeSearch, value); }
  void SetOtherXMLOptions(const TStringList& value) override { AssignOtherXMLOptions(value.Text()); }
  // Takes the lines of the text when they differ from the list's.
  void AssignOtherXMLOptions(const String& text);
  String GetDefaultHTMLExportTemplate() const override { return FDefaultHTMLExportTemplate; }
  void SetDefaultHTMLExportTemplate(const String& value) override { Change(FDefaultHTMLExportTemplate, value); }
  void SetLiveLogging(bool value) override { Change(FLiveLogging, value); }
  bool GetLiveLogging() const override { return FLiveLogging; }
  bool GetAutoCollapse() const override { return FAutoCollapse; }
  void SetAutoCollapse(bool value) override { Change(FAutoCollapse, value); }
  bool GetShowMessagesError() const override { return FShowMessagesError; }
  bool GetShowMessagesInfo() const override { return FShowMessagesInfo; }
  bool GetShowMessagesSuccess() const override { return FShowMessagesSuccess; }
  bool GetShowMessagesWarning() const override { return FShowMessagesWarning; }
  void SetShowMessagesError(bool value) override { Change(FShowMessagesError, value); }
  void SetShowMessagesInfo(bool value) override { Change(FShowMessagesInfo, value); }
  void SetShowMessagesSuccess(bool value) override { Change(FShowMessagesSuccess, value); }
  void SetShowMessagesWarning(bool value) override { Change(FShowMessagesWarning, value); }
  void SetShowHiddenActions(bool value) override { Change(FShowHiddenActions, value); }
  void SetShowMessageHierarchy(bool value) override { Change(FShowMessageHierarchy, value); }
  bool GetShowHiddenActions() const override { return FShowHiddenActions; }
  bool GetShowMessageHierarchy() const override { return FShowMessageHierarchy; }
  bool GetSwitchToLiveLoggingTabIfEnabled() const override { return FSwitchToLiveLoggingTabIfEnabled; }
  void SetSwitchToLiveLoggingTabIfEnabled(bool value) override { Change(FSwitchToLiveLoggingTabIfEnabled, value); }
  void SetLiveLoggingForThisRun(bool value) override { FLiveLogging = value; }

 private:
  bool FConfirmClearLogFile = true;
  bool FConfirmDeleteRunLog = true;
  bool FIncludeActionOutput = true;
  bool FOnlyIncludeErrorAction = false;
  bool FIncludeActionRunTime = true;
  bool FIncludeActionStartTime = false;
  bool FIncludeActionEndTime = false;
  bool FIncludeActionType = false;
  bool FIncludeSummary = true;
  bool FIncludeHeading = true;
  bool FIncludeLineNumbers = true;
  bool FIncludeSearch = true;
  TStringList FOtherXMLOptions;
  int32_t FLogHistoryCount = 25;
  bool FLiveLogging = false;
  bool FAutoCollapse = true;
  bool FShowMessagesError = true;
  bool FShowMessagesInfo = true;
  bool FShowMessagesSuccess = true;
  bool FShowMessagesWarning = true;
  bool FShowMessageHierarchy = true;
  bool FShowHiddenActions = false;
  bool FSwitchToLiveLoggingTabIfEnabled = true;
  TExportFormat FDefExportFormat = efHTML;
  TLogExportHtmlTheme FDefExportHtmlTheme = TLogExportHtmlTheme::Dark;
  String FDefaultHTMLExportTemplate = kFlatStylesheetName;
  TLogExportHTMLStyle FDefExportHtmlStyle = TLogExportHTMLStyle::Flat;
};

// The option page's controls, without a screen: a host shows them, the page moves values between
// them and the options object. Control names follow the INI keys.
class TQLLogOptionsFrame final : public TFrame {
  QL_CLASS(TQLLogOptionsFrame)
 public:
  TQLLogOptionsFrame();

  // Fills the controls from the options.
  void LoadFrom(IQLLogOptions& options);
  // Stores the controls' values; the options object marks itself modified where a value changed.
  void SaveTo(IQLLogOptions& options) const;

  TSpinEdit* LogHistoryCount = nullptr;        // 1 to 1000 builds
  TComboBox* DefExportFormat = nullptr;        // "XML", "HTML", "Text"
  TComboBox* DefExportHtmlStyle = nullptr;     // "Flat", "Tree", "Custom"
  TComboBox* DefExportHtmlTheme = nullptr;     // "Dark", "Light"
  TEdit* DefaultHTMLExportTemplate = nullptr;  // enabled for the Custom style only
  TEdit* OtherXMLOptions = nullptr;            // one name=value per line
  // The check boxes, one per Boolean setting, named after its INI key.
  TCheckBox* CheckBox(StringView key) const;
  // Follows the style box: the template edit is enabled for Custom only.
  void StyleChanged();
};

// Registers the options object with the options service under the image "LOGOPT", and its page;
// the host calls it (a second call does nothing).
void RegisterLogOptions();
// The live logging options of the options service, or nullptr while they are not registered.
IQLLogOptionsPtr LogOptions();

}  // namespace ql
