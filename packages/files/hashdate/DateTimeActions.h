// The get-date-time action (a date-time, moved by an amount, formatted into a variable) and the
// disk-free-space action (the free bytes of a drive letter into a variable).
#pragma once

#include <cstdint>

#include "core/actions/Base.h"
#include "platform/rtl/DateUtils.h"

namespace ql::filepack {

enum class TDateSource : uint8_t { UseCurrent, UseSpecified, UseInputVariable, UseUTC };
QL_ENUM_INFO(TDateSource, UseCurrent, UseSpecified, UseInputVariable, UseUTC)
enum class TManipulationType : uint8_t { Add, Subtract };
QL_ENUM_INFO(TManipulationType, Add, Subtract)
enum class TManipulationUnit : uint8_t { Seconds, Minutes, Hours, Days, Weeks, Months, Years };
QL_ENUM_INFO(TManipulationUnit, Seconds, Minutes, Hours, Days, Weeks, Months, Years)

// The date moved by `amount` units; months and years move by calendar months, keeping the day
// where the month has it and taking the month's last day where it does not.
TDateTime IncDateTime(TDateTime value, TManipulationUnit unit, int64_t amount);

// The result text of a format: "o" (any case) the ISO 8601 text, ending in "Z" for a UTC value,
// else the format's picture in `settings`. Raises EConvertError for a quote never closed.
String FormatDateResult(const String& format, TDateTime value, bool utc, const TFormatSettings& settings);

class TCustomDateTimeAction : public TQLAction {
  QL_CLASS(TCustomDateTimeAction)
};

class TDateTimeAction final : public TCustomDateTimeAction {
  QL_ACTION_CLASS(TDateTimeAction)

 public:
  TDateTimeAction();
  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  int GetHelpTopicID() const override { return 1560; }
  String GetQuickHelpFilename() const override { return u"Plugins\\GetDateTime.html"; }

  String GetDateFormat() const { return FDateFormat; }
  void SetDateFormat(const String& value) { FDateFormat = value; }
  TDateSource GetDateSource() const { return FDateSource; }
  void SetDateSource(TDateSource value) { FDateSource = value; }
  TDateTime GetTheDate() const { return FTheDate; }
  void SetTheDate(TDateTime value) { FTheDate = value; }
  // Written by projects of old; never written now.
  bool GetUseNow() const { return FDateSource == TDateSource::UseCurrent; }
  void SetUseNow(bool value) { FDateSource = value ? TDateSource::UseCurrent : TDateSource::UseSpecified; }
  TVariableName GetQLVar() const { return FQLVariable; }
  void SetQLVar(const TVariableName& value) { FQLVariable = value; }
  bool GetForceSeparators() const { return FForceSeparators; }
  void SetForceSeparators(bool value) { FForceSeparators = value; }
  TVariableName GetInputVariable() const { return FInputVariable; }
  void SetInputVariable(const TVariableName& value) { FInputVariable = value; }
  TManipulationType GetManipulationType() const { return FManipulationType; }
  void SetManipulationType(TManipulationType value) { FManipulationType = value; }
  TManipulationUnit GetManipulationUnit() const { return FManipulationUnit; }
  void SetManipulationUnit(TManipulationUnit value) { FManipulationUnit = value; }
  String GetManipulationValue() const { return FManipulationValue; }
  void SetManipulationValue(const String& value) { FManipulationValue = value; }

 protected:
  bool Execute() override;

 private:
  String FDateFormat = u"ddMMyyyy";
  TDateSource FDateSource = TDateSource::UseCurrent;
  TDateTime FTheDate;
  TVariableName FQLVariable, FInputVariable;
  bool FForceSeparators = false;
  TManipulationType FManipulationType = TManipulationType::Add;
  TManipulationUnit FManipulationUnit = TManipulationUnit::Seconds;
  String FManipulationValue;
};

class TCustomDiskInfoAction : public TQLAction {
  QL_CLASS(TCustomDiskInfoAction)
};

class TDiskInfoAction final : public TCustomDiskInfoAction {
  QL_ACTION_CLASS(TDiskInfoAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 1570; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DiskFreeSpace.html"; }

  Char GetDrive() const { return FDrive; }
  void SetDrive(Char value) { FDrive = value; }
  TVariableName GetQLVar() const { return FQLVariable; }
  void SetQLVar(const TVariableName& value) { FQLVariable = value; }
  TVariableName GetDriveVariable() const { return FDriveVariable; }
  void SetDriveVariable(const TVariableName& value) { FDriveVariable = value; }
  bool GetDriveFromVariable() const { return FDriveFromVariable; }
  void SetDriveFromVariable(bool value) { FDriveFromVariable = value; }

 protected:
  bool Execute() override;

 private:
  Char FDrive = u'C';
  TVariableName FQLVariable, FDriveVariable;
  bool FDriveFromVariable = false;
};

}  // namespace ql::filepack
