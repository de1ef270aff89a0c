// The get-date-time and disk-free-space actions.
#include "packages/files/hashdate/DateTimeActions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Format.h"
#include "core/foundation/DateTime.h"
#include "packages/files/hashdate/DriveInfo.h"
#include "packages/files/FileCommon.h"
#include "packages/files/hashdate/UserLocale.h"
#include "platform/com/Variant.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

QL_DEFINE_CLASS(TCustomDateTimeAction, TQLAction) {}

QL_DEFINE_CLASS(TDateTimeAction, TCustomDateTimeAction) {
  using T = TDateTimeAction;
  b.SerializeAs(u"action.datetime.get");
  b.String(u"DateFormat", &T::GetDateFormat, &T::SetDateFormat);
  b.Enum<TDateSource>(u"DateSource", &T::GetDateSource, &T::SetDateSource).Default(TDateSource::UseCurrent);
  b.DateTime(u"TheDate", &T::GetTheDate, &T::SetTheDate);
  // UseNow has no field of its own: its setter switches the date source between current and
  // specified. It is kept readable but not stored, because DateSource already carries the same
  // choice.
  b.Bool(u"UseNow", &T::GetUseNow, &T::SetUseNow).Stored(false);
  b.String(u"QLVariable", &T::GetQLVar, &T::SetQLVar).TypeName(u"TVariableName");
  b.Bool(u"ForceSeparators", &T::GetForceSeparators, &T::SetForceSeparators).Default(false);
  b.String(u"InputVariable", &T::GetInputVariable, &T::SetInputVariable).TypeName(u"TVariableName");
  b.Enum<TManipulationType>(u"ManipulationType", &T::GetManipulationType, &T::SetManipulationType)
      .Default(TManipulationType::Add);
  b.Enum<TManipulationUnit>(u"ManipulationUnit", &T::GetManipulationUnit, &T::SetManipulationUnit)
      .Default(TManipulationUnit::Seconds);
  b.String(u"ManipulationValue", &T::GetManipulationValue, &T::SetManipulationValue);
}

QL_DEFINE_CLASS(TCustomDiskInfoAction, TQLAction) {}

QL_DEFINE_CLASS(TDiskInfoAction, TCustomDiskInfoAction) {
  using T = TDiskInfoAction;
  b.SerializeAs(u"action.disk.getfreespace");
  b.Char(u"Drive", &T::GetDrive, &T::SetDrive).Default(u'C');
  b.String(u"QLVariable", &T::GetQLVar, &T::SetQLVar).TypeName(u"TVariableName");
  b.String(u"DriveVariable", &T::GetDriveVariable, &T::SetDriveVariable).TypeName(u"TVariableName");
  b.Bool(u"DriveFromVariable", &T::GetDriveFromVariable, &T::SetDriveFromVariable).Default(false);
}

const TQLActionTypeInfo& TDateTimeAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Get DateTime", u"", false};
  return info;
}

const TQLActionTypeInfo& TDiskInfoAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Get Disk Free Space", u"Drive", false};
  return info;
}

// One day is 1.0 in a TDateTime, so units up to weeks are plain additions, while months and years
// go through the calendar. A negative amount moves back.
TDateTime IncDateTime(TDateTime value, TManipulationUnit unit, int64_t amount) {
  // Turns milliseconds into a fraction of a day: 12 hours is 43200000 / 86400000 = 0.5.
  auto addMs = [&](int64_t ms) { return value + static_cast<double>(ms) / 86400000.0; };
  switch (unit) {
    case TManipulationUnit::Seconds: return addMs(amount * 1000);
    case TManipulationUnit::Minutes: return addMs(amount * 60000);
    case TManipulationUnit::Hours: return addMs(amount * 3600000);
    case TManipulationUnit::Days: return value + static_cast<double>(amount);
    case TManipulationUnit::Weeks: return value + static_cast<double>(amount * 7);
    case TManipulationUnit::Months:
    case TManipulationUnit::Years: {
      const int64_t months = unit == TManipulationUnit::Years ? amount * 12 : amount;
      int y, m, d;
      DecodeDate(value, y, m, d);
      // Months are counted from year 0 with January as 0, so carrying into another year is a
      // division. January 2023 plus 13 is 24276 + 13 = 24289, which is year 2024 with remainder 1,
      // February.
      const int64_t index = static_cast<int64_t>(y) * 12 + (m - 1) + months;
      const int year = static_cast<int>(index / 12), month = static_cast<int>(index % 12) + 1;
      // The day is cut to the length of the target month before encoding, since a date such as 31
      // February does not exist: 31 January plus one month becomes 28 or 29 February.
      const TDateTime date = EncodeDate(year, month, std::min(d, DaysInMonth(year, month)));
      // The calendar step works on whole days, so the time of day is taken off as a magnitude and
      // put back. Before day zero it has to be subtracted, because there the fraction points away
      // from zero: day -2 at 06:00 is -2.25.
      const double time = std::fabs(value - std::trunc(value));
      return date >= 0 ? date + time : date - time;
    }
  }
  // Reached only for a unit outside the enumeration.
  return value;
}

