// Command definitions: option lookup by long or short name, and option enumeration.
#include "core/appservices/commandline/CommandDef.h"

#include <algorithm>

#include "core/appservices/commandline/Utils.h"

namespace ql {

// Stores one command's options in two lists, unnamed and named, plus a lookup by lower-cased name
// that serves TryGetOption and HasOption. AddOption fills these together and Clear empties them
// together. Both enumerations walk a sorted copy and leave the lists in registration order.
TCommandDefImpl::TCommandDefImpl(const String& name, const String& alias, const String& usage,
                                 const String& description, const String& helpText, bool visible, bool isDefault)
    : FName(name),
      FAlias(alias),
      FDescription(description),
      FHelpText(helpText),
      FUsage(usage),
      FVisible(visible),
      FIsDefault(isDefault) {}

void TCommandDefImpl::GetAllRegisteredOptions(TOptionList& list) {
  list.insert(list.end(), FUnnamedOptions.begin(), FUnnamedOptions.end());
  list.insert(list.end(), FRegisteredOptions.begin(), FRegisteredOptions.end());
}

void TCommandDefImpl::AddOption(const std::shared_ptr<IOptionDefinition>& option) {
  if (option->IsUnnamed()) {
    // An unnamed option has no name to look up, so it is reachable only through the list, by
    // position.
    FUnnamedOptions.push_back(option);
    return;
  }
  FRegisteredOptions.push_back(option);
  // Assignment replaces an earlier entry; duplicates are refused beforehand by
  // TCommandDefinition::CheckNewOption, not here.
  FOptionsLookup[cmdline::LowerCase(option->LongName())] = option;
  if (!option->ShortName().empty()) FOptionsLookup[cmdline::LowerCase(option->ShortName())] = option;
}

bool TCommandDefImpl::TryGetOption(StringView name, std::shared_ptr<IOptionDefinition>& option) {
  auto found = FOptionsLookup.find(cmdline::LowerCase(name));
  // On a miss the caller's option pointer stays as it was.
  if (found == FOptionsLookup.end()) return false;
  option = found->second;
  return true;
}

bool TCommandDefImpl::HasOption(StringView name) { return FOptionsLookup.count(cmdline::LowerCase(name)) != 0; }

void TCommandDefImpl::Clear() {
  FOptionsLookup.clear();
  FUnnamedOptions.clear();
  FRegisteredOptions.clear();
}

TOptionList TCommandDefImpl::SortedOptions() const {
  TOptionList options(FUnnamedOptions);
  options.insert(options.end(), FRegisteredOptions.begin(), FRegisteredOptions.end());
  // Unnamed options all compare equal through their empty long names, so only a stable sort keeps
  // them in positional order.
  std::stable_sort(options.begin(), options.end(),
                   [](const auto& a, const auto& b) { return cmdline::CompareText(a->LongName(), b->LongName()) < 0; });
  return options;
}

void TCommandDefImpl::EmumerateCommandOptions(const TOptionTextProc& proc) {
  for (const auto& option : SortedOptions()) proc(option->LongName(), option->ShortName(), option->HelpText());
}

void TCommandDefImpl::EmumerateCommandOptions(const TOptionProc& proc) {
  for (const auto& option : SortedOptions()) proc(option);
}

}  // namespace ql
