// The command-line builder: a tool's arguments as an ordered list of names and values, joined
// with their separators and quoted by a per-argument mode, with a second form for the build log
// in which passwords are masked. Double-quoted values escape embedded quotes by the split rule of
// core/process/Spawn.h, so that an expanded value can never change argument boundaries.
#pragma once

#include <vector>

#include "core/reflection/ActionCtx.h"
#include "core/reflection/InterfacedDispatchWrapper.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

// Thread-safety: none; one thread builds a command line.
class TArgument final : public TQLInterfacedDispatchWrapper, public IArgument {
 public:
  TArgument() = default;
  TArgument(const String& name, const String& value, TQuoted quoted, const String& nameSep, const String& sep,
            bool password);

  String GetSep() const override { return FSep; }
  void SetSep(const String& value) override { FSep = value; }
  String GetNameSep() const override { return FNameSep; }
  void SetNameSep(const String& value) override { FNameSep = value; }
  String GetValue() const override { return FValue; }
  void SetValue(const String& value) override { FValue = value; }
  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  TQuoted GetQuoted() const override { return FQuoted; }
  void SetQuoted(TQuoted value) override { FQuoted = value; }
  String GetAsString() const override { return Render(false); }
  String GetAsLogString() const override { return Render(true); }
  bool GetQuoteName() const override { return FQuoteName; }
  void SetQuoteName(bool value) override { FQuoteName = value; }
  bool IsPassword() const { return FPassword; }

 private:
  String Render(bool masked) const;

  String FName;
  String FValue;
  String FNameSep = u" ";
  String FSep = u" ";
  TQuoted FQuoted = TQuoted::qtAutoDouble;
  bool FQuoteName = false;
  bool FPassword = false;
};

// Scripts reach AddArgument, AddPasswordArgument, RemoveArgument, RemoveArgument2 (also as
// RemoveArgumentByName), GetArgument and GetArgumentByName by name; a quoting mode is one of the
// qt constants InitCmdLineScriptProcs registers.
class TCommandLine final : public TObject, public TQLInterfacedDispatchWrapper, public ICommandLineBuilder {
  QL_CLASS(TCommandLine)

 public:
  String GetDefValueSep() const override { return FDefValueSep; }
  void SetDefValueSep(const String& value) override { FDefValueSep = value; }
  String GetDefArgSep() const override { return FDefArgSep; }
  void SetDefArgSep(const String& avalue) override { FDefArgSep = avalue; }
  String GetAsString() const override { return Join(false); }
  String GetAsLogString() const override { return Join(true); }
  IArgumentPtr AddArgument(const String& name, const String& value, TQuoted quoted) override;
  IArgumentPtr AddPasswordArgument(const String& name, const String& value, TQuoted quoted) override;
  void RemoveArgument(const IArgumentPtr& arg) override;
  void RemoveArgument2(const String& argname) override;
  int GetCount() const override { return static_cast<int>(FArguments.size()); }
  IArgumentPtr GetArgument(int index) const override;
  IArgumentPtr GetArgumentByName(const String& name) const override;
  IArgumentPtr AddArgumentBefore(const IArgumentPtr& arg, const String& name, const String& value,
                                 TQuoted quoted) override;
  IArgumentPtr AddArgumentBefore(const String& argname, const String& name, const String& value,
                                 TQuoted quoted) override;
  IArgumentPtr AddArgumentAfter(const IArgumentPtr& arg, const String& name, const String& value,
                                TQuoted quoted) override;
  IArgumentPtr AddArgumentAfter(const String& argname, const String& name, const String& value,
                                TQuoted quoted) override;
  bool InsertArgumentBefore(const IArgumentPtr& newarg, const IArgumentPtr& beforeArg) override;
  bool InsertArgumentBefore(const IArgumentPtr& newarg, const String& beforeArgName) override;
  bool InsertArgumentAfter(const IArgumentPtr& newarg, const IArgumentPtr& afterArg) override;
  bool InsertArgumentAfter(const IArgumentPtr& newarg, const String& afterArgName) override;
  void Clear() override { FArguments.clear(); }

  static std::shared_ptr<TCommandLine> Create() { return std::make_shared<TCommandLine>(); }

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  IArgumentPtr NewArgument(const String& name, const String& value, TQuoted quoted, bool password) const;
  int IndexOf(const IArgumentPtr& arg) const;
  int IndexOfName(const String& name) const;
  bool InsertAt(int index, const IArgumentPtr& arg);
  String Join(bool masked) const;

  std::vector<IArgumentPtr> FArguments;
  String FDefValueSep = u" ";
  String FDefArgSep = u" ";
};

// A text quoted by a mode, after one pair of enclosing quotes is removed.
String QuoteByMode(StringView text, TQuoted mode);

// The argument and builder classes with the class-id table of the automation layer.
void RegisterCommandLineClasses();

// Registers the builder's script methods and the quoting constants qtNone ... qtAutoDouble (0 to
// 4) with the scripting service.
void InitCmdLineScriptProcs();

}  // namespace ql