// ---- date/time ----

String FormatDateResult(const String& format, TDateTime value, bool utc, const TFormatSettings& settings) {
  // The utc flag affects the ISO text only; a picture format prints the value as it stands.
  return SameText(format, u"o") ? TDateTimeUtils::DateToISO8601(value, utc)
                                : FormatDateWithPicture(format, value, settings);
}

// Until a date is set, the specified date is the moment the action object was created, not the
// moment it runs.
TDateTimeAction::TDateTimeAction() : FTheDate(Now()) {}

// Built from the raw property texts, with nothing expanded, so it can be shown without running the
// action. Subtracting 5 days reads "Put current date/time (- 5 days) into variable X".
String TDateTimeAction::GetFormattedDescription() const {
  String source;
  switch (FDateSource) {
    case TDateSource::UseCurrent: source = u"current"; break;
    case TDateSource::UseSpecified: source = u"specified"; break;
    case TDateSource::UseInputVariable: source = u"input variable " + FInputVariable; break;
    case TDateSource::UseUTC: source = u"utc"; break;
  }
  String manipulation;
  if (!FManipulationValue.empty()) {
    // Indexed by TManipulationUnit, so the entries must keep the order of that enumeration; the
    // same holds for kWords in Execute.
    static const Char* const kSuffix[] = {u" sec", u" min", u" hrs", u" days", u" weeks", u" months", u" years"};
    manipulation = (FManipulationType == TManipulationType::Add ? u"(+ " : u"(- ") + FManipulationValue +
                   kSuffix[static_cast<int>(FManipulationUnit)] + u") ";
  }
  return u"Put " + source + u" date/time " + manipulation + u"into variable " + FQLVariable;
}

void TDateTimeAction::GetHiddenProperties(TStringList& props) {
  // The base class adds its own entries first, and UseNow joins them because DateSource already
  // offers the same choice.
  TQLAction::GetHiddenProperties(props);
  props.Add(u"UseNow");
}

void TDateTimeAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  // The names left of the equals signs are those registered in the class definition, so renaming a
  // property there means renaming it here and in the help list.
  for (const Char* line : {u"[DateTime]", u"InputVariable=Input Variable", u"QLVariable=Output Variable",
                           u"DateFormat=Date Format", u"TheDate=The Date", u"UseNow=Use Now",
                           u"ForceSeparators=ForceSeparators", u"ManipulationType=Manipulation Type",
                           u"ManipulationUnit=Manipulation Unit", u"ManipulationValue=Manipulation Value"})
    alias.Add(line);
}

void TDateTimeAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"QLVariable=Variable to set", u"DateFormat=Date Format - eg. dd/mm/yyyy, d mmm yy, etc.",
        u"TheDate=The Date to use",
        u"UseNow=Use the current date and time when the action runs instead of the date given in The Date",
        u"ForceSeparators=Ignore regional settings for the separators and literally use the separators specified in "
        u"Date Format",
        u"ManipulationType=Add or Subtract a value to/from the date/time",
        u"ManipulationUnit=The date/time unit to add or subtract from the date/time",
        u"ManipulationValue=The amount of units to add or subtract from the date/time"})
    desc.Add(line);
}

