// The parameters of an include-project action: the name of a variable of the included project
// (or of a parameter of the target it runs), the value to give it and, optionally, the host
// variable that receives a value back after the run; and their ordered collection.
#pragma once

#include <memory>
#include <vector>

#include "core/interfaces/Interfaces.h"
#include "platform/rtl/Classes.h"

namespace ql {

class IProjectParameter : public virtual ISerializable {
 public:
  virtual void Assign(const std::shared_ptr<IProjectParameter>& parameter) = 0;
  virtual String GetName() const = 0;
  virtual void SetName(const String& name) = 0;
  virtual String GetValue() = 0;
  virtual void SetValue(const String& value) = 0;
  virtual String GetOutVariableName() const = 0;
  virtual void SetOutVariableName(const String& name) = 0;
};
using IProjectParameterPtr = std::shared_ptr<IProjectParameter>;

class IProjectParameterCollection : public virtual ISerializable {
 public:
  // None outside 0 .. Count()-1.
  virtual IProjectParameterPtr GetParamByIndex(int index) const = 0;
  virtual void SetParamByIndex(int index, const IProjectParameterPtr& parameter) = 0;
  virtual void Add(const IProjectParameterPtr& parameter) = 0;
  virtual void Add(const String& name, const String& value, const String& outVariableName) = 0;
  virtual void Clear() = 0;
  virtual TObject* AsObject() = 0;
  virtual int Count() const = 0;
  // Copies: the new parameters are equal to the other collection's but distinct objects.
  virtual void Assign(const std::shared_ptr<IProjectParameterCollection>& collection) = 0;
};
using IProjectParameterCollectionPtr = std::shared_ptr<IProjectParameterCollection>;

// "projectparameter". Thread-safety: none; belongs to the action that owns its collection.
class TProjectParameter : public TSerializableObject, public IProjectParameter {
  QL_CLASS(TProjectParameter)

 public:
  void Assign(const IProjectParameterPtr& parameter) override;
  String GetName() const override { return FName; }
  void SetName(const String& name) override { FName = name; }
  // A value that came only from the older lines becomes the stored value on first read.
  String GetValue() override;
  void SetValue(const String& value) override { FStrValue = value; }
  String GetOutVariableName() const override { return FOutVariableName; }
  void SetOutVariableName(const String& name) override { FOutVariableName = name; }

  String GetStrValue() const { return FStrValue; }
  // The older form of the value, one line per line of text; read from older files, never written.
  TStringList& GetValueLines() { return FValue; }

 private:
  String FName;
  String FStrValue;
  String FOutVariableName;
  TStringList FValue;
};

// "projectparametercollection"; its parameters are its children.
// Thread-safety: none; belongs to the action that owns it.
class TProjectParameterCollection : public TSerializableObject, public IProjectParameterCollection {
  QL_CLASS(TProjectParameterCollection)

 public:
  IProjectParameterPtr GetParamByIndex(int index) const override;
  void SetParamByIndex(int index, const IProjectParameterPtr& parameter) override;
  void Add(const IProjectParameterPtr& parameter) override { FParameters.push_back(parameter); }
  void Add(const String& name, const String& value, const String& outVariableName) override;
  void Clear() override { FParameters.clear(); }
  TObject* AsObject() override { return this; }
  int Count() const override { return static_cast<int>(FParameters.size()); }
  void Assign(const IProjectParameterCollectionPtr& collection) override;

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

 private:
  std::vector<IProjectParameterPtr> FParameters;
};

// Both classes with the serialization registry. Once per process.
void RegisterProjectParameterTypes();

}  // namespace ql
