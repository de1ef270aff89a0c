// The script definitions of action-definition packages: one named piece of script code with its
// parameters and kind, the parameter list, and the two enumerations they use.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"
#include "platform/com/Variant.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

class TXMLDocument;
class TXMLNode;

// How a script receives a parameter: by value, or by reference so that it can hand a value back.
enum TQLEventParamType : uint8_t { ptIn, ptInOut };
QL_ENUM_INFO(TQLEventParamType, ptIn, ptInOut)

// The ordinals are stored: package files write the script type as a number. Scoped, as the
// action scripts' own TScriptType takes two of the names.
enum class TQLScriptType : uint8_t { stFunction, stProcedure, stStandalone };
QL_ENUM_INFO(TQLScriptType, stFunction, stProcedure, stStandalone)

class IQLUserActionScriptParamDef;
using IQLUserActionScriptParamDefPtr = std::shared_ptr<IQLUserActionScriptParamDef>;
class IQLUserActionScriptParamsDef;
using IQLUserActionScriptParamsDefPtr = std::shared_ptr<IQLUserActionScriptParamsDef>;
class IQLUserScriptDef;
using IQLUserScriptDefPtr = std::shared_ptr<IQLUserScriptDef>;

// One parameter ({1DD3A9FC-FEF9-40F6-9834-1E8AE43A8CAA}). Thread-safety: one thread at a time.
class IQLUserActionScriptParamDef {
 public:
  virtual ~IQLUserActionScriptParamDef() = default;
  // A new parameter with the name, direction and a copy of the value.
  virtual IQLUserActionScriptParamDefPtr Clone() const = 0;
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual Variant GetValue() const = 0;
  virtual void SetValue(const Variant& value) = 0;
  virtual TQLEventParamType GetParamType() const = 0;
  virtual void SetParamType(TQLEventParamType value) = 0;
  // Appends a "parameter" element (attributes "name" and "type") to the parent, which must be given.
  virtual void SaveToXML(TXMLDocument& document, TXMLNode parent) const = 0;
};

// The parameters in order, 0-based ({224729D1-0D63-4EB6-A3EB-65D5DE414203}).
class IQLUserActionScriptParamsDef {
 public:
  virtual ~IQLUserActionScriptParamsDef() = default;
  // A new list holding clones of every parameter, in order.
  virtual IQLUserActionScriptParamsDefPtr Clone() const = 0;
  virtual int Count() const = 0;
  // None for an index outside the list.
  virtual IQLUserActionScriptParamDefPtr GetParam(int index) const = 0;
  // The first parameter of that name without regard to case, or none.
  virtual IQLUserActionScriptParamDefPtr FindParam(const String& name) const = 0;
  // The parameter of that name, given the direction; appended when the list has none of the name.
  virtual IQLUserActionScriptParamDefPtr AddParam(const String& name, TQLEventParamType direction) = 0;
  // Whether the parameter was in the list.
  virtual bool RemoveParam(const IQLUserActionScriptParamDefPtr& param) = 0;
  virtual void RemoveParamByName(const String& name) = 0;
};

// A script of an action-definition package ({27B29D09-AD29-4F19-9EA8-48744064116E}).
class IQLUserScriptDef {
 public:
  virtual ~IQLUserScriptDef() = default;
  // A new definition with the name, code, type, validity and a clone of the parameters.
  virtual IQLUserScriptDefPtr Clone() const = 0;
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual String GetScript() const = 0;
  // Stores new code and clears the validity flag; the same code again changes nothing.
  virtual void SetScript(const String& value) = 0;
  // Appends the "script" element to the parent, or, without one, makes it the document's root.
  virtual void SaveToXML(TXMLDocument& document, TXMLNode parent) const = 0;
  // Reads a "script" element; clears the validity flag. Raises EConvertError for a "scripttype"
  // that is no integer.
  virtual void LoadFromXML(TXMLNode element) = 0;
  // The list itself, not a copy.
  virtual IQLUserActionScriptParamsDefPtr GetParams() const = 0;
  virtual TQLScriptType GetScriptType() const = 0;
  virtual void SetScriptType(TQLScriptType value) = 0;
  // Set once the code passed the syntax check; any change of the code clears it.
  virtual bool GetScriptIsValid() const = 0;
  virtual void SetScriptIsValid(bool value) = 0;
};

}  // namespace ql