// Works in a fixed order: target variable, format, source date, optional move, then the write.
// Each step that fails logs an error and returns false, so nothing is written unless all the
// inputs were good.
bool TDateTimeAction::Execute() {
  String variable;
  try {
    variable = Trim(ExpandExpression(FQLVariable, true));
  } catch (const std::exception& e) {
    LogError(u"Error Expanding String property (Variable) : " + MessageOf(e));
    return false;
  }
  // The action writes only to a variable that already exists; it does not create one.
  if (variable.empty() || !IsVariableDefined(variable)) {
    LogError(u"Variable : " + variable + u" - does not exist!");
    return false;
  }
  String format;
  try {
    format = ExpandExpression(FDateFormat, true);
  } catch (const std::exception& e) {
    LogError(u"Error Expanding String property (DateFormat) : " + MessageOf(e));
    return false;
  }
  // A format is demanded even when the target is a date-time variable, which does not use it.
  if (Trim(format).empty()) {
    LogError(u"A Date Format must be specified!");
    return false;
  }
  if (FForceSeparators) format = ForceSeparatorsInFormat(format);

  TDateTime value = 0;
  switch (FDateSource) {
    case TDateSource::UseCurrent: value = Now(); break;
    case TDateSource::UseSpecified: value = FTheDate; break;
    case TDateSource::UseUTC: value = UtcNow(); break;
    // This name is only trimmed here, while the output variable's name is also passed through
    // ExpandExpression. The value may be of whatever type AsDate can convert.
    case TDateSource::UseInputVariable: try { value = GetVariableValue(Trim(FInputVariable)).AsDate();
      } catch (const std::exception& e) {
        LogError(u"Error getting datetime from input variable : " + MessageOf(e));
        return false;
      }
      break;
  }

  String amountText;
  if (!TryExpandExpression(u"Manipulation Value", FManipulationValue, amountText, false)) return false;
  // An amount that is blank after expansion means no move, and is not an error.
  if (!Trim(amountText).empty()) {
    static const Char* const kWords[] = {u"seconds", u"minutes", u"hours", u"days", u"weeks", u"months", u"years"};
    try {
      // The amount has to be a whole number; text such as "1.5" makes the conversion throw and the
      // action fail. The catch below also covers the date arithmetic, so a failed move ends in the
      // same message.
      int64_t amount = StrToInt64(Trim(amountText));
      // Subtracting is adding the negated amount, which lets IncDateTime do both.
      if (FManipulationType == TManipulationType::Subtract) amount = -amount;
      value = IncDateTime(value, FManipulationUnit, amount);
      const String word = kWords[static_cast<int>(FManipulationUnit)];
      // A subtraction of 3 holds -3 by now, so the sign is dropped to log "Subtracted 3 days".
      if (FManipulationType == TManipulationType::Add)
        LogInfo(Format(u"Added %d ", amount) + word);
      else
        LogInfo(Format(u"Subtracted %d ", amount < 0 ? -amount : amount) + word);
    } catch (const std::exception&) {
      LogError(u"Error converting manipulation value to integer: " + amountText);
      return false;
    }
  }

  String result;
  // The target's type decides what is stored: the date itself for a date-time variable, formatted
  // text for the other types that are written.
  const TVariableType type = GetVariableType(variable);
  if (type == btDateTime) {
    try {
      SetVariable(variable, Variant::Date(value));
      // Read back so that the success message shows the variable's own text for the date and not
      // the requested format.
      result = GetVariableAsString(variable);
    } catch (const std::exception& e) {
      LogError(Format(u"Error setting date time to variable [%s]. Reported error [%s].", variable, MessageOf(e)));
      return false;
    }
  } else if (type != btPassword) {
    try {
      // Only the UTC source is marked as UTC; a date from an input variable counts as not UTC,
      // whatever it held.
      result = FormatDateResult(format, value, FDateSource == TDateSource::UseUTC, UserFormatSettings());
    } catch (const std::exception& e) {
      LogError(u"Error formating datetime : " + MessageOf(e));
      return false;
    }
    try {
      SetVariable(variable, Variant(result));
    } catch (const std::exception& e) {
      LogError(Format(u"Error converting date time formatted string [%s] to variable [%s]. Reported error [%s].",
                      result, variable, MessageOf(e)));
      return false;
    }
  }
  LogSuccess(u"Set Variable \"" + variable + u"\" to \"" + result + u"\"");
  return true;
}

