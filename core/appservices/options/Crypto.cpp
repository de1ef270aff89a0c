/*
 * Keeps one setting, the default cipher algorithm, in the INI as an integer. The page has no field
 * for it: getter and setter pass straight to the base class, so loading this page changes the
 * default that the base hands out. The page has to be registered before CryptoOptions can return
 * it.
 */
#include "core/appservices/options/Crypto.h"

#include "core/appservices/options/Def.h"
#include "core/appservices/options/General.h"

namespace ql {

namespace {

constexpr StringView kAlgorithmKey = u"DefaultCryptoAlgorithm";

int AlgorithmOrdinal(const TCryptoOptionsObject& page) { return static_cast<int>(page.GetDefaultCryptoAlgorithm()); }
// Saving writes the enum's own ordinal while loading maps through here, so AES256 must keep
// ordinal 1. A stored 1 gives AES256; a 0, a 7 or a missing value, which reads as 0, gives
// Blowfish.
void SetAlgorithmOrdinal(TCryptoOptionsObject& page, int value) {
  page.SetDefaultCryptoAlgorithm(value == 1 ? TCryptoAlgorithm::AES256 : TCryptoAlgorithm::Blowfish);
}

}  // namespace

QL_DEFINE_CLASS(TCryptoOptionsObject, TQLOptionsObject) {}

TQLOptionsObjectClassRef TCryptoOptionsObject::GetClass() const { return OptionsClassOf<TCryptoOptionsObject>(); }

TCryptoAlgorithm TCryptoOptionsObject::GetDefaultCryptoAlgorithm() const {
  return TQLOptionsObject::GetDefaultCryptoAlgorithm();
}

void TCryptoOptionsObject::SetDefaultCryptoAlgorithm(TCryptoAlgorithm value) {
  TQLOptionsObject::SetDefaultCryptoAlgorithm(value);
}

void TCryptoOptionsObject::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  // Only the two known algorithms; anything else falls back to the first.
  SetAlgorithmOrdinal(*this, reader->ReadInteger(String(kAlgorithmKey), 0));
}

void TCryptoOptionsObject::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteInteger(String(kAlgorithmKey), AlgorithmOrdinal(*this));
}

void RegisterOptionsCrypto() {
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TCryptoOptionsObject>(), u"LOGOPT");
}

std::shared_ptr<ICryptoOptions> CryptoOptions() {
  return std::dynamic_pointer_cast<ICryptoOptions>(
      OptionsService()->GetOptionsObject(TCryptoOptionsObject::GetCategory(), TCryptoOptionsObject::GetName()));
}

}  // namespace ql
