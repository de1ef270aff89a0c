// The name-addressed registry functions over the registry layer; every failure becomes false.
#include "core/foundation/MiniReg.h"

#include <optional>

namespace ql {

using namespace win;

namespace {

// Both parts are views into the caller's name and are valid only as long as its text.
struct Split {
  StringView key;
  StringView value;
};

// Cuts at the last backslash: "Software\Orvel\v1" gives key "Software\Orvel" and value "v1", and
// "Software\" gives an empty value name. Without a backslash there is no result.
std::optional<Split> SplitName(StringView name) {
  const size_t slash = name.rfind(u'\\');
  if (slash == StringView::npos) return std::nullopt;
  return Split{name.substr(0, slash), name.substr(slash + 1)};
}

// Turns a std::exception from the registry layer into false; otherwise the result of f passes
// through, so f can report failure either way.
template <class F>
bool Guard(F&& f) {
  try {
    return f();
  } catch (const std::exception&) {
    return false;
  }
}

bool SetData(HKEY root, StringView name, uint32_t type, std::vector<uint8_t> data) {
  const auto s = SplitName(name);
  if (!s) return false;
  return Guard([&] {
    TRegistry::SetValue(root, s->key, s->value, type, std::move(data));
    return true;
  });
}

// A name without a backslash, a missing value and a registry error all come back as an empty
// optional, so callers cannot tell them apart.
std::optional<TRegistryValue> GetData(HKEY root, StringView name) {
  const auto s = SplitName(name);
  if (!s) return std::nullopt;
  try {
    return TRegistry::GetValue(root, s->key, s->value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// (size in bytes - 1) / 2 code units of the data, rounded down.
String TextWithoutLastNul(const std::vector<uint8_t>& data) {
  // The text "ab" with its NUL is 6 bytes; 5 are passed on, which hold 2 whole units. Empty data
  // needs its own case because size() - 1 would wrap round to a huge length.
  return FromUtf16LE(data.data(), data.empty() ? 0 : data.size() - 1);
}

// Here name is the whole key path and is not split; the backslash is still required, so "Software"
// alone is refused.
bool Enumerate(HKEY root, StringView name, String& names, bool keys) {
  if (name.find(u'\\') == StringView::npos) return false;
  return Guard([&] {
    const auto list = keys ? TRegistry::GetKeyNames(root, name) : TRegistry::GetValueNames(root, name);
    // No list means failure, while an empty list is a success with empty names.
    if (!list) return false;
    String joined;
    bool first = true;
    for (const String& n : *list) {
      if (n.size() >= 1024) break;  // does not fit the name buffer: enumeration stops
      if (!first) joined += u"\r\n";
      joined += n;
      first = false;
    }
    // Assigned only at the end, so a failure leaves the caller's string as it was.
    names = joined;
    return true;
  });
}

}  // namespace

bool RegSetString(HKEY root, StringView name, StringView value) {
  return SetData(root, name, REG_SZ, RegTextData(value));
}

bool RegSetExpandString(HKEY root, StringView name, StringView value) {
  return SetData(root, name, REG_EXPAND_SZ, RegTextData(value));
}

bool RegSetMultiString(HKEY root, StringView name, StringView value) {
  String data(value);
  // "a", NUL, "b" becomes "a", NUL, "b", NUL here, and the second NUL then closes the whole list.
  data += u'\0';  // RegTextData adds the second one
  return SetData(root, name, REG_MULTI_SZ, RegTextData(data));
}

bool RegSetDWORD(HKEY root, StringView name, uint32_t value) {
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01, the order RegGetDWORD reads back.
  return SetData(root, name, REG_DWORD,
                 {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                  static_cast<uint8_t>(value >> 24)});
}

bool RegGetString(HKEY root, StringView name, String& value) {
  const auto v = GetData(root, name);
  // The type is checked before value is written, so a mismatch leaves the caller's text unchanged.
  if (!v || v->Type != REG_SZ) return false;
  value = RegDataText(v->Data);
  return true;
}

bool RegGetExpandString(HKEY root, StringView name, String& value) {
  const auto v = GetData(root, name);
  if (!v || v->Type != REG_EXPAND_SZ) return false;
  value = TextWithoutLastNul(v->Data);
  return true;
}

bool RegGetMultiString(HKEY root, StringView name, String& value) {
  const auto v = GetData(root, name);
  if (!v || v->Type != REG_MULTI_SZ) return false;
  value = TextWithoutLastNul(v->Data);
  return true;
}

bool RegGetDWORD(HKEY root, StringView name, uint32_t& value) {
  const auto v = GetData(root, name);
  // The size check protects the four index reads below.
  if (!v || v->Type != REG_DWORD || v->Data.size() != 4) return false;
  // The top byte is widened to unsigned before its shift, because 0x80 or more shifted by 24 would
  // reach the sign bit of an int.
  value = v->Data[0] | (v->Data[1] << 8) | (v->Data[2] << 16) | (static_cast<uint32_t>(v->Data[3]) << 24);
  return true;
}

bool RegValueExists(HKEY root, StringView name) { return GetData(root, name).has_value(); }

bool RegGetValueType(HKEY root, StringView name, uint32_t& valueType) {
  const auto v = GetData(root, name);
  // Written on failure too, unlike the output of the other reading functions.
  valueType = v ? v->Type : 0;
  return v.has_value();
}

bool RegKeyExists(HKEY root, StringView name) {
  const auto s = SplitName(name);
  if (!s) return false;
  return Guard([&] { return TRegistry::KeyExists(root, s->key); });
}

bool RegDelValue(HKEY root, StringView name) {
  const auto s = SplitName(name);
  if (!s) return false;
  return Guard([&] { return TRegistry::DeleteValue(root, s->key, s->value); });
}

bool RegDelKey(HKEY root, StringView name) {
  const auto s = SplitName(name);
  // A trailing backslash leaves no key name to delete, so the call fails before touching the
  // registry.
  if (!s || s->value.empty()) return false;
  return Guard([&] {
    String path(s->key);
    // For a name such as "\Name" the first part is empty, and the path becomes "Name" without a
    // leading backslash.
    if (!path.empty()) path += u'\\';
    path += s->value;
    // With false, a key that still has sub-keys is refused, so a tree has to be deleted from its
    // leaves upwards.
    return TRegistry::DeleteKey(root, path, false);
  });
}

bool RegEnumValues(HKEY root, StringView name, String& names) { return Enumerate(root, name, names, false); }

bool RegEnumKeys(HKEY root, StringView name, String& names) { return Enumerate(root, name, names, true); }

}  // namespace ql
