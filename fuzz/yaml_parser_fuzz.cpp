// Fuzz target: the YAML reader over arbitrary bytes, read as a file is (UTF-8, or UTF-16 after a
// byte-order mark; bytes that are not valid text fail with a parse error). A text that loads must
// write back as YAML that loads again, and after that first round the text is a fixed point: load
// and write give it back unchanged. (The first round may drop what the reader keeps nowhere, such
// as comments above the root.) Writing as JSON must finish too (an alias bomb fails with its
// error). Any crash, sanitizer report, hang, escaping non-library exception or difference is a
// finding. Seeds: fuzz/corpus/yaml, and the yaml-test-suite cases that tests/yaml/extract_suite.mjs
// writes into a seed folder (see tests/yaml/Conformance.cpp for fetching the suite).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"
#include "yaml/YAML.h"

using namespace ql;
using namespace ql::yaml;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBytesStream stream(TBytes(data, data + size));
  TYAMLDocuments docs;
  try {
    docs = TYAML::LoadAllFromStream(&stream);
  } catch (const EYAMLParseException&) {
    return 0;  // every reader error, a tag the value does not fit included
  }
  for (const PYAMLDocument& doc : docs) {
    String first;
    try {
      first = TYAML::WriteToString(doc->GetRoot());
    } catch (const Exception&) {
      __builtin_trap();  // a tree the reader built must be writable
    }
    String second, third;
    try {
      // What the writer wrote must read back.
      second = TYAML::WriteToString(TYAML::LoadFromString(first)->GetRoot());
      third = TYAML::WriteToString(TYAML::LoadFromString(second)->GetRoot());
    } catch (const Exception&) {
      __builtin_trap();
    }
    if (second != third) __builtin_trap();
    try {
      TYAML::WriteToJSONString(doc->GetRoot());
    } catch (const Exception&) {
    }
  }
  return 0;
}
