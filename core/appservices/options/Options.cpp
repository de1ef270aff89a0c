/*
 * Gives option pages their common behaviour: names taken from the class reference, the modified
 * flag, and encryption under one default algorithm. Instance getters go through the virtual
 * GetClass(), because the static functions of a page class cannot be overridden. The algorithm is
 * shared by the whole process, not kept per page.
 */
#include "core/appservices/options/Options.h"

#include "base/Exception.h"

namespace ql {

QL_DEFINE_CLASS(TQLOptionsObject, TObject) {}

std::atomic<int> TQLOptionsObject::FDefaultCryptoAlgorithm{static_cast<int>(TCryptoAlgorithm::Blowfish)};

TQLOptionsObject::TQLOptionsObject() = default;
TQLOptionsObject::~TQLOptionsObject() = default;

// The base writes and reads no values; it only clears the modified flag.
void TQLOptionsObject::SaveOptions(const IQLOptionsWriterPtr&) { FModified = false; }
void TQLOptionsObject::LoadOptions(const IQLOptionsReaderPtr&) { FModified = false; }

String TQLOptionsObject::GetScriptOptionsName() const { return u"|" + GetOptionsName() + u"|"; }
String TQLOptionsObject::GetOptionsName() const { return GetClass()->GetName(); }
String TQLOptionsObject::GetOptionsCategory() const { return GetClass()->GetCategory(); }
String TQLOptionsObject::GetSearchKeyWords() const { return GetClass()->RegGetSearchKeyWords(); }

// Reached when a page class does not hide it, as OptionsClassOf then takes the address of this
// one.
String TQLOptionsObject::GetName() { throw EAbstractError(u"Abstract Error"); }
String TQLOptionsObject::GetCategory() { throw EAbstractError(u"Abstract Error"); }

String TQLOptionsObject::EncryptString(StringView value) {
  return TCryptoUtils::EncryptString(GetDefaultCryptoAlgorithm(), value);
}

// Uses the default at the time of this call, not the one in force when the text was encrypted.
String TQLOptionsObject::DecryptString(StringView cipherText) {
  return TCryptoUtils::DecryptString(GetDefaultCryptoAlgorithm(), cipherText);
}

TCryptoAlgorithm TQLOptionsObject::GetDefaultCryptoAlgorithm() {
  return static_cast<TCryptoAlgorithm>(FDefaultCryptoAlgorithm.load());
}

void TQLOptionsObject::SetDefaultCryptoAlgorithm(TCryptoAlgorithm value) {
  FDefaultCryptoAlgorithm.store(static_cast<int>(value));
}

}  // namespace ql
