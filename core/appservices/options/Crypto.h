// The Encryption option page: the user's default algorithm for the cipher texts of every page.
#pragma once

#include <memory>

#include "core/appservices/options/Options.h"

namespace ql {

class ICryptoOptions {
 public:
  virtual ~ICryptoOptions() = default;
  virtual TCryptoAlgorithm GetDefaultCryptoAlgorithm() const = 0;
  virtual void SetDefaultCryptoAlgorithm(TCryptoAlgorithm value) = 0;
};

// The value is the process-wide default of TQLOptionsObject, not the page's own: setting it never
// marks the page modified, and every save writes it.
class TCryptoOptionsObject final : public TQLOptionsObject, public ICryptoOptions {
  QL_CLASS(TCryptoOptionsObject)
 public:
  static String GetName() { return u"Encryption"; }
  static String GetCategory() { return u"Quillon"; }
  TQLOptionsObjectClassRef GetClass() const override;
  TQLOptionType GetOptionType() const override { return ktUser; }
  String GetOptionKey() const override { return u"Quillon\\Encryption"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  TCryptoAlgorithm GetDefaultCryptoAlgorithm() const override;
  void SetDefaultCryptoAlgorithm(TCryptoAlgorithm value) override;
};

// The live page, or nullptr while it is not registered.
std::shared_ptr<ICryptoOptions> CryptoOptions();

}  // namespace ql
