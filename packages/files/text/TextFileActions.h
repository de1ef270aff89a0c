// The whole-text-file actions: create a file with given text, write at its start or end or over
// it (the encoding of an existing file taken from its byte-order mark), read a file into a
// variable with a script per line, and concatenate two files into a third. Every write replaces
// the target in one step, so a failure leaves the old file.
#pragma once

#include "core/actions/Base.h"

namespace ql {
// Four actions built alike: plain settings behind getters and setters, a Validate that takes an
// error interface, and a protected Execute that returns a bool. The setters shown just store their
// value; they neither check nor expand it, so wrong or blank settings can be held until something
// else tests them. Their order does not matter, except in the write action, where SetUnicode and
// SetEncoding share one field. The create and write actions name their encoding by TEncodingType,
// which EncodingOf turns into a TEncoding; the read and concatenate actions have no encoding
// setting.
class TEncoding;
}

namespace ql::filepack {

// The values are used below without the type's name, as in the defaults UTF8 and ANSI, so a new
// value must not clash with another name in ql::filepack.
QL_ENUM(TEncodingType, ANSI, UTF8, UTF16, UFT16BE)
QL_ENUM(TQLWriteToPos, toStart, toEnd, toOverwrite)
QL_ENUM(TDestExistsAct, FailIfExists, AppendIfExists, OverwriteIfExists)

const TEncoding* EncodingOf(TEncodingType type);

// Unlike the write action, this one starts from UTF-8 without a byte-order mark. A change to
// either action's defaults does not carry over to the other, as each has its own fields.
class TQLCreateTextFileAction final : public TQLAction {
  QL_ACTION_CLASS(TQLCreateTextFileAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3220; }
  String GetQuickHelpFilename() const override { return u"Plugins\\CreateTextFile.html"; }

  String GetFileContents() const { return FFileContents; }
  void SetFileContents(const String& value) { FFileContents = value; }
  bool GetOverwriteExisting() const { return FOverwriteExisting; }
  void SetOverwriteExisting(bool value) { FOverwriteExisting = value; }
  String GetNewFileName() const { return FNewFileName; }
  void SetNewFileName(const String& value) { FNewFileName = value; }
  bool GetCreateDirectory() const { return FCreateDirectory; }
  void SetCreateDirectory(bool value) { FCreateDirectory = value; }
  TEncodingType GetEncoding() const { return FEncoding; }
  void SetEncoding(TEncodingType value) { FEncoding = value; }
  bool GetWriteBOM() const { return FWriteBOM; }
  void SetWriteBOM(bool value) { FWriteBOM = value; }

 protected:
  bool Execute() override;

 private:
  String FFileContents, FNewFileName;
  // Off at the start while FCreateDirectory is on: out of the box a missing folder is allowed for,
  // an existing file is not to be overwritten.
  bool FOverwriteExisting = false;
  bool FCreateDirectory = true;
  TEncodingType FEncoding = UTF8;
  bool FWriteBOM = false;
};

// The settings for changing a file that may already be there. FWriteToPosition chooses the place
// and starts at toEnd, and a missing file is not to be created unless FCreateIfNotExists is set.
class TQLWriteToTextFileAction final : public TQLAction {
  QL_ACTION_CLASS(TQLWriteToTextFileAction)

 public:
  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3230; }
  String GetQuickHelpFilename() const override { return u"Plugins\\WriteToTextFile.html"; }

