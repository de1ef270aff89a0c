// The spell checker's part library on hunspell (SpellKitPart.h).
#include <hunspell.h>

#include <cstdlib>

#include "base/Exception.h"
#include "base/Text.h"
#include "packages/professional/spelling/SpellKitPart.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql::propack::spelling {

namespace {

// One dictionary and the encoding its words are in: UTF-8 or ISO 8859-1.
struct TDictionary {
  Hunhandle* Handle;
  bool Latin1;
};

// A word in the dictionary's encoding; false when it has characters the encoding lacks.
bool Encode(const TDictionary& dictionary, std::string_view word, std::string& out) {
  out.clear();
  if (!dictionary.Latin1) {
    out.assign(word);
    return true;
  }
  const String text = FromUtf8(word);
  for (Char c : text) {
    if (c > 0xFF) return false;
    out += static_cast<char>(c);
  }
  return true;
}

class THunspellChecker final : public ISpellChecker {
 public:
  explicit THunspellChecker(const std::vector<THunspellFiles>& files) {
    for (const THunspellFiles& f : files) {
      for (const std::string* path : {&f.Aff, &f.Dic}) {
        // The library opens the files again and says nothing of why it could not.
        try {
          RealFileSystem().OpenFile(*path);
        } catch (const std::exception&) {
          throw Exception(u"Cannot read the dictionary file " + FromUtf8(*path));
        }
      }
      Hunhandle* handle = Hunspell_create(f.Aff.c_str(), f.Dic.c_str());
      if (!handle) throw Exception(u"Cannot load the dictionary " + FromUtf8(f.Dic));
      const char* encoding = Hunspell_get_dic_encoding(handle);
      const std::string name = encoding ? encoding : "";
      FDictionaries.push_back({handle, name == "ISO8859-1" || name == "ISO-8859-1"});
    }
  }
  ~THunspellChecker() override {
    for (const TDictionary& d : FDictionaries) Hunspell_destroy(d.Handle);
  }

  bool IsAcceptable(std::string_view word) override {
    for (const TDictionary& d : FDictionaries)
      if (Encode(d, word, FBuffer) && Hunspell_spell(d.Handle, FBuffer.c_str()) != 0) return true;
    return false;
  }

  void AddWord(std::string_view word) override {
    for (const TDictionary& d : FDictionaries)
      if (Encode(d, word, FBuffer)) Hunspell_add(d.Handle, FBuffer.c_str());
  }

 private:
  std::vector<TDictionary> FDictionaries;
  std::string FBuffer;
};

class TSpellKit final : public ISpellKitPart {
 public:
  std::unique_ptr<ISpellChecker> NewChecker(const std::vector<THunspellFiles>& dictionaries) override {
    return std::make_unique<THunspellChecker>(dictionaries);
  }
};

}  // namespace

}  // namespace ql::propack::spelling

QL_MODULE_ENTRY ql::propack::spelling::ISpellKitPart* QLSpellKitPart() {
  static ql::propack::spelling::TSpellKit kit;
  return &kit;
}
