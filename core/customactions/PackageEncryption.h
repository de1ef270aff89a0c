// An action-definition package read from its ".qlap" XML and written in the encrypted ".qlapx"
// form that the core's package reader loads: the one way code outside the core turns one into
// the other, so that there is one cipher for packages. Not thread-safe; one object per use.
#pragma once

#include <memory>

#include "base/Text.h"

namespace ql {

class IQLUserActionPackageDef;

class TActionPackageEncryption {
 public:
  // A new, empty definition.
  TActionPackageEncryption();
  ~TActionPackageEncryption();
  TActionPackageEncryption(const TActionPackageEncryption&) = delete;
  TActionPackageEncryption& operator=(const TActionPackageEncryption&) = delete;

  void SetPackageVersion(int version);
  // The definition from the XML file; false with the parser's reason when it is not well-formed.
  // A file that does not exist loads nothing and answers true.
  bool LoadFromFile(const String& fileName, String& errorText);
  // Writes the definition with the password, encrypted with the pass phrase of this system's
  // packages or, with `forOtherProduct`, of the maker's other product. Raises "Cannot overwrite
  // read only file!" for a read-only target; the target is replaced only once all is written.
  void Export(const String& password, const String& fileName, bool forOtherProduct);

 private:
  std::shared_ptr<IQLUserActionPackageDef> FPackage;
};

}  // namespace ql
