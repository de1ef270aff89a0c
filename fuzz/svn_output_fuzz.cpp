// Fuzz target: the readers of the Subversion client's answers: "info --xml" (the revision, the URL
// and the repository root), "propget svn:externals --xml" (the externals, each line split into its
// URL, revision and folder and a relative URL made absolute) and the status lines counted by their
// columns (a counter below zero is a finding too). A crash, hang or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "packages/subversion/actions/PinExternals.h"
#include "packages/subversion/actions/SubversionStatus.h"

using namespace ql;
using namespace ql::svnpack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const String text = FromUtf8(bytes);
  switch (data[0] % 3) {
    case 0: {
      RevisionFromXML(text);
      String url, root;
      LocationFromXML(text, url, root);
      break;
    }
    case 1: {
      static const TExternalLineParser parser;
      std::vector<TSVNExternal> targets;
      if (!ExternalsFromXML(text, targets)) break;
      for (const TSVNExternal& target : targets)
        for (const String& line : target.PropertiesText) {
          String url, localPath;
          int revision = -1;
          if (!parser.Extract(line, url, revision, localPath)) continue;
          if (IsRelativeExternalUrl(url)) ExpandRelativeExternalUrl(u"http://h/r/trunk/a", u"http://h/r", url);
        }
      break;
    }
    default: {
      auto status = std::make_shared<TQLSubversionStatus>();
      status->SetSubVersion16OrHigher((data[0] & 4) != 0);
      size_t start = 0;
      while (start <= text.size()) {
        const size_t end = text.find(u'\n', start);
        status->CountLine(StringView(text).substr(start, end == String::npos ? String::npos : end - start));
        if (end == String::npos) break;
        start = end + 1;
      }
      for (int i = 0; i < kStatusCounterCount; ++i)
        if (status->GetCounter(i) < 0) std::abort();
    }
  }
  return 0;
}