  String GetFileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  String GetNewContent() const { return FNewContent; }
  void SetNewContent(const String& value) { FNewContent = value; }
  bool GetCreateIfNotExists() const { return FCreateIfNotExists; }
  void SetCreateIfNotExists(bool value) { FCreateIfNotExists = value; }
  TQLWriteToPos GetWriteToPosition() const { return FWriteToPosition; }
  void SetWriteToPosition(TQLWriteToPos value) { FWriteToPosition = value; }
  // Projects of old: true means UTF-16.
  bool GetUnicode() const { return FEncoding == UTF16; }
  // False is ignored and does not reset the encoding: with UTF8 set, SetUnicode(false) leaves
  // UTF8, while SetUnicode(true) makes it UTF16. When both properties are set, the later call
  // wins, unless it is SetUnicode(false).
  void SetUnicode(bool value) {
    if (value) FEncoding = UTF16;
  }
  bool GetIgnoreNoContent() const { return FIgnoreNoContent; }
  void SetIgnoreNoContent(bool value) { FIgnoreNoContent = value; }
  bool GetExpandVariables() const { return FExpandVariables; }
  void SetExpandVariables(bool value) { FExpandVariables = value; }
  TEncodingType GetEncoding() const { return FEncoding; }
  void SetEncoding(TEncodingType value) { FEncoding = value; }
  bool GetWriteBOM() const { return FWriteBOM; }
  void SetWriteBOM(bool value) { FWriteBOM = value; }

 protected:
  bool Execute() override;

 private:
  // These two take the path as std::string, the form in which the file functions of this package
  // take it, and not as the String that FFileName holds. The content is a parameter too, so the
  // caller decides which text is passed.
  void Append(const std::string& path, const String& content);
  void Prepend(const std::string& path, const String& content);

  String FFileName, FNewContent;
  bool FCreateIfNotExists = false;
  TQLWriteToPos FWriteToPosition = toEnd;
  bool FIgnoreNoContent = true;
  bool FExpandVariables = true;
  // With this start value GetUnicode gives false. It also gives false for UTF8 and for big-endian
  // UTF-16, as it tests for UTF16 alone.
  TEncodingType FEncoding = ANSI;
  bool FWriteBOM = true;
};

// The one action of the four that overrides AddActionScripts and InitialiseScriptParams, for its
// script per line.
class TQLReadTextFileAction final : public TQLAction {
  QL_ACTION_CLASS(TQLReadTextFileAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3260; }
  String GetQuickHelpFilename() const override { return u"Plugins\\ReadTextFile.html"; }
  void AddActionScripts() override;
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;

  String GetFileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  TVariableName GetQLVariable() const { return FQLVariable; }
  void SetQLVariable(const TVariableName& value) { FQLVariable = value; }
  bool GetPutContentsInVar() const { return FPutContentsInVar; }
  void SetPutContentsInVar(bool value) { FPutContentsInVar = value; }
  bool GetEscapeVariables() const { return FEscapeVariables; }
  void SetEscapeVariables(bool value) { FEscapeVariables = value; }
  bool GetAllowSharedReading() const { return FAllowSharedReading; }
  void SetAllowSharedReading(bool value) { FAllowSharedReading = value; }

 protected:
  bool Execute() override;

 private:
  String FFileName;
  TVariableName FQLVariable;
  // A separate switch from FQLVariable: naming a variable with SetQLVariable does not turn it on,
  // and turning it off keeps the name.
  bool FPutContentsInVar = false;
  bool FEscapeVariables = true;
  bool FAllowSharedReading = false;
};

// The three paths are stored independently and no setter compares them, so one file may be named
// in more than one place. An existing destination is refused by default; appending or overwriting
// has to be chosen.
class TConcatAction final : public TQLAction {
  QL_ACTION_CLASS(TConcatAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 1610; }
  String GetQuickHelpFilename() const override { return u"Plugins\\ConcatenateFiles.html"; }

  String GetSourceFile1() const { return FSourceFile1; }
  void SetSourceFile1(const String& value) { FSourceFile1 = value; }
  String GetSourceFile2() const { return FSourceFile2; }
  void SetSourceFile2(const String& value) { FSourceFile2 = value; }
  String GetDestinationFile() const { return FDestinationFile; }
  void SetDestinationFile(const String& value) { FDestinationFile = value; }
  TDestExistsAct GetDestExistsAction() const { return FDestExistsAction; }
  void SetDestExistsAction(TDestExistsAct value) { FDestExistsAction = value; }

 protected:
  bool Execute() override;

 private:
  String FSourceFile1, FSourceFile2, FDestinationFile;
  TDestExistsAct FDestExistsAction = FailIfExists;
};

}  // namespace ql::filepack
