// Package encryption for callers outside the core, on the custom-action types.
#include "core/customactions/PackageEncryption.h"

#include "core/customactions/Interfaces.h"
#include "core/customactions/Service.h"
#include "core/customactions/Utils.h"

namespace ql {

// Wraps one package definition, created empty here, which loading fills and exporting hands to
// ExportActionPackage. The object keeps no other state, so an export writes whatever the
// definition holds at that moment, and the version and file contents must be in place before it.
TActionPackageEncryption::TActionPackageEncryption()
    : FPackage(TCustomActionPackageDef::NewActionPackageDef(String())) {}

TActionPackageEncryption::~TActionPackageEncryption() = default;

void TActionPackageEncryption::SetPackageVersion(int version) { FPackage->SetPackageVersion(version); }

bool TActionPackageEncryption::LoadFromFile(const String& fileName, String& errorText) {
  return FPackage->LoadFromXMLFile(fileName, errorText, false, false);
}

void TActionPackageEncryption::Export(const String& password, const String& fileName, bool forOtherProduct) {
  ExportActionPackage(*FPackage, password, fileName, forOtherProduct);
}

}  // namespace ql
