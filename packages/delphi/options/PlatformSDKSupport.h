// A platform SDK the IDE has imported (an MSBuild-style property file): its name, system root,
// library and framework folders, read once into an immutable object.
#pragma once

#include <memory>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql::delphipack {

class IPlatformSDK {
 public:
  virtual ~IPlatformSDK() = default;
  virtual String GetName() const = 0;
  virtual String GetFrameworkPaths() const = 0;
  virtual String GetLibPaths() const = 0;
  virtual String GetSystemRoot() const = 0;
};
using IPlatformSDKPtr = std::shared_ptr<IPlatformSDK>;

// Thread-safe: nothing changes after construction.
class TPlatformSDK final : public IPlatformSDK {
 public:
  TPlatformSDK(String name, String frameworkPaths, String libPaths, String systemRoot)
      : FName(std::move(name)),
        FFrameworkPaths(std::move(frameworkPaths)),
        FLibPaths(std::move(libPaths)),
        FSystemRoot(std::move(systemRoot)) {}

  String GetName() const override { return FName; }
  String GetFrameworkPaths() const override { return FFrameworkPaths; }
  String GetLibPaths() const override { return FLibPaths; }
  String GetSystemRoot() const override { return FSystemRoot; }

  // Raises Exception "Error loading sdk file : <reason>", "Invalid sdk file - no name element" or
  // "Invalid sdk file - no sysroot element".
  static IPlatformSDKPtr LoadFromFile(const String& fileName);

 private:
  const String FName, FFrameworkPaths, FLibPaths, FSystemRoot;
};

}  // namespace ql::delphipack
