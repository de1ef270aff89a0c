// Option definitions of the command-line library: one declared option or positional parameter,
// its flags, and the conversion of its text value to the value type of its action.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <type_traits>
#include <vector>

#include "base/Text.h"

namespace ql {

// How an option's value type is converted from text.
enum class TOptionTypeKind { Integer, Boolean, Enumeration, Float, String, Set, Int64, Other };

// The run-time description of an option's value type.
struct TOptionTypeInfo {
  TOptionTypeKind Kind;
  String Name;
};

// A declared option or unnamed (positional) parameter. Options are declared and parsed from one
// thread; no operation is thread-safe.
class IOptionDefinition {
 public:
  virtual ~IOptionDefinition() = default;
  virtual const String& LongName() const = 0;
  virtual const String& ShortName() const = 0;
  virtual bool HasValue() const = 0;
  virtual void SetHasValue(bool value) = 0;
  virtual const String& HelpText() const = 0;
  virtual void SetHelpText(const String& value) = 0;
  virtual bool Required() const = 0;
  virtual void SetRequired(bool value) = 0;
  virtual bool ValueRequired() const = 0;
  virtual void SetValueRequired(bool value) = 0;
  virtual bool AllowMultiple() const = 0;
  virtual void SetAllowMultiple(bool value) = 0;
  virtual bool IsOptionFile() const = 0;
  virtual void SetIsOptionFile(bool value) = 0;
  virtual bool Hidden() const = 0;
  virtual void SetHidden(bool value) = 0;
  virtual bool IsUnnamed() const = 0;
};

// The parser's side of an option: hands it a value.
class IOptionDefInvoke {
 public:
  virtual ~IOptionDefInvoke() = default;
  // Marks the option found and calls its action with the converted value.
  virtual void Invoke(const String& value) = 0;
  virtual bool WasFound() const = 0;
  virtual TOptionTypeInfo GetTypeInfo() const = 0;
};

// True for "True", "T", "+", "Yes", "Y", "On", "Enable", "Enabled", "1", "-1" and "" (ignoring
// case), false for "False", "F", "-", "No", "N", "Off", "Disable", "Disabled", "0"; raises
// "Invalid value, not boolean" for anything else.
bool StringToBoolean(StringView text);

// Names of an enumeration's members in declaration order (member i has the value i). Specialise
// it for each enumeration used as an option type:
//   template <> struct TOptionEnumNames<TColor> {
//     static constexpr StringView TypeName = u"TColor";
//     static std::span<const StringView> Names();
//   };
template <class E>
struct TOptionEnumNames;

namespace cmdline {

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  { TOptionEnumNames<E>::Names() } -> std::convertible_to<std::span<const StringView>>;
};

// Conversions with the run-time library's failure texts.
int32_t ParseInteger(StringView text);
int64_t ParseInt64(StringView text);
double ParseFloat(StringView text);
// Index of the member whose name matches text ignoring case; raises "Invalid Enum Value : ".
size_t ParseEnum(StringView text, std::span<const StringView> names);
// Member indexes of a set's text form "a,b" or "[a,b]".
std::vector<size_t> ParseSet(StringView text, std::span<const StringView> names);
[[noreturn]] void RaiseInvalidOptionType();
// An option's value type has no conversion from text.
[[noreturn]] void RaiseUnsupportedOptionType();

template <class T>
struct TOptionValue {
  static constexpr TOptionTypeKind Kind = TOptionTypeKind::Other;
  static String TypeName() { return u"unknown"; }
  static T Convert(StringView) { RaiseInvalidOptionType(); }
};

template <>
struct TOptionValue<bool> {
  static constexpr TOptionTypeKind Kind = TOptionTypeKind::Boolean;
  static String TypeName() { return u"Boolean"; }
  static bool Convert(StringView text) { return StringToBoolean(text); }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 4) struct TOptionValue<T> {
  static constexpr TOptionTypeKind Kind = TOptionTypeKind::Integer;
  static String TypeName() { return u"Integer"; }
  static T Convert(StringView text) { return static_cast<T>(ParseInteger(text)); }
};

template <class T>
requires(std::is_integral_v<T> && sizeof(T) == 8) struct TOptionValue<T> {
  static constexpr TOptionTypeKind Kind = TOptionTypeKind::Int64;
  static String TypeName() { return u"Int64"; }
  static T Convert(StringView text) { return static_cast<T>(ParseInt64(text)); }
};

template <class T>
requires std::is_floating_point_v<T>
struct TOptionValue<T> {
  static constexpr TOptionTypeKind Kind = TOptionTypeKind::Float;
  static String TypeName() { return u"Double"; }
  static T Convert(StringView text) { return static_cast<T>(ParseFloat(text)); }
};

template <>
struct TOptionValue<String> {
  static constexpr TOptionTypeKind Kind = TOptionTypeKind::String;
  static String TypeName() { return u"string"; }
  static String Convert(StringView text) { return String(text); }
};

template <NamedEnum E>
struct TOptionValue<E> {
  static constexpr TOptionTypeKind Kind = TOptionTypeKind::Enumeration;
  static String TypeName() { return String(TOptionEnumNames<E>::TypeName); }
  static E Convert(StringView text) { return static_cast<E>(ParseEnum(text, TOptionEnumNames<E>::Names())); }
};

template <NamedEnum E>
struct TOptionValue<std::set<E>> {
  static constexpr TOptionTypeKind Kind = TOptionTypeKind::Set;
  static String TypeName() { return u"set of " + String(TOptionEnumNames<E>::TypeName); }
  static std::set<E> Convert(StringView text) {
    std::set<E> result;
    for (size_t index : ParseSet(text, TOptionEnumNames<E>::Names())) result.insert(static_cast<E>(index));
    return result;
  }
};

}  // namespace cmdline

