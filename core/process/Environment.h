// The environment handed to a new child: this process's environment with NAME=VALUE overrides
// applied, built as the envp array of a child start.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Text.h"
#include "platform/rtl/Classes.h"

namespace ql {

// Names are case-sensitive, as environment names are on this platform. Thread-safety: none;
// one thread builds and uses a block at a time.
class IEnvironmentBlock {
 public:
  virtual ~IEnvironmentBlock() = default;
  virtual void Clear() = 0;
  virtual void LoadCurrentEnvironmentBlock() = 0;
  // An empty value removes the variable; a new name with an empty value is added as "NAME=".
  virtual void AddOrSet(const String& name, const String& value) = 0;
  // Every line holding "=" split at its first "="; other lines are ignored. nullptr does nothing.
  virtual void ApplyValues(const TStringList* list) = 0;
  virtual void RemoveVariable(const String& name) = 0;
  // The NULL-ended envp array; valid until the block changes or ends.
  virtual char* const* GetEnvironmentBlock() = 0;
  // Each variable followed by CR LF.
  virtual String GetEnvironmentBlockText() const = 0;
  virtual int Count() const = 0;
};
using IEnvironmentBlockPtr = std::shared_ptr<IEnvironmentBlock>;

class TEnvBlock : public IEnvironmentBlock {
 public:
  // This process's environment with the list's lines applied.
  explicit TEnvBlock(const TStringList* list);

  void Clear() override;
  void LoadCurrentEnvironmentBlock() override;
  void AddOrSet(const String& name, const String& value) override;
  void ApplyValues(const TStringList* list) override;
  void RemoveVariable(const String& name) override;
  char* const* GetEnvironmentBlock() override;
  String GetEnvironmentBlockText() const override;
  int Count() const override { return static_cast<int>(FVariables.size()); }
  // The built entries, for the spawn request.
  const std::vector<std::string>& Entries();

 private:
  int IndexOfName(const String& name) const;
  void Build();

  bool FChanged = true;
  std::vector<String> FVariables;
  std::vector<std::string> FData;
  std::vector<char*> FPointers;
};

class TEnvironmentBlockFactory {
 public:
  static IEnvironmentBlockPtr Create(const TStringList* list);
};

}  // namespace ql
