// An INI file reader whose string and list reads have no length limit.
#pragma once

#include "platform/win/PrivateProfile.h"

namespace ql {

// TIniFile with unlimited ReadString, ReadSection and ReadSections: the read is repeated with a
// doubled buffer until nothing is cut. Everything else is TIniFile's. Safe from any thread.
class TOrvelIniFile : public TIniFile {
 public:
  using TIniFile::TIniFile;

  String ReadString(StringView section, StringView ident, StringView def) override;
  void ReadSection(StringView section, TStringList& strings) override;
  void ReadSections(TStringList& strings) override;
  using TIniFile::ReadSections;
};

}  // namespace ql
