// The source files that carry .NET assembly attributes ("AssemblyInfo" files) in C#, VB.NET, J#,
// C++/CLI, F#, Delphi and any language with the C# attribute syntax: attribute lines found,
// queued values applied, a callback shown every value, missing attributes appended in a marked
// region, the file saved only when something changed.
// Thread-safety: one object serves one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "core/foundation/RegularExpression.h"
#include "core/foundation/Strings.h"
#include "platform/rtl/TypInfo.h"

namespace ql::dotnetpack {

enum TOrvelAssemblyInfoLanguage { alPascal, alCSharp, alVB, alCPP, alOther, alJSharp, alFSharp, alNil };

class IOrvelAssemblyInfoUpdater;

// The receiver of an updater's progress texts and of every attribute value it finds.
class IOrvelAssemblyInfoCallBack {
 public:
  virtual ~IOrvelAssemblyInfoCallBack() = default;
  // Before the file is read; the receiver may queue or remove entries.
  virtual void OnProcessFile(const String& fileName, IOrvelAssemblyInfoUpdater& updater) = 0;
  virtual void AssemblyInfoProcessMessage(const String& text) = 0;
  // After any queued value was applied; the receiver may change the value.
  virtual void AssemblyInfoProcessEntry(const String& fileName, const String& entryName, String& entryValue) = 0;
};

class IOrvelAssemblyInfoUpdater {
 public:
  virtual ~IOrvelAssemblyInfoUpdater() = default;
  // The callback is not owned; it outlives the processing.
  virtual void SetCallBack(IOrvelAssemblyInfoCallBack* callBack) = 0;
  virtual void AddEntry(const String& name, const String& value, bool isQuoted) = 0;
  virtual void RemoveEntry(const String& name) = 0;
  // False (after a progress text) when the file is missing, or read-only while it may be written.
  virtual bool ProcessFile(const String& fileName, bool backupFile, bool readOnly, bool updateOnly) = 0;
};

// The updater with the line processing open to tests: no file is read, written or backed up.
class IOrvelTestableAssemblyInfoUpdater : public IOrvelAssemblyInfoUpdater {
 public:
  virtual void SetLanguage(const String& fileName) = 0;
  virtual bool TestFile(TStringList& lines, const String& fileName, bool updateOnly) = 0;
  virtual bool TestLine(const String& text, const String& fileName, bool updateOnly) = 0;
};

// A TObject so that scripts reach AddEntry and RemoveEntry through its method table.
class TOrvelAssemblyInfo final : public TObject, public IOrvelTestableAssemblyInfoUpdater {
  QL_CLASS(TOrvelAssemblyInfo)
 public:
  void SetCallBack(IOrvelAssemblyInfoCallBack* callBack) override { FCallBack = callBack; }
  void AddEntry(const String& name, const String& value, bool isQuoted) override;
  void RemoveEntry(const String& name) override;
  bool ProcessFile(const String& fileName, bool backupFile, bool readOnly, bool updateOnly) override;
  void SetLanguage(const String& fileName) override;
  bool TestFile(TStringList& lines, const String& fileName, bool updateOnly) override;
  bool TestLine(const String& text, const String& fileName, bool updateOnly) override;

  TOrvelAssemblyInfoLanguage Language() const { return FLanguage; }

 private:
  struct TEntry {
    String Name;
    String Value;
    bool Quoted = false;
  };
  struct TFound {
    String Attr, Val, Begin, End;
  };

  bool GetNameValue(const String& line, TFound& found);
  bool ProcessEntry(String name, String& value);
  String BuildLine(const String& name, const String& value, bool quoted, bool verbatim, StringView prefix,
                   const String& begin, const String& end);
  bool InternalProcessFile();
  void CheckForInsertionLine(int index);
  bool InternalAddNewEntries();
  int FindEntry(const String& name) const;
  void Message(const String& text);
  void Save();

  TOrvelStringList FFile;
  String FFileName;
  TOrvelAssemblyInfoLanguage FLanguage = alNil;
  String FFileExt;
  String FQuoteChar;
  String FAssembly;
  String FFirstChar, FLastChar;
  bool FIsCurrentLineQuoted = true;
  bool FIsCurrentLineVerbatim = false;
  int FInsertLine = -1;
  std::shared_ptr<IRegularExpression> FRegEx;
  std::shared_ptr<IRegularExpression> FCommentRegEx;
  std::vector<TEntry> FNewEntries;
  String FOpenComment, FCloseComment;
  IOrvelAssemblyInfoCallBack* FCallBack = nullptr;
};

std::shared_ptr<TOrvelAssemblyInfo> NewAssemblyInfoUpdater();

}  // namespace ql::dotnetpack
