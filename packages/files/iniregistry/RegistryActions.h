// The registry actions: read a value into a variable, set a value, delete a value or a key, over
// the file-backed registry layer. The base opens the key with the access its action needs and
// hands it to the action's own step.
#pragma once

#include <cstdint>

#include "core/actions/Base.h"

namespace ql::filepack {

QL_ENUM(TRegValueType, rtInteger, rtString, rtDWord, rtBoolean, rtExpandString)

constexpr uint32_t kKeyRead = 0x20019;
constexpr uint32_t kKeyAllAccess = 0xF003F;
constexpr uint32_t kKeyWow64_64Key = 0x100;

// The registry as the actions see it: an opened key of one root.
struct TQLRegistry {
  uint32_t Access = kKeyRead;
  uint32_t RootKey = 0;
  String CurrentPath;

  // Opens the key (creating it when canCreate); false when it is not there. Raises the layer's
  // error for a bad path or a root it does not keep.
  bool OpenKey(const String& key, bool canCreate);
  // REG_DWORD data as an unsigned number; "Invalid data type for '<name>'" for another type.
  uint32_t ReadDWord(const String& name) const;
  void WriteDWord(const String& name, uint32_t value) const;
};

class TCustomRegAction : public TQLAction {
  QL_CLASS(TCustomRegAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 1260; }

  virtual uint32_t GetRegAccess() const;
  virtual bool InternalDoRegAction(TQLRegistry& registry, const String& valueName) = 0;
  virtual String GetExtraDescription() const { return String(); }

  int64_t GetRegRoot() const { return FRegRoot; }
  void SetRegRoot(int64_t value) { FRegRoot = static_cast<uint32_t>(value); }
  String GetRegKey() const { return FRegKey; }
  void SetRegKey(const String& value) { FRegKey = value; }
  TRegValueType GetRegValType() const { return FRegValType; }
  void SetRegValType(TRegValueType value) { FRegValType = value; }
  String GetRegValueName() const { return FRegValueName; }
  void SetRegValueName(const String& value) { FRegValueName = value; }
  bool GetRead64BitKey() const { return FRead64BitKey; }
  void SetRead64BitKey(bool value) { FRead64BitKey = value; }

 protected:
  bool Execute() override;
  virtual bool CanCreateKey() const { return false; }

  uint32_t FRegRoot = 0x80000002u;
  String FRegKey;
  TRegValueType FRegValType = rtString;
  String FRegValueName;
  bool FRead64BitKey = false;
};

class TReadRegValueAction final : public TCustomRegAction {
  QL_ACTION_CLASS(TReadRegValueAction)

 public:
  String GetQuickHelpFilename() const override { return u"Plugins\\ReadRegValue.html"; }
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool InternalDoRegAction(TQLRegistry& registry, const String& valueName) override;
  String GetExtraDescription() const override;

  TVariableName GetQLVariable() const { return FQLVariable; }
  void SetQLVariable(const TVariableName& value) { FQLVariable = value; }

 private:
  TVariableName FQLVariable;
};

class TSetRegValueAction final : public TCustomRegAction {
  QL_ACTION_CLASS(TSetRegValueAction)

 public:
  String GetQuickHelpFilename() const override { return u"Plugins\\SetRegValue.html"; }
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  uint32_t GetRegAccess() const override;
  bool InternalDoRegAction(TQLRegistry& registry, const String& valueName) override;
  String GetExtraDescription() const override;

  String GetRegValue() const { return FRegValue; }
  void SetRegValue(const String& value) { FRegValue = value; }
  bool GetAllowCreateKey() const { return FAllowCreateKey; }
  void SetAllowCreateKey(bool value) { FAllowCreateKey = value; }

 protected:
  bool CanCreateKey() const override { return FAllowCreateKey; }

 private:
  String FRegValue;
  bool FAllowCreateKey = false;
};

class TDeleteRegValueAction final : public TCustomRegAction {
  QL_ACTION_CLASS(TDeleteRegValueAction)

 public:
  String GetQuickHelpFilename() const override { return u"Plugins\\DeleteRegValue.html"; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  uint32_t GetRegAccess() const override;
  bool InternalDoRegAction(TQLRegistry& registry, const String& valueName) override;
  String GetExtraDescription() const override;

  bool GetDeleteKey() const { return FDeleteKey; }
  void SetDeleteKey(bool value) { FDeleteKey = value; }
  bool GetRecursive() const { return FRecursive; }
  void SetRecursive(bool value) { FRecursive = value; }

 private:
  bool DoDeleteKey(TQLRegistry& registry);

  bool FDeleteKey = false;
  bool FRecursive = false;
};

}  // namespace ql::filepack
