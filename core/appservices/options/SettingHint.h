// Where a console user sets an option. Messages of the actions send the user to "Tools->Options",
// a dialog a console run has none of; in such a run each one is followed by the INI file, section
// and key that the dialog would have written.
// Thread-safety: the switch is set once at start-up; the hints read the options service.
#pragma once

#include "base/Text.h"

namespace ql {

// Whether messages carry the hint: off unless the host asks (qlrun does).
void SetOptionSettingHintsShown(bool shown);
bool GetOptionSettingHintsShown();

// "set it in <INI file>, section [<section>], key <key>" for the registered option page of that
// category and name (the machine or user INI, as the page is kept); empty when no such page.
String OptionSettingHint(StringView category, StringView name, StringView key);

// The message as it is, followed by " -- " and the hint when hints are shown and the page is known.
String WithOptionSettingHint(StringView message, StringView category, StringView name, StringView key);
// The same for page class TPage (its static GetCategory and GetName).
template <class TPage>
String WithOptionSettingHint(StringView message, StringView key) {
  return WithOptionSettingHint(message, TPage::GetCategory(), TPage::GetName(), key);
}

}  // namespace ql
