// The options store: reads and writes of option pages against the user or machine INI file.
#pragma once

#include <memory>
#include <vector>

#include "core/appservices/options/Interfaces.h"

namespace ql {

class TOptionDocument;

// A short-lived reader and writer over the process's one in-memory document of its INI file.
// Reads and writes address the current key (a section); values lose CR LF to "{[CRLF]}" on the
// way in and get it back on the way out. Commit writes under the file's mutex, merging what this
// process changed since its last commit into the file as it is then, so that another process's
// changes to other keys survive. A store that is modified commits when it goes; a failure there
// goes to the diagnostics log and the changes stay pending for the next commit.
// One thread at a time per store; stores of one type may be used from several threads.
class TQLOptionsStore : public IQLOptionsReader, public IQLOptionsWriter {
 public:
  // Loads the document of that type on its first use in the process; raises when that fails.
  explicit TQLOptionsStore(TQLOptionType optionType);
  ~TQLOptionsStore() override;
  TQLOptionsStore(const TQLOptionsStore&) = delete;
  TQLOptionsStore& operator=(const TQLOptionsStore&) = delete;

  void SetKey(const String& key, bool erase) override;
  void PushKey(const String& key, bool erase) override;
  void PopKey() override;
  TQLOptionType GetOptionType() const override { return FOptionType; }
  bool HasKey(const String& key) const override;
  void Commit() override;

  bool ReadBool(const String& name, bool defaultValue) override;
  TDateTime ReadDate(const String& name, TDateTime defaultValue) override;
  TDateTime ReadDateTime(const String& name, TDateTime defaultValue) override;
  double ReadFloat(const String& name, double defaultValue) override;
  int32_t ReadInteger(const String& name, int32_t defaultValue) override;
  String ReadString(const String& name, const String& defaultValue) override;
  TDateTime ReadTime(const String& name, TDateTime defaultValue) override;
  void ReadCurrentSectionNames(TStringList* names) override;
  void GetSectionNames(TStringList* names) override;
  bool ValueExists(const String& name) override;

  void WriteBool(const String& name, bool value) override;
  void WriteDate(const String& name, TDateTime value) override;
  void WriteDateTime(const String& name, TDateTime value) override;
  void WriteFloat(const String& name, double value) override;
  void WriteInteger(const String& name, int32_t value) override;
  void WriteString(const String& name, const String& value) override;
  void WriteTime(const String& name, TDateTime value) override;
  String GetFilename() const override;

  const String& CurrentKey() const { return FCurrentKey; }
  bool Modified() const { return FModified; }

 private:
  void CheckKey() const;
  void EraseCurrentSection();
  template <class Write>
  void DoWrite(const String& name, Write&& write);

  TQLOptionType FOptionType;
  std::shared_ptr<TOptionDocument> FDocument;
  String FCurrentKey;
  std::vector<String> FKeyStack;  // the most recently saved key last
  bool FModified = false;
};

}  // namespace ql
