// Test support for the option pages: product folders in a temporary folder, fresh INI documents
// and a fresh options service for every test, and direct access to the INI values.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "core/appservices/ioc/IoC.h"
#include "core/appservices/options/Def.h"
#include "tests/support/TempFolder.h"

namespace ql::testsupport {

class TOptionsTest : public TTempFolderTest {
 protected:
  void SetUp() override {
    UseTempProductFolders();
    ReleaseOptionDocuments();
    TCoreIoC::ReleaseSingleton<IOptionsService>();
    TQLOptionsObject::SetDefaultCryptoAlgorithm(TCryptoAlgorithm::Blowfish);
  }
  void TearDown() override {
    ShutDownOptionsService();
    TCoreIoC::ReleaseSingleton<IOptionsService>();
    ReleaseOptionDocuments();
    TQLOptionsObject::SetDefaultCryptoAlgorithm(TCryptoAlgorithm::Blowfish);
  }

  // Writes the values into the section and commits.
  static void Seed(TQLOptionType type, const String& section,
                   std::initializer_list<std::pair<const char16_t*, const char16_t*>> values) {
    IQLOptionsWriterPtr writer = NewOptionsWriter(type);
    writer->SetKey(section, false);
    for (const auto& [name, value] : values) writer->WriteString(name, value);
    writer->Commit();
  }
  // The stored text, or "<missing>".
  static String Raw(TQLOptionType type, const String& section, const String& name) {
    IQLOptionsReaderPtr reader = NewOptionsReader(type);
    if (!reader->HasKey(section)) return u"<missing>";
    reader->SetKey(section, false);
    return reader->ValueExists(name) ? reader->ReadString(name, String()) : u"<missing>";
  }
  static bool HasSection(TQLOptionType type, const String& section) { return NewOptionsReader(type)->HasKey(section); }
};

}  // namespace ql::testsupport
