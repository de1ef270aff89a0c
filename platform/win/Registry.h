// The registry: keys and typed values per hive, kept as one text file per hive in the registry
// export format ("Windows Registry Editor Version 5.00", [key] sections, "name"=value lines).
// HKEY_CURRENT_USER lives in the user folder, HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT in the
// machine folder (the shell folders CSIDL_APPDATA and CSIDL_COMMON_APPDATA). Key names match without case; value data
// is kept as the raw bytes the registry types define (texts in UTF-16LE with their NULs).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql::win {

enum HKEY : uint32_t {
  HKEY_CLASSES_ROOT = 0x80000000u,
  HKEY_CURRENT_USER = 0x80000001u,
  HKEY_LOCAL_MACHINE = 0x80000002u,
};

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;
constexpr uint32_t REG_QWORD = 11;

// A malformed hive file ("<file>(<line>): <what>"), an unknown root, an invalid key path, or a
// hive file that cannot be read or written.
QL_DECLARE_EXCEPTION(ERegistryError, Exception);

struct TRegistryValue {
  String Name;  // empty: the key's default value ("@")
  uint32_t Type = REG_NONE;
  std::vector<uint8_t> Data;
};

// One key of a hive, with its values (in the order they were made) and its sub-keys (in name
// order, case ignored).
class TRegistryKey {
 public:
  explicit TRegistryKey(String name) : name_(std::move(name)) {}
  const String& Name() const { return name_; }

  const std::vector<TRegistryValue>& Values() const { return values_; }
  const TRegistryValue* FindValue(StringView name) const;
  // Replaces the value of that name (case ignored) or appends a new one.
  void SetValue(TRegistryValue value);
  bool DeleteValue(StringView name);

  const std::vector<std::unique_ptr<TRegistryKey>>& SubKeys() const { return subKeys_; }
  TRegistryKey* FindSubKey(StringView name) const;
  TRegistryKey& AddSubKey(StringView name);  // the existing one when present
  bool DeleteSubKey(StringView name);        // with everything below it

 private:
  String name_;
  std::vector<TRegistryValue> values_;
  std::vector<std::unique_ptr<TRegistryKey>> subKeys_;
};

// A whole hive in memory, and its text form. Not thread-safe; TRegistry serialises file access.
class TRegistryHive {
 public:
  explicit TRegistryHive(HKEY root);
  HKEY Root() const { return root_; }
  TRegistryKey& RootKey() { return rootKey_; }

  // A key by its path ("Software\Maker\App"; an empty path is the root key); null when absent.
  TRegistryKey* Find(StringView keyPath);
  TRegistryKey& Create(StringView keyPath);

  // Parses the export format (UTF-8, or UTF-16LE with its byte-order mark). Raises ERegistryError
  // "<sourceName>(<line>): <what>" for a malformed text. Empty input is an empty hive.
  void Parse(const std::vector<uint8_t>& bytes, StringView sourceName);
  // The export format in UTF-8, LF line ends.
  std::string Serialize() const;

 private:
  HKEY root_;
  TRegistryKey rootKey_;
};

// "HKEY_CURRENT_USER" and so on; empty for an unknown root.
String RootKeyName(HKEY root);
// The hive file of a root ("<folder>/HKEY_CURRENT_USER.reg"); ERegistryError for an unknown root.
String HiveFileName(HKEY root);
// Splits a key path at backslashes; ERegistryError for an empty part or a part over 255 characters.
// A single trailing backslash is allowed.
std::vector<String> SplitKeyPath(StringView keyPath);

// The registry over the hive files. Every call reads the hive file afresh; every change is a
// read-modify-write under the hive's file lock, written to a temporary file in the same folder and
// renamed over the hive, so concurrent processes never lose each other's updates and readers
// never see half a file. Thread-safe and process-safe. Failures raise ERegistryError.
class TRegistry {
 public:
  TRegistry() = delete;

  static bool KeyExists(HKEY root, StringView keyPath);
  static void CreateKey(HKEY root, StringView keyPath);
  // False when the key is absent. A key with sub-keys is deleted only when recursive.
  static bool DeleteKey(HKEY root, StringView keyPath, bool recursive = false);

  // Absent key or value: nullopt.
  static std::optional<TRegistryValue> GetValue(HKEY root, StringView keyPath, StringView name);
  // Creates the key when needed.
  static void SetValue(HKEY root, StringView keyPath, StringView name, uint32_t type, std::vector<uint8_t> data);
  // False when the key or the value is absent.
  static bool DeleteValue(HKEY root, StringView keyPath, StringView name);

  // Names of the key's values / sub-keys; nullopt when the key is absent.
  static std::optional<std::vector<String>> GetValueNames(HKEY root, StringView keyPath);
  static std::optional<std::vector<String>> GetKeyNames(HKEY root, StringView keyPath);

  // Typed forms. The getters answer nullopt when absent or of another type.
  static void SetString(HKEY root, StringView keyPath, StringView name, StringView value);
  static void SetExpandString(HKEY root, StringView keyPath, StringView name, StringView value);
  static void SetMultiString(HKEY root, StringView keyPath, StringView name, const std::vector<String>& entries);
  static void SetDWORD(HKEY root, StringView keyPath, StringView name, uint32_t value);
  static void SetQWORD(HKEY root, StringView keyPath, StringView name, uint64_t value);
  static void SetBinary(HKEY root, StringView keyPath, StringView name, std::vector<uint8_t> value);
  static std::optional<String> GetString(HKEY root, StringView keyPath, StringView name);  // REG_SZ or REG_EXPAND_SZ
  static std::optional<std::vector<String>> GetMultiString(HKEY root, StringView keyPath, StringView name);
  static std::optional<uint32_t> GetDWORD(HKEY root, StringView keyPath, StringView name);
  static std::optional<uint64_t> GetQWORD(HKEY root, StringView keyPath, StringView name);
  static std::optional<std::vector<uint8_t>> GetBinary(HKEY root, StringView keyPath, StringView name);

  // Reads the hive, or applies a change under the lock; the change answers whether it modified
  // anything (nothing is written otherwise). For several changes in one step.
  static void Read(HKEY root, const std::function<void(TRegistryHive&)>& reader);
  static bool Update(HKEY root, const std::function<bool(TRegistryHive&)>& change);
};

// Registry data helpers: a text as UTF-16LE with one NUL, entries as a NUL-separated list closed
// by a second NUL, and back (a text stops at its first NUL).
std::vector<uint8_t> RegTextData(StringView text);
std::vector<uint8_t> RegMultiTextData(const std::vector<String>& entries);
String RegDataText(const std::vector<uint8_t>& data);
std::vector<String> RegDataMultiText(const std::vector<uint8_t>& data);

}  // namespace ql::win
