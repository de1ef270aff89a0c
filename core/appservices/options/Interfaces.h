// The options store's reader and writer, the option types, and the string expander that option
// pages hand out. The store itself lives in Store.cpp; the expander is implemented above this layer
// (it needs the variables) and is plugged in at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/EnumSet.h"
#include "base/Text.h"
#include "platform/rtl/DateUtils.h"

namespace ql {

class TStringList;
enum TVariableScope : uint8_t;
using TVariableScopes = TEnumSet<TVariableScope, uint8_t>;
enum TVariableType : uint8_t;
using TVariableTypes = TEnumSet<TVariableType, uint8_t>;

// Which INI file a store reads and writes: the user's or the machine's.
enum TQLOptionType : uint8_t { ktUser = 0, ktMachine = 1 };

// Addresses one section (the current key) of the store's INI document.
class IQLOptionStore {
 public:
  virtual ~IQLOptionStore() = default;
  virtual void SetKey(const String& key, bool erase) = 0;
  virtual void PushKey(const String& key, bool erase) = 0;
  virtual void PopKey() = 0;
  virtual TQLOptionType GetOptionType() const = 0;
  virtual bool HasKey(const String& key) const = 0;
  // Writes the document back under the file mutex; raises when that fails.
  virtual void Commit() = 0;
};

class IQLOptionsReader : public virtual IQLOptionStore {
 public:
  virtual bool ReadBool(const String& name, bool defaultValue) = 0;
  virtual TDateTime ReadDate(const String& name, TDateTime defaultValue) = 0;
  virtual TDateTime ReadDateTime(const String& name, TDateTime defaultValue) = 0;
  virtual double ReadFloat(const String& name, double defaultValue) = 0;
  virtual int32_t ReadInteger(const String& name, int32_t defaultValue) = 0;
  virtual String ReadString(const String& name, const String& defaultValue) = 0;
  virtual TDateTime ReadTime(const String& name, TDateTime defaultValue) = 0;
  virtual void ReadCurrentSectionNames(TStringList* names) = 0;
  virtual void GetSectionNames(TStringList* names) = 0;
  virtual bool ValueExists(const String& name) = 0;
};

class IQLOptionsWriter : public virtual IQLOptionStore {
 public:
  virtual void WriteBool(const String& name, bool value) = 0;
  virtual void WriteDate(const String& name, TDateTime value) = 0;
  virtual void WriteDateTime(const String& name, TDateTime value) = 0;
  virtual void WriteFloat(const String& name, double value) = 0;
  virtual void WriteInteger(const String& name, int32_t value) = 0;
  virtual void WriteString(const String& name, const String& value) = 0;
  virtual void WriteTime(const String& name, TDateTime value) = 0;
  virtual String GetFilename() const = 0;
};

using IQLOptionsReaderPtr = std::shared_ptr<IQLOptionsReader>;
using IQLOptionsWriterPtr = std::shared_ptr<IQLOptionsWriter>;

// A store on the INI file of that type; the INI is loaded once per process on first use.
IQLOptionsReaderPtr NewOptionsReader(TQLOptionType optionType);
IQLOptionsWriterPtr NewOptionsWriter(TQLOptionType optionType);

// Drops the process's in-memory INI documents without writing them, as at process end; the next
// store loads the files afresh (tests that point QL_USER_DIR/QL_MACHINE_DIR elsewhere need this).
void ReleaseOptionDocuments();

// Expands variable references in texts typed into option pages, against the global environment and
// system namespaces.
class IStringExpand {
 public:
  virtual ~IStringExpand() = default;
  virtual String ExpandString(const String& text, bool raiseExceptions) = 0;
  virtual String ExpandStringWithDefaultValues(const String& text, bool raiseExceptions) = 0;
  virtual void GetVariablesList(TStringList* list, bool updatableOnly, TVariableScopes updatableScopes,
                                bool typeInformation, TVariableTypes typeFilter) = 0;
  virtual void GetVariablesNameDefaultValuePairs(TStringList* list) = 0;
};
using IStringExpandPtr = std::shared_ptr<IStringExpand>;

// The maker of the option-string expander, set once at start-up by the layer that implements it.
using TStringExpandFactory = std::function<IStringExpandPtr()>;
void SetStringExpandFactory(TStringExpandFactory factory);
// A new expander; raises ql::Exception when none was set.
IStringExpandPtr NewStringExpand();

}  // namespace ql
