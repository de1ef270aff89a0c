// The action-package encryption action.
#include "packages/professional/encryption/EncryptPkgAction.h"

#include <mutex>

#include "core/customactions/PackageEncryption.h"
#include "packages/professional/ProCommon.h"
#include "core/interfaces/Validation.h"
#include "platform/rtl/WinFiles.h"

namespace ql::propack {

// Loads an action package and exports it, encrypted with the password, to the output file. The
// project stores the password as PWDCookie, so reading a project goes through SetPWDCookie and
// writing one through GetPWDCookie. The cookie is decrypted only when the password is first asked
// for; FPasswordKnown tells whether FPassword holds the value or only FStoredCookie does.
QL_DEFINE_CLASS(TQLRigwrightEncryptPkgAction, TQLAction) {
  using T = TQLRigwrightEncryptPkgAction;
  b.SerializeAs(u"action.rigwright.package.encrypt");
  b.String(u"ActionPackageFile", &T::GetActionPackageFile, &T::SetActionPackageFile);
  b.String(u"OutputEncryptedFile", &T::GetOutputEncryptedFile, &T::SetOutputEncryptedFile);
  b.String(u"PWDCookie", &T::GetPWDCookie, &T::SetPWDCookie);
  b.Bool(u"EncryptForKestrune", &T::GetEncryptForKestrune, &T::SetEncryptForKestrune).Default(false);
  b.Integer(u"PackageVersion", &T::GetPackageVersion, &T::SetPackageVersion).Default(80);
}

const TQLActionTypeInfo& TQLRigwrightEncryptPkgAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Encrypt ActionPackage", u"", false};
  return info;
}

namespace {

// A static inside a function is made on first use, so the lock and the key work even if they are
// called while other statics are being set up.
std::mutex& KeyLock() {
  static std::mutex lock;
  return lock;
}

String& LegacyKey() {
  static String key = u"pkwrtd6m482ozbe";
  return key;
}

// A decryption that gave text a user could have typed: a wrong key gives other bytes.
bool Plausible(const String& text) {
  if (text.empty()) return false;
  // Control characters, U+FFFD and surrogate halves count as signs of a wrong key; a space, 0x20,
  // is the lowest character accepted.
  for (Char c : text)
    if (c < 0x20 || c == 0x7F || c == 0xFFFD || (c >= 0xD800 && c <= 0xDFFF)) return false;
  return true;
}

}  // namespace

// Returns a copy made under the lock, so a caller never holds a reference to a string that
// SetLegacyPasswordKey is changing.
String LegacyPasswordKey() {
  std::lock_guard<std::mutex> guard(KeyLock());
  return LegacyKey();
}

void SetLegacyPasswordKey(const String& key) {
  std::lock_guard<std::mutex> guard(KeyLock());
  LegacyKey() = key;
}

String TQLRigwrightEncryptPkgAction::GetPassword() const {
  if (FPasswordKnown) return FPassword;
  // The project's own form first: a value it wrote always reads back as it was written.
  String value;
  // An exception or an implausible text moves on to the next key. A success is kept for later
  // calls; a failure is not, so the next call tries again.
  for (const String& key : {String(), LegacyPasswordKey()}) {
    try {
      value = const_cast<TQLRigwrightEncryptPkgAction*>(this)->DecryptStringWithKey(FStoredCookie, key);
    } catch (const std::exception&) {
      continue;
    }
    if (Plausible(value)) {
      FPassword = value;
      FPasswordKnown = true;
      return FPassword;
    }
  }
  // FPasswordKnown stays false here, which lets GetPWDCookie tell an unreadable cookie from an
  // empty password.
  return String();
}

void TQLRigwrightEncryptPkgAction::SetPassword(const String& value) {
  FPassword = value;
  FPasswordKnown = true;
  // The old cookie belongs to the old password and must not be written back in its place.
  FStoredCookie.clear();
}

String TQLRigwrightEncryptPkgAction::GetPWDCookie() const {
  const String password = GetPassword();
  // A cookie that could not be decrypted is handed back unchanged, so saving the project does not
  // lose it.
  if (!FPasswordKnown) return FStoredCookie;
  try {
    return const_cast<TQLRigwrightEncryptPkgAction*>(this)->EncryptString(password);
  } catch (const std::exception&) {
    return FStoredCookie;  // no project to encrypt for: the form it was read in
  }
}

void TQLRigwrightEncryptPkgAction::SetPWDCookie(const String& value) {
  FStoredCookie = value;
  FPassword.clear();
  // An empty cookie means a known, empty password, so there is nothing to decrypt.
  FPasswordKnown = value.empty();
}

void TQLRigwrightEncryptPkgAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  props.Add(u"PWDCookie");
  props.Add(u"PackageVersion");
}

bool TQLRigwrightEncryptPkgAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  // Collects each fault instead of stopping at the first, so that all unset properties are shown
  // together.
  auto fault = [&](const Char* caption, const Char* message) {
    error->AddError(caption, message, nullptr);
    ok = false;
  };
  if (FActionPackageFile.empty()) fault(u"ActionPackageFile", u"ActionPackageFile has not been set");
  // A stored password that cannot be decrypted reads as empty and is reported as not set.
  if (GetPassword().empty()) fault(u"Password", u"Password has not been set");
  if (FOutputEncryptedFile.empty()) fault(u"OutputEncryptedFile", u"OutputEncryptedFile has not been set");
  return ok;
}

bool TQLRigwrightEncryptPkgAction::Execute() {
  String package, output;
  if (!TryExpandExpression(u"ActionPackageFile", FActionPackageFile, package, true)) return false;
  if (!TryExpandExpression(u"OutputFile", FOutputEncryptedFile, output, true)) return false;
  String errorText;
  bool loaded = false;
  TActionPackageEncryption encryption;
  // A package that is not there would be written as an empty package: refused instead.
  if (!winfiles::FileExists(PathOf(package))) {
    errorText = u"The file does not exist";
  } else {
    try {
      encryption.SetPackageVersion(FPackageVersion);
      loaded = encryption.LoadFromFile(package, errorText);
    } catch (const std::exception& e) {
      errorText = MessageOf(e);
    }
  }
  // A missing file, a refused load and an exception all end here, each with its reason in
  // errorText.
  if (!loaded) {
    LogError(u"Error loading action package: " + package + u"\r\n" + errorText);
    return false;
  }
  // Export reports failure by throwing, so reaching the success message means that it returned
  // normally.
  try {
    encryption.Export(GetPassword(), output, FEncryptForKestrune);
  } catch (const std::exception& e) {
    LogError(u"Error: " + MessageOf(e));
    return false;
  }
  LogSuccess(u"ActionPackage encrypted to: " + output);
  return true;
}

}  // namespace ql::propack
