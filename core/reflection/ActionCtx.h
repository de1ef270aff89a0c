// The custom-action context classes: the automation objects through which custom actions, option
// pages and property sets exchange data with user code, their interfaces, and the creators that
// make them by class id.
#pragma once

#include <functional>
#include <memory>

#include "base/Text.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"
#include "platform/rtl/Guid.h"

namespace ql {

// Class ids of the context classes.
extern const TGUID CLASS_StringsImpl;
extern const TGUID CLASS_PropertyImpl;
extern const TGUID CLASS_PropertyStoreImpl;
extern const TGUID CLASS_CustomActionExecuteContext;
extern const TGUID CLASS_CustomActionValidateContext;
extern const TGUID CLASS_Argument;
extern const TGUID CLASS_CommandLineBuilder;
extern const TGUID CLASS_VariablesList;
extern const TGUID CLASS_IteratorItemsImpl;
extern const TGUID CLASS_CustomActionDesignTimeContext;
extern const TGUID CLASS_CustomActionMailboxContext;
extern const TGUID CLASS_CustomActionMailbox;
extern const TGUID CLASS_EnvironmentBlock;
extern const TGUID CLASS_FileReaderImpl;

// Interface ids of the default interfaces.
extern const TGUID IID_IStringsObject;
extern const TGUID IID_IProperty;
extern const TGUID IID_IPropertyStore;
extern const TGUID IID_IPropertyStoreBuilder;
extern const TGUID IID_ICustomActionExecuteContext;
extern const TGUID IID_ICustomActionValidateContext;
extern const TGUID IID_IArgument;
extern const TGUID IID_ICommandLineBuilder;
extern const TGUID IID_IVariablesList;
extern const TGUID IID_ICustomActionDesignTimeContext;
extern const TGUID IID_ICustomActionMailboxContext;
extern const TGUID IID_ICustomActionMailbox;
extern const TGUID IID_ICustomEnvironmentBlock;
extern const TGUID IID_IFileReader;

// A list of texts handed to user code. Comparisons ignore ASCII case.
class IStringsObject {
 public:
  virtual ~IStringsObject() = default;
  virtual int Count() const = 0;
  virtual String Get(int index) const = 0;  // EListError out of range
  virtual void Put(int index, const String& value) = 0;
  virtual int Add(const String& value) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual int IndexOf(const String& value) const = 0;  // -1 when absent
  virtual String Get_Text() const = 0;
  virtual void Set_Text(const String& value) = 0;
  virtual String Get_CommaText() const = 0;
  virtual void Set_CommaText(const String& value) = 0;
};

// Type codes of store properties.
enum TPropertyStoreType : int {
  pstString = 0,
  pstStrings = 1,
  pstInteger = 2,
  pstBoolean = 3,
  pstDateTime = 4,
  pstDouble = 5,
};

// One typed, named value of a property store. Setting a value converts it to the property's type
// (EVariantTypeCastError when it does not convert); an empty text gives the type's zero.
class IProperty {
 public:
  virtual ~IProperty() = default;
  virtual String Get_Name() const = 0;
  virtual int Get_PropType() const = 0;
  virtual Variant Get_Value() const = 0;
  virtual void Set_Value(const Variant& value) = 0;
  virtual String Get_AsString() const = 0;
  virtual void Set_AsString(const String& value) = 0;
  virtual int32_t Get_AsInteger() const = 0;
  virtual void Set_AsInteger(int32_t value) = 0;
  virtual bool Get_AsBoolean() const = 0;
  virtual void Set_AsBoolean(bool value) = 0;
  // Date-time properties travel as their day count.
  virtual double Get_AsFloat() const = 0;
  virtual void Set_AsFloat(double value) = 0;
  // What a definition says of the property once it is added: design-time facts the store keeps.
  virtual bool Get_Hidden() const = 0;
  virtual void Set_Hidden(bool value) = 0;
  virtual bool Get_ReadOnly() const = 0;
  virtual void Set_ReadOnly(bool value) = 0;
  virtual String Get_Category() const = 0;
  virtual void Set_Category(const String& value) = 0;
  virtual String Get_Description() const = 0;
  virtual void Set_Description(const String& value) = 0;
  virtual String Get_Alias() const = 0;
  virtual void Set_Alias(const String& value) = 0;
  virtual uint8_t Get_StringSubType() const = 0;
  virtual void Set_StringSubType(uint8_t value) = 0;
  virtual String Get_FileFilter() const = 0;
  virtual void Set_FileFilter(const String& value) = 0;
  virtual bool Get_Encrypted() const = 0;
  virtual void Set_Encrypted(bool value) = 0;
};
using IPropertyPtr = std::shared_ptr<IProperty>;

// Properties in the order they were added; names ignore ASCII case.
class IPropertyStore {
 public:
  virtual ~IPropertyStore() = default;
  virtual int Count() const = 0;
  virtual IPropertyPtr Get_Item(int index) const = 0;               // EListError out of range
  virtual IPropertyPtr FindProperty(const String& name) const = 0;  // nullptr when absent
  virtual int IndexOf(const String& name) const = 0;                // -1 when absent
  // By name; an absent name raises EListError "Property not found : <name>".
  virtual Variant GetValue(const String& name) const = 0;
  virtual void SetValue(const String& name, const Variant& value) = 0;
  virtual String ValueAsText(const String& name) const = 0;
  virtual bool ValueAsBoolean(const String& name) const = 0;
};
using IPropertyStorePtr = std::shared_ptr<IPropertyStore>;

// How a store is filled.
class IPropertyStoreBuilder {
 public:
  virtual ~IPropertyStoreBuilder() = default;
  virtual void Clear() = 0;
  virtual IPropertyPtr AddProperty(const String& name, int propType, const Variant& initialValue) = 0;
};

// What every context carries for the user code of one hook: the action info, the action's store
// and the project's property sets, project objects and file sets (as script objects).
// Thread-safety: one hook at a time.
class ICustomActionContextBuilder {
 public:
  virtual ~ICustomActionContextBuilder() = default;
  // Five nils release what an earlier call gave.
  virtual void Initialise(const std::shared_ptr<IDispatch>& actionInfo, const IPropertyStorePtr& store,
                          const std::shared_ptr<IDispatch>& propertySets,
                          const std::shared_ptr<IDispatch>& projectObjects,
                          const std::shared_ptr<IDispatch>& fileSets) = 0;
};

class ICustomActionContext {
 public:
  virtual ~ICustomActionContext() = default;
  virtual std::shared_ptr<IDispatch> ActionInfo() const = 0;
  virtual IPropertyStorePtr PropertyStore() const = 0;
  virtual std::shared_ptr<IDispatch> PropertySets() const = 0;
  virtual std::shared_ptr<IDispatch> ProjectObjects() const = 0;
  virtual std::shared_ptr<IDispatch> FileSets() const = 0;
};

class ICustomActionExecuteContext : public virtual ICustomActionContext {};

// Collects the validation errors of one validation: lines "title=message".
class ICustomActionValidateContext : public virtual ICustomActionContext {
 public:
  virtual void AddError(const String& title, const String& message) = 0;
  virtual int ErrorCount() const = 0;
  virtual String ErrorTitle(int index) const = 0;    // EListError out of range
  virtual String ErrorMessage(int index) const = 0;  // EListError out of range
};

// The strings object's one addition: its lines from a file.
class IStringsObjectEx {
 public:
  virtual ~IStringsObjectEx() = default;
  // Raises the file seam's errors for a file that cannot be read.
  virtual void LoadFromFile(const String& fileName) = 0;
};

// How an argument's value (or a name written alone) is quoted on a command line. Scoped: the
// file-set quoting of the variables layer uses the same identifiers.
enum class TQuoted : int { qtNone = 0, qtSingle = 1, qtDouble = 2, qtAutoSingle = 3, qtAutoDouble = 4 };

// One argument of a command line: a name and an optional value. Implemented in the engine
// (core/process/CommandLine.Builder.h).
class IArgument {
 public:
  virtual ~IArgument() = default;
  virtual String GetSep() const = 0;
  virtual void SetSep(const String& value) = 0;
  virtual String GetNameSep() const = 0;
  virtual void SetNameSep(const String& value) = 0;
  virtual String GetValue() const = 0;
  virtual void SetValue(const String& value) = 0;
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual TQuoted GetQuoted() const = 0;
  virtual void SetQuoted(TQuoted value) = 0;
  // The argument as it goes on the command line.
  virtual String GetAsString() const = 0;
  // The same with a password masked as "****".
  virtual String GetAsLogString() const = 0;
  virtual bool GetQuoteName() const = 0;
  virtual void SetQuoteName(bool value) = 0;
};
using IArgumentPtr = std::shared_ptr<IArgument>;

// An ordered list of arguments joined into a command line, with a second form for the log.
class ICommandLineBuilder {
 public:
  virtual ~ICommandLineBuilder() = default;
  virtual String GetDefValueSep() const = 0;
  virtual void SetDefValueSep(const String& value) = 0;
  virtual String GetDefArgSep() const = 0;
  virtual void SetDefArgSep(const String& avalue) = 0;
  virtual String GetAsString() const = 0;
  virtual String GetAsLogString() const = 0;
  virtual IArgumentPtr AddArgument(const String& name, const String& value, TQuoted quoted) = 0;
  virtual IArgumentPtr AddPasswordArgument(const String& name, const String& value, TQuoted quoted) = 0;
  virtual void RemoveArgument(const IArgumentPtr& arg) = 0;
  virtual void RemoveArgument2(const String& argname) = 0;
  virtual int GetCount() const = 0;
  virtual IArgumentPtr GetArgument(int index) const = 0;                 // nullptr out of range
  virtual IArgumentPtr GetArgumentByName(const String& name) const = 0;  // case counts
  // nullptr, and nothing inserted, when the anchor is not in the list.
  virtual IArgumentPtr AddArgumentBefore(const IArgumentPtr& arg, const String& name, const String& value,
                                         TQuoted quoted) = 0;
  virtual IArgumentPtr AddArgumentBefore(const String& argname, const String& name, const String& value,
                                         TQuoted quoted) = 0;
  virtual IArgumentPtr AddArgumentAfter(const IArgumentPtr& arg, const String& name, const String& value,
                                        TQuoted quoted) = 0;
  virtual IArgumentPtr AddArgumentAfter(const String& argname, const String& name, const String& value,
                                        TQuoted quoted) = 0;
  virtual bool InsertArgumentBefore(const IArgumentPtr& newarg, const IArgumentPtr& beforeArg) = 0;
  virtual bool InsertArgumentBefore(const IArgumentPtr& newarg, const String& beforeArgName) = 0;
  virtual bool InsertArgumentAfter(const IArgumentPtr& newarg, const IArgumentPtr& afterArg) = 0;
  virtual bool InsertArgumentAfter(const IArgumentPtr& newarg, const String& afterArgName) = 0;
  virtual void Clear() = 0;
};
using ICommandLineBuilderPtr = std::shared_ptr<ICommandLineBuilder>;
// Variable names an action's code names (compulsory variables, renames).
class IVariablesList {
 public:
  virtual ~IVariablesList() = default;
  virtual int Count() const = 0;
  virtual String Item(int index) const = 0;  // EListError out of range
};
class IVariablesListBuilder {
 public:
  virtual ~IVariablesListBuilder() = default;
  // A name already in the list (ASCII case ignored) is not added again.
  virtual void Add(const String& name) = 0;
};
class ICustomActionDesignTimeContext : public virtual ICustomActionContext {};
class ICustomActionMailboxContext : public virtual ICustomActionContext {};
class ICustomActionMailbox {
 public:
  virtual ~ICustomActionMailbox() = default;
};
// The environment of a program an action starts: a copy of the process's, changed by the code.
// Names compare as the process environment does (with case).
class ICustomEnvironmentBlock {
 public:
  virtual ~ICustomEnvironmentBlock() = default;
  virtual String GetVariable(const String& name) const = 0;  // empty when unset
  virtual void SetVariable(const String& name, const String& value) = 0;
  virtual void DeleteVariable(const String& name) = 0;
  virtual int Count() const = 0;
};
class ICustomEnvironmentBlockPrivate {
 public:
  virtual ~ICustomEnvironmentBlockPrivate() = default;
  virtual bool GetChanged() const = 0;
  // Lines "name=value", in name order.
  virtual String GetVariablesText() const = 0;
};
// Reads a text file line by line for user code.
class IFileReader {
 public:
  virtual ~IFileReader() = default;
  // Raises the file seam's errors for a file that cannot be read.
  virtual void Open(const String& fileName) = 0;
  virtual bool EndOfFile() const = 0;
  // The next line without its break; empty at the end.
  virtual String ReadLine() = 0;
  virtual void Close() = 0;
};

// Makes the object of a class id. Every context class is registered at load; a later module may
// replace a factory. Thread-safety: safe from any thread.
using TComObjectFactory = std::function<std::shared_ptr<IDispatch>()>;
void RegisterComClass(const TGUID& classId, TComObjectFactory factory);
// EOleSysError REGDB_E_CLASSNOTREG for an unknown class id.
std::shared_ptr<IDispatch> CreateComObject(const TGUID& classId);

namespace actionctx_detail {
// The object of the class id seen as interface I; EOleSysError E_NOINTERFACE when it is not one.
template <class I>
std::shared_ptr<I> CreateAs(const TGUID& classId) {
  std::shared_ptr<IDispatch> object = CreateComObject(classId);
  std::shared_ptr<I> view = std::dynamic_pointer_cast<I>(object);
  if (!view) OleCheck(E_NOINTERFACE);
  return view;
}
}  // namespace actionctx_detail

#define QL_COM_CREATOR(Creator, ClassId, Interface)                                                       \
  class Creator {                                                                                         \
   public:                                                                                                \
    static std::shared_ptr<Interface> Create() { return actionctx_detail::CreateAs<Interface>(ClassId); } \
  };

QL_COM_CREATOR(CoStringsImpl, CLASS_StringsImpl, IStringsObject)
QL_COM_CREATOR(CoPropertyImpl, CLASS_PropertyImpl, IProperty)
QL_COM_CREATOR(CoPropertyStoreImpl, CLASS_PropertyStoreImpl, IPropertyStore)
QL_COM_CREATOR(CoCustomActionExecuteContext, CLASS_CustomActionExecuteContext, ICustomActionExecuteContext)
QL_COM_CREATOR(CoCustomActionValidateContext, CLASS_CustomActionValidateContext, ICustomActionValidateContext)
QL_COM_CREATOR(CoArgument, CLASS_Argument, IArgument)
QL_COM_CREATOR(CoCommandLineBuilder, CLASS_CommandLineBuilder, ICommandLineBuilder)
QL_COM_CREATOR(CoVariablesList, CLASS_VariablesList, IVariablesList)
QL_COM_CREATOR(CoIteratorItemsImpl, CLASS_IteratorItemsImpl, IStringsObject)
QL_COM_CREATOR(CoCustomActionDesignTimeContext, CLASS_CustomActionDesignTimeContext, ICustomActionDesignTimeContext)
QL_COM_CREATOR(CoCustomActionMailboxContext, CLASS_CustomActionMailboxContext, ICustomActionMailboxContext)
QL_COM_CREATOR(CoCustomActionMailbox, CLASS_CustomActionMailbox, ICustomActionMailbox)
QL_COM_CREATOR(CoEnvironmentBlock, CLASS_EnvironmentBlock, ICustomEnvironmentBlock)
QL_COM_CREATOR(CoFileReaderImpl, CLASS_FileReaderImpl, IFileReader)

#undef QL_COM_CREATOR

}  // namespace ql
