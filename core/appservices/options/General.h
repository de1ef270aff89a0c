// The core's own option pages for variables, validation and scripting, kept in the user INI.
#pragma once

#include <cstdint>
#include <memory>

#include "base/EnumSet.h"
#include "core/appservices/options/Options.h"

namespace ql {

// Which variable lists the completion popup offers.
QL_ENUM(TQLQuillsightListType, vsLocal, vsParameters, vsProject, vsSystem, vsEnvironment, vsPropertySet, vsFileSet,
        vsActionListParameters)
using TQLQuillsightListTypes = TEnumSet<TQLQuillsightListType, uint8_t>;

// "[" + member names in declaration order joined by "," + "]".
String QuillsightListTypesToString(TQLQuillsightListTypes value);
// The set of such a text; the member "vsUser" of older releases is dropped. EPropertyConvertError
// for any other name that is no member.
TQLQuillsightListTypes StringToQuillsightListTypes(StringView text);

// What the rest of the program sees of the variables page; VariableOptions() returns it. A setter
// changes the live page in memory, and the INI file follows only when the option list is saved.
class IQLVariableOptions {
 public:
  virtual ~IQLVariableOptions() = default;
  virtual int32_t GetVariablesEditDlgProjectWidth() const = 0;
  virtual void SetVariablesEditDlgProjectWidth(int32_t value) = 0;
  virtual int32_t GetVariablesEditDlgSystemWidth() const = 0;
  virtual void SetVariablesEditDlgSystemWidth(int32_t value) = 0;
  virtual int32_t GetVariablesEditDlgCommentPos() const = 0;
  virtual void SetVariablesEditDlgCommentPos(int32_t value) = 0;
  virtual void SetResetVarsOnRunSelected(bool value) = 0;
  virtual bool GetResetVarsOnRunSelected() const = 0;
  virtual void SetResetVarsOnRunSelectedAndChild(bool value) = 0;
  virtual bool GetResetVarsOnRunSelectedAndChild() const = 0;
  virtual void SetResetVarsOnRunFromCurrent(bool value) = 0;
  virtual bool GetResetVarsOnRunFromCurrent() const = 0;
  // A whole set is passed in and out. To switch one list on or off, read the set, change it and
  // hand it back.
  virtual TQLQuillsightListTypes GetQuillsightListTypes() const = 0;
  virtual void SetQuillsightListTypes(TQLQuillsightListTypes value) = 0;
  virtual bool GetEnableQuillsight() const = 0;
  virtual void SetEnableQuillsight(bool value) = 0;
  virtual void SetShowCurrentValueInTooltips(bool value) = 0;
  virtual bool GetShowCurrentValueInTooltips() const = 0;
};

// The validation switches for C++ callers. Four are offered here, but only three are kept in the
// INI.
class IQLValidateOptions {
 public:
  virtual ~IQLValidateOptions() = default;
  virtual bool GetAutoValidation() const = 0;
  virtual bool GetValidateOnRun() const = 0;
  // Not stored: a new page starts with true whatever was set before.
  virtual bool GetValidateOnRunFrom() const = 0;
  virtual bool GetValidateOnRunSel() const = 0;
  virtual void SetAutoValidation(bool value) = 0;
  virtual void SetValidateOnRun(bool value) = 0;
  virtual void SetValidateOnRunFrom(bool value) = 0;
  virtual void SetValidateOnRunSel(bool value) = 0;
};

// The scripting settings for C++ callers, implemented by TQLScriptDebuggerOptions.
class IQLScriptOptions {
 public:
  virtual ~IQLScriptOptions() = default;
  virtual bool GetOptionExplicit() const = 0;
  virtual void SetOptionExplicit(bool value) = 0;
  virtual void SetScriptDebugging(bool value) = 0;
  virtual bool GetScriptDebugging() const = 0;
  virtual String GetPythonLibraryDir() const = 0;
  virtual bool GetAddVariablesToGlobalScope() const = 0;
  virtual void SetAddVariablesToGlobalScope(bool value) = 0;
  virtual void SetPythonLibraryDir(const String& value) = 0;
  // The memory the Python interpreter may hold, in MB ("PythonMemoryLimit").
  virtual int32_t GetPythonMemoryLimit() const = 0;
  // The number is stored as given and applies to whatever reads it afterwards; nothing in the page
  // passes it on to a running interpreter.
  virtual void SetPythonMemoryLimit(int32_t value) = 0;
};

// Both an options object, which the list loads and saves, and the typed interface for callers. The
// setters go through Change and not straight to the field, so that the page is known to be
// modified; a new setter must do the same.
class TQLVariableOptions final : public TQLOptionsObject, public IQLVariableOptions {
  QL_CLASS(TQLVariableOptions)
 public:
  // Name and category are static because the registry and the accessors need them without an
  // object. Together they form the key "Quillon\Variables", so renaming either one also changes
  // how the page is looked up.
  static String GetName() { return u"Variables"; }
  static String GetCategory() { return u"Quillon"; }
  TQLOptionsObjectClassRef GetClass() const override;
  TQLOptionType GetOptionType() const override { return ktUser; }
  // The INI section, independent of the name above. A new value here would leave the stored
  // settings behind unless GetOldVersionOptionKey names the old section.
  String GetOptionKey() const override { return u"Variables"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  int32_t GetVariablesEditDlgProjectWidth() const override { return FProjectWidth; }
  void SetVariablesEditDlgProjectWidth(int32_t value) override { Change(FProjectWidth, value); }
  int32_t GetVariablesEditDlgSystemWidth() const override { return FSystemWidth; }
  void SetVariablesEditDlgSystemWidth(int32_t value) override { Change(FSystemWidth, value); }
  int32_t GetVariablesEditDlgCommentPos() const override { return FCommentPos; }
  void SetVariablesEditDlgCommentPos(int32_t value) override { Change(FCommentPos, value); }
  void SetResetVarsOnRunSelected(bool value) override { Change(FResetOnRunSelected, value); }
  bool GetResetVarsOnRunSelected() const override { return FResetOnRunSelected; }
  void SetResetVarsOnRunSelectedAndChild(bool value) override { Change(FResetOnRunSelectedAndChild, value); }
  bool GetResetVarsOnRunSelectedAndChild() const override { return FResetOnRunSelectedAndChild; }
  void SetResetVarsOnRunFromCurrent(bool value) override { Change(FResetOnRunFromCurrent, value); }
  bool GetResetVarsOnRunFromCurrent() const override { return FResetOnRunFromCurrent; }
  TQLQuillsightListTypes GetQuillsightListTypes() const override { return FListTypes; }
  void SetQuillsightListTypes(TQLQuillsightListTypes value) override { Change(FListTypes, value); }
  bool GetEnableQuillsight() const override { return FEnableQuillsight; }
  void SetEnableQuillsight(bool value) override { Change(FEnableQuillsight, value); }
  void SetShowCurrentValueInTooltips(bool value) override { Change(FShowValueInTooltips, value); }
  bool GetShowCurrentValueInTooltips() const override { return FShowValueInTooltips; }

  // Defined in General.cpp and shared by the field below and by LoadOptions, so both start from
  // the same set.
  static const TQLQuillsightListTypes kDefaultListTypes;

 private:
  // Values of a page that has not been loaded yet. LoadOptions replaces them all, and two of its
  // defaults differ from these: the comment position becomes 85 and FResetOnRunFromCurrent becomes
  // true when their keys are missing.
  int32_t FProjectWidth = 0;
  int32_t FSystemWidth = 0;
  int32_t FCommentPos = 0;
  bool FResetOnRunSelected = true;
  bool FResetOnRunSelectedAndChild = true;
  bool FResetOnRunFromCurrent = false;
  bool FShowValueInTooltips = false;
  bool FEnableQuillsight = true;
  TQLQuillsightListTypes FListTypes = kDefaultListTypes;
};

// Built like the variables page, with one field that stays outside the INI.
class TQLValidateOptions final : public TQLOptionsObject, public IQLValidateOptions {
  QL_CLASS(TQLValidateOptions)
 public:
  static String GetName() { return u"Validation"; }
  static String GetCategory() { return u"Quillon"; }
  TQLOptionsObjectClassRef GetClass() const override;
  TQLOptionType GetOptionType() const override { return ktUser; }
  String GetOptionKey() const override { return u"Validation"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  bool GetAutoValidation() const override { return FAutoValidation; }
  bool GetValidateOnRun() const override { return FValidateOnRun; }
  bool GetValidateOnRunFrom() const override { return FValidateOnRunFrom; }
  bool GetValidateOnRunSel() const override { return FValidateOnRunSel; }
  void SetAutoValidation(bool value) override { Change(FAutoValidation, value); }
  // Goes through Change like the stored settings, and reaches the file at the next save of the
  // list.
  void SetValidateOnRun(bool value) override { Change(FValidateOnRun, value); }
  // Held in memory only.
  void SetValidateOnRunFrom(bool value) override { Change(FValidateOnRunFrom, value); }
  void SetValidateOnRunSel(bool value) override { Change(FValidateOnRunSel, value); }

 private:
  bool FAutoValidation = true;
  bool FValidateOnRun = true;
  // Neither LoadOptions nor SaveOptions touches it, so loading the page again keeps the value it
  // has.
  bool FValidateOnRunFrom = true;
  bool FValidateOnRunSel = true;
};

// The scripting page. It is the only one of the three with an older section to take settings from.
class TQLScriptDebuggerOptions final : public TQLOptionsObject, public IQLScriptOptions {
  QL_CLASS(TQLScriptDebuggerOptions)
 public:
  // Differs from the section name "Scripting"; FindOptionsObject accepts either, while the
  // accessor uses this one.
  static String GetName() { return u"Script Options"; }
  static String GetCategory() { return u"Quillon"; }
  TQLOptionsObjectClassRef GetClass() const override;
  TQLOptionType GetOptionType() const override { return ktUser; }
  String GetOptionKey() const override { return u"Scripting"; }
  // Read when there is no "Scripting" section. The page then counts as upgraded, and the next save
  // moves the settings to the new section.
  String GetOldVersionOptionKey() const override { return u"Quillon_General"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  bool GetOptionExplicit() const override { return FOptionExplicit; }
  void SetOptionExplicit(bool value) override { Change(FOptionExplicit, value); }
  void SetScriptDebugging(bool value) override { Change(FScriptDebugging, value); }
  bool GetScriptDebugging() const override { return FScriptDebugging; }
  String GetPythonLibraryDir() const override { return FPythonLibraryDir; }
  bool GetAddVariablesToGlobalScope() const override { return FAddVariablesToGlobalScope; }
  void SetAddVariablesToGlobalScope(bool value) override { Change(FAddVariablesToGlobalScope, value); }
  // An empty text is also the default for a missing key, so the two cases cannot be told apart
  // after a load.
  void SetPythonLibraryDir(const String& value) override { Change(FPythonLibraryDir, value); }
  int32_t GetPythonMemoryLimit() const override { return FPythonMemoryLimit; }
  void SetPythonMemoryLimit(int32_t value) override { Change(FPythonMemoryLimit, value); }

  // In MB. It is the value of a fresh page and of a missing key alike, so one change here covers
  // both.
  static constexpr int32_t kDefaultPythonMemoryLimit = 256;

 private:
  // False only until the first load, which gives true when neither the current nor the older key
  // is stored.
  bool FScriptDebugging = false;
  bool FOptionExplicit = false;
  String FPythonLibraryDir;
  bool FAddVariablesToGlobalScope = true;
  int32_t FPythonMemoryLimit = kDefaultPythonMemoryLimit;
};

// Registers the three pages with the options service, in this order; the host calls it.
void RegisterGeneralOptions();
// Registers the Encryption page (core/appservices/options/Crypto.h); the host calls it too.
void RegisterOptionsCrypto();

// The live pages of the option list, or nullptr while they are not registered.
std::shared_ptr<IQLVariableOptions> VariableOptions();
// Each call looks the page up afresh. Do not keep the result across DiscardOptionsList: the
// pointer stays valid but then refers to a page that is no longer in the list, so changes to it
// are not saved.
std::shared_ptr<IQLValidateOptions> ValidateOptions();
// The interface and the page class differ in name here: the object behind it is a
// TQLScriptDebuggerOptions.
std::shared_ptr<IQLScriptOptions> ScriptOptions();

}  // namespace ql