// ---- disk ----

String TDiskInfoAction::GetFormattedDescription() const {
  if (FDriveFromVariable) return GetActionName() + u" [ Drive %" + FDriveVariable + u"% ]";
  // String(1, FDrive) makes a one-character string, so the default reads "[ Drive C: ]".
  return GetActionName() + u" [ Drive " + String(1, FDrive) + u": ]";
}

void TDiskInfoAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[Drive]", u"Drive=Drive Letter", u"DriveVariable=Drive Variable",
                           u"DriveFromVariable=Get Drive From Variable", u"[Variable]", u"QLVariable=Variable To Set"})
    alias.Add(line);
}

void TDiskInfoAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  desc.Add(u"QLVariable=Name of the Variable to set with the value of the disk free space");
  desc.Add(u"Drive=The Drive Letter to query for disk free space (just the letter, without a colon)");
}

// Collects every problem before returning, so an unset drive and an unset variable are reported
// together. The error object is used without a null check and must be supplied.
bool TDiskInfoAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  if (FDrive == 0) {
    error->AddError(u"Drive Letter", u"The Drive to check has not been set", nullptr);
    ok = false;
  }
  if (FQLVariable.empty()) {
    error->AddError(u"Variable", u"The Variable to save the disk free space to has not been set", nullptr);
    ok = false;
  }
  return ok;
}

bool TDiskInfoAction::Execute() {
  String expanded;
  if (!TryExpandExpression(u"Variable name", FQLVariable, expanded, true)) return false;
  const String variable = FQLVariable;
  String drive;
  if (FDriveFromVariable) {
    if (!IsVariableDefined(FDriveVariable)) {
      LogError(u"Drive variable not found : \"" + FDriveVariable + u"\"");
      return false;
    }
    LogInfo(u"Reading drive letter from variable \"" + FDriveVariable + u"\"");
    drive = GetVariableAsString(FDriveVariable);
    // Accepts "D:" as well as "D"; a longer text such as "D:\" keeps its length and is refused
    // below.
    if (drive.size() == 2 && drive[1] == u':') drive.resize(1);
  } else if (FDrive != 0) {
    drive = String(1, FDrive);
  }
  // Also catches an empty drive, left by an empty variable or by a fixed letter of 0.
  if (drive.size() != 1) {
    LogError(u"Drive letter must be a single character: " + drive);
    return false;
  }
  LogInfo(u"Getting free space on drive " + drive + u":");
  // Checked before the disk is queried, so a missing target fails without any disk access.
  if (!IsVariableDefined(variable)) {
    LogError(u"Variable :" + variable + u" - is not defined!");
    return false;
  }
  int64_t free = -1;
  try {
    TAboutDisk disk;
    disk.SetDisk(drive[0]);
    // A letter outside A to Z leaves the object on its default drive: it is no drive at all.
    const Char wanted = drive[0] >= u'a' && drive[0] <= u'z' ? static_cast<Char>(drive[0] - 32) : drive[0];
    // GetDisk reports upper case, so the wanted letter is folded first: 'q' is 113, less 32 is 81,
    // 'Q'. If SetDisk refused the character the two differ, and -1 stands for the failure.
    free = disk.GetDisk() == wanted ? disk.GetDiskFree() : -1;
  } catch (const std::exception& e) {
    LogError(u"Error getting drive info : " + MessageOf(e));
    return false;
  }
  // Covers both a refused letter and a drive whose free space could not be read. Zero passes,
  // since a full disk is a valid answer.
  if (free < 0) {
    LogError(Format(u"Error getting drive info : %d", free));
    return false;
  }
  SetVariable(variable, Variant(static_cast<long long>(free)));
  LogSuccess(Format(u"Set Variable \"%s\" to \"%d\"", variable, free));
  return true;
}

}  // namespace ql::filepack
