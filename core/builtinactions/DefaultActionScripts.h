// The default texts of new event scripts, by script language, action type and script name, read
// once from "DefaultActionScripts.xml" beside the program (share/quillon8 when installed).
#pragma once

#include <memory>

#include "base/Text.h"

namespace ql {

class TXMLDocument;

// Thread-safety: lookups may come from any thread; they only read the parsed document.
class IQLDefaultActionScriptProvider {
 public:
  virtual ~IQLDefaultActionScriptProvider() = default;
  // The text of the first CDATA section of the matching script element; empty when there is none.
  // Attribute values match exactly (case counts).
  virtual String GetDefaultScript(const String& language, const String& actionType, const String& scriptName) const = 0;
};
using IQLDefaultActionScriptProviderPtr = std::shared_ptr<IQLDefaultActionScriptProvider>;

class TQLDefaultActionScriptProvider final : public IQLDefaultActionScriptProvider {
 public:
  // Loads the file; raises Exception "Error loading DefaultActionScripts.xml : " + the reason.
  explicit TQLDefaultActionScriptProvider(const String& fileName);
  ~TQLDefaultActionScriptProvider() override;
  String GetDefaultScript(const String& language, const String& actionType, const String& scriptName) const override;

 private:
  std::shared_ptr<TXMLDocument> FDocument;
};

// The data file's path: beside the executable, else share/quillon8 under the executable's prefix.
String DefaultActionScriptsFileName();

// The process's provider, made on first use. A failed load raises and is not kept, so that the
// next call tries again.
IQLDefaultActionScriptProviderPtr QLDefaultActionScriptProvider();

}  // namespace ql
