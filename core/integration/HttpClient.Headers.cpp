// Reading a Content-Disposition header value.
#include "core/integration/HttpClient.Headers.h"

#include <vector>

namespace ql::http {

namespace {

// Splits a Content-Disposition value into items in one pass, takes the first as the type and the
// first later "filename=" item as the file name, and leaves empty whatever is missing.
bool SameText(const String& a, const char16_t* b) {
  const String other(b);
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    Char x = a[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<Char>(x + 32);
    if (x != other[i]) return false;
  }
  return true;
}

}  // namespace

TContentDisposition::TContentDisposition(const String& headerValue) {
  std::vector<String> items;
  String item;
  bool quoted = false, any = false;
  for (Char c : headerValue) {
    if (c == u'"') {
      quoted = !quoted;
      // A quoted empty item still counts, while a run of separators yields none. In `attachment;
      // filename="a b.txt"` the quotes vanish and the blank stays, giving `filename=a b.txt`.
      any = true;
    } else if (!quoted && (c == u';' || c == u' ' || c == u'\t')) {
      if (any) items.push_back(std::move(item));
      item.clear();
      any = false;
    } else {
      item += c;
      any = true;
    }
  }
  if (any) items.push_back(std::move(item));
  if (items.empty()) return;
  FDisposition = items[0];
  for (size_t i = 1; i < items.size(); ++i) {
    const size_t equals = items[i].find(u'=');
    // SameText folds only its first argument, so the literal must be lower case.
    if (equals != String::npos && SameText(items[i].substr(0, equals), u"filename")) {
      FFileName = items[i].substr(equals + 1);
      break;
    }
  }
}

}  // namespace ql::http