// The flags and names shared by every option, whatever its value type.
class TOptionDefinitionBase : public IOptionDefinition, public IOptionDefInvoke {
 public:
  const String& LongName() const override { return FLongName; }
  const String& ShortName() const override { return FShortName; }
  bool HasValue() const override { return FHasValue; }
  void SetHasValue(bool value) override;
  const String& HelpText() const override { return FHelpText; }
  void SetHelpText(const String& value) override { FHelpText = value; }
  bool Required() const override { return FRequired; }
  void SetRequired(bool value) override { FRequired = value; }
  bool ValueRequired() const override { return FValueRequired; }
  void SetValueRequired(bool value) override { FValueRequired = value; }
  bool AllowMultiple() const override { return FAllowMultiple; }
  void SetAllowMultiple(bool value) override { FAllowMultiple = value; }
  bool IsOptionFile() const override { return FIsOptionFile; }
  void SetIsOptionFile(bool value) override { FIsOptionFile = value; }
  bool Hidden() const override { return FHidden; }
  void SetHidden(bool value) override { FHidden = value; }
  bool IsUnnamed() const override { return FLongName.empty(); }

  void Invoke(const String& value) override;
  bool WasFound() const override { return FWasFound; }

 protected:
  TOptionDefinitionBase(const String& longName, const String& shortName, const String& helpText);
  // Calls the action, if any, with the default (empty value) or the converted value.
  virtual void InvokeAction(const String& value) = 0;
  virtual void InitDefault() = 0;

 private:
  String FLongName;
  String FShortName;
  String FHelpText;
  bool FHasValue = true;
  bool FRequired = false;
  bool FValueRequired = false;
  bool FIsOptionFile = false;
  bool FAllowMultiple = false;
  bool FWasFound = false;
  bool FHidden = false;
};

// An option whose action receives a value of type T.
template <class T>
class TOptionDefinition final : public TOptionDefinitionBase {
 public:
  using TProc = std::function<void(const T&)>;

  TOptionDefinition(const String& longName, const String& shortName, TProc action)
      : TOptionDefinition(longName, shortName, String(), std::move(action)) {}
  TOptionDefinition(const String& longName, const String& shortName, const String& helpText, TProc action)
      : TOptionDefinitionBase(longName, shortName, helpText), FProc(std::move(action)) {
    if constexpr (cmdline::TOptionValue<T>::Kind == TOptionTypeKind::Other) cmdline::RaiseUnsupportedOptionType();
    TOptionDefinition::InitDefault();
  }

  TOptionTypeInfo GetTypeInfo() const override {
    return {cmdline::TOptionValue<T>::Kind, cmdline::TOptionValue<T>::TypeName()};
  }

 protected:
  void InvokeAction(const String& value) override {
    if (!FProc) return;
    if (value.empty())
      FProc(FDefault);
    else
      FProc(cmdline::TOptionValue<T>::Convert(value));
  }

  void InitDefault() override {
    if constexpr (std::is_same_v<T, bool>)
      FDefault = !HasValue();
    else if constexpr (std::is_default_constructible_v<T>)
      FDefault = T{};
  }

 private:
  TProc FProc;
  T FDefault{};
};

}  // namespace ql
