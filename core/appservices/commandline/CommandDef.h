// The command definition behind ICommandDefinition: names, texts, options and examples.
#pragma once

#include <map>

#include "core/appservices/commandline/Options.h"

namespace ql {

// One declared command. Not thread-safe; commands are declared and used from one thread.
class TCommandDefImpl final : public ICommandDefinition {
 public:
  TCommandDefImpl(const String& name, const String& alias, const String& usage, const String& description,
                  const String& helpText, bool visible, bool isDefault);

  // This is the live list: an option pushed straight into it would be enumerated but not found by
  // TryGetOption, so add options through AddOption.
  TOptionList& GetRegisteredOptions() override { return FRegisteredOptions; }
  TOptionList& GetUnNamedOptions() override { return FUnnamedOptions; }
  // Appends without clearing, so the caller's earlier entries stay in front.
  void GetAllRegisteredOptions(TOptionList& list) override;
  const String& GetName() const override { return FName; }
  const String& GetAlias() const override { return FAlias; }
  const String& GetDescription() const override { return FDescription; }
  const String& GetHelpText() const override { return FHelpText; }
  const String& GetUsage() const override { return FUsage; }
  bool GetVisible() const override { return FVisible; }
  bool GetIsDefault() const override { return FIsDefault; }
  std::vector<String>& GetExamples() override { return FExamples; }
  void AddOption(const std::shared_ptr<IOptionDefinition>& option) override;
  bool TryGetOption(StringView name, std::shared_ptr<IOptionDefinition>& option) override;
  bool HasOption(StringView name) override;
  void Clear() override;
  void EmumerateCommandOptions(const TOptionTextProc& proc) override;
  void EmumerateCommandOptions(const TOptionProc& proc) override;

 private:
  // Returns a new list, so a callback that adds options during an enumeration does not disturb the
  // running loop.
  TOptionList SortedOptions() const;

  String FName;
  String FAlias;
  String FDescription;
  String FHelpText;
  String FUsage;
  bool FVisible;
  // True for the registry's default command and false for those made by RegisterCommand; the usage
  // text leaves out the usage line and description when it is set.
  bool FIsDefault;
  // An option with both names has two entries sharing one object. Long and short names compete for
  // the same keys.
  std::map<String, std::shared_ptr<IOptionDefinition>> FOptionsLookup;  // lower-cased names
  TOptionList FUnnamedOptions;
  TOptionList FRegisteredOptions;
  std::vector<String> FExamples;
};

}  // namespace ql
