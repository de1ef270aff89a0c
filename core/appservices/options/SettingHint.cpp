// The INI file, section and key behind an option page's value, for messages.
#include "core/appservices/options/SettingHint.h"

#include <atomic>

#include "core/appservices/options/Def.h"
#include "core/appservices/options/Options.h"
#include "core/foundation/Utils.h"

namespace ql {

namespace {
std::atomic<bool> gOptionHintsShown{false};
}  // namespace

void SetOptionSettingHintsShown(bool shown) { gOptionHintsShown = shown; }
bool GetOptionSettingHintsShown() { return gOptionHintsShown; }

String OptionSettingHint(StringView category, StringView name, StringView key) {
  const std::shared_ptr<IOptionsService> service = OptionsService();
  if (!service) return String();
  IQLOptionsObjectPtr page;
  // A page lookup that raises gives an empty hint, so the message being built is not lost to a
  // second error.
  try {
    page = service->GetOptionsObject(String(category), String(name));
  } catch (const Exception&) {
    return String();
  }
  if (!page) return String();
  // The page's option type picks the file: ktUser means the user's INI, anything else the
  // machine's.
  const String file = page->GetOptionType() == ktUser ? GetProductUserIniFileName() : GetProductIniFileName();
  return u"set it in " + file + u", section [" + page->GetOptionKey() + u"], key " + String(key);
}

// The switch is tested first, so with hints off the options service is not touched.
String WithOptionSettingHint(StringView message, StringView category, StringView name, StringView key) {
  if (!GetOptionSettingHintsShown()) return String(message);
  const String hint = OptionSettingHint(category, name, key);
  return hint.empty() ? String(message) : String(message) + u" -- " + hint;
}

}  // namespace ql
