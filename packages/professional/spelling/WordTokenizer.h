// The words of a text in order, with the ignore rules of the spell check applied before a word
// reaches the checker: markup tags and character entities, URLs and e-mail addresses, words
// containing digits and words written fully in capitals. A word is a run of letters and digits
// with apostrophes inside it. Not thread-safe; one tokenizer per text.
#pragma once

#include "base/Text.h"

namespace ql::propack::spelling {

struct TIgnoreRules {
  bool HTML = true;
  bool URL = true;
  bool Numbers = true;
  bool Uppercase = false;
};

class TWordTokenizer {
 public:
  TWordTokenizer(StringView text, const TIgnoreRules& rules) : FText(text), FRules(rules) {}
  // The next word that no rule skips; false at the end of the text.
  bool Next(StringView& word);

 private:
  bool SkipMarkup();
  bool SkipAddress();

  StringView FText;
  TIgnoreRules FRules;
  size_t FPos = 0;
};

}  // namespace ql::propack::spelling
