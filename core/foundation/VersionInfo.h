// Version information: the model of an executable's version resource, reading the version block
// of a PE file with our own bounds-checked reader, and writing the model as the VERSIONINFO
// statement of a resource script.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "base/Text.h"
#include "core/foundation/NonRefObject.h"

namespace ql {

class TStringList;

// What GetVersion read from a file.
struct TVersionRec {
  String FileName;      // without folder
  String FullFileName;  // the path passed in
  String FileVersion;   // "%d.%d.%d.%d" of the fixed file information
  String Signature;     // of the fixed file information, 8 hexadecimal digits
  uint16_t MajorVersion = 0, MinorVersion = 0, ReleaseVersion = 0, BuildVersion = 0;
  String CompanyName, FileDescription, InternalName, LegalCopyright, LegalTrademarks, OriginalFilename, ProductName,
      ProductVersion, Comments;  // of the first translation
  bool Loaded = false;
};

// Expands the variables and expressions in `value` for the property `propname`; false when the
// expansion failed.
using TTryExpandProc =
    std::function<bool(const String& propname, const String& value, String& newvalue, bool failIfBlank)>;
// May change both version texts and may ask to skip the script.
using TGenerateResourceScriptCallback = std::function<void(String& sFileVersion, String& sProductVersion, bool& skip)>;
// Receives the problems met while reading a file's version block.
using TVersionInfoMessageProc = std::function<void(const String& text)>;

class IWritableVersionInformation {
 public:
  virtual ~IWritableVersionInformation() = default;
  virtual void SetMajorVersion(int32_t value) = 0;
  virtual void SetMinorVersion(int32_t value) = 0;
  virtual void SetReleaseVersion(int32_t value) = 0;
  virtual void SetBuildVersion(int32_t value) = 0;
  virtual void SetProductVersion(const String& value) = 0;
  virtual void SetIsDebugFlag(bool value) = 0;
  virtual void SetIsPrivateFlag(bool value) = 0;
  virtual void SetIsPreReleaseFlag(bool value) = 0;
  virtual void SetIsSpecialFlag(bool value) = 0;
  // Setting one file type clears the other two; clearing one changes only it.
  virtual void SetIsDLLFileType(bool value) = 0;
  virtual void SetIsDriverFileType(bool value) = 0;
  virtual void SetIsVXDFileType(bool value) = 0;
  virtual void SetFileSubType(uint32_t value) = 0;
  virtual void SetLocale(int32_t value) = 0;
  virtual void SetCodePage(int32_t value) = 0;
  // The key list as one text of name=value lines.
  virtual void SetVersionInfoKeys(const String& value) = 0;
  virtual void SetIncludeCompileDate(bool value) = 0;
  virtual void SetLinkFileAndProductVersion(bool value) = 0;
  virtual void SetAutoUpdateFileVersionString(bool value) = 0;
  virtual void SetAutoUpdateProductVersionString(bool value) = 0;
  virtual void SetAutoIncBuild(bool value) = 0;
  virtual void SetIncludeVerInfo(bool value) = 0;
  // The keys "ProductVersion" and "FileVersion".
  virtual void SetProductVersionString(const String& value) = 0;
  virtual void SetFileVersionString(const String& value) = 0;
  // Key names ignore case; a new name is appended.
  virtual void SetVersionInfoKey(const String& name, const String& value) = 0;
  // Removes the first line of that name.
  virtual void RemoveVersionInfoKey(const String& name) = 0;
};

class IVersionInformation : public IWritableVersionInformation {
 public:
  virtual bool GetAutoIncBuild() const = 0;
  virtual bool GetIncludeVerInfo() const = 0;
  // Today's date in the long date format, a blank and the time in the short time format.
  virtual String GetCompileDate() const = 0;
  virtual int32_t GetMajorVersion() const = 0;
  virtual int32_t GetMinorVersion() const = 0;
  virtual int32_t GetReleaseVersion() const = 0;
  virtual int32_t GetBuildVersion() const = 0;
  // The file version while linked, else the own text, else the key "ProductVersion".
  virtual String GetProductVersion() const = 0;
  // "major.minor.release.build".
  virtual String GetFileVersion() const = 0;
  virtual String GetProductVersionString() const = 0;
  virtual String GetFileVersionString() const = 0;
  virtual bool GetIsDebugFlag() const = 0;
  virtual bool GetIsPrivateFlag() const = 0;
  virtual bool GetIsPreReleaseFlag() const = 0;
  virtual bool GetIsSpecialFlag() const = 0;
  virtual bool GetIsDLLFileType() const = 0;
  virtual bool GetIsDriverFileType() const = 0;
  virtual bool GetIsVXDFileType() const = 0;
  virtual uint32_t GetFileSubType() const = 0;
  virtual int32_t GetLocale() const = 0;
  virtual int32_t GetCodePage() const = 0;
  virtual String GetVersionInfoKeys() const = 0;
  virtual bool GetIncludeCompileDate() const = 0;
  virtual bool GetLinkFileAndProductVersion() const = 0;
  virtual bool GetAutoUpdateFileVersionString() const = 0;
  virtual bool GetAutoUpdateProductVersionString() const = 0;
  // Through the model's expansion callback; false when it has none.
  virtual bool TryExpandExpression(const String& propname, const String& value, bool failIfBlank,
                                   String& newvalue) const = 0;
};

// The model a compiler action fills and writes as a resource script. Owned by its creator; its
// interfaces do not own it. Thread-safety: none.
class TVersionInfoContainer : public TNonReferenceCountedObject, public IVersionInformation {
 public:
  explicit TVersionInfoContainer(TTryExpandProc expandProc = {});
  ~TVersionInfoContainer() override;

  // IWritableVersionInformation
  void SetMajorVersion(int32_t value) override { FMajorVer = value; }
  void SetMinorVersion(int32_t value) override { FMinorVer = value; }
  void SetReleaseVersion(int32_t value) override { FReleaseVer = value; }
  void SetBuildVersion(int32_t value) override { FBuildVer = value; }
  void SetProductVersion(const String& value) override { FProductVersion = value; }
  void SetIsDebugFlag(bool value) override { FIsDebug = value; }
  void SetIsPrivateFlag(bool value) override { FIsPrivate = value; }
  void SetIsPreReleaseFlag(bool value) override { FIsPreRelease = value; }
  void SetIsSpecialFlag(bool value) override { FIsSpecial = value; }
  void SetIsDLLFileType(bool value) override;
  void SetIsDriverFileType(bool value) override;
  void SetIsVXDFileType(bool value) override;
  void SetFileSubType(uint32_t value) override { FFileSubType = value; }
  void SetLocale(int32_t value) override { FLocale = value; }
  void SetCodePage(int32_t value) override { FCodePage = value; }
  void SetVersionInfoKeys(const String& value) override;
  void SetIncludeCompileDate(bool value) override { FIncludeCompileDate = value; }
  void SetLinkFileAndProductVersion(bool value) override { FLinkFileAndProductVersion = value; }
  void SetAutoUpdateFileVersionString(bool value) override { FAutoUpdateFileVersionString = value; }
  void SetAutoUpdateProductVersionString(bool value) override { FAutoUpdateProductVersionString = value; }
  void SetAutoIncBuild(bool value) override { FAutoIncBuild = value; }
  void SetIncludeVerInfo(bool value) override { FIncludeVersionInfo = value; }
  void SetProductVersionString(const String& value) override { SetVersionInfoKey(u"ProductVersion", value); }
  void SetFileVersionString(const String& value) override { SetVersionInfoKey(u"FileVersion", value); }
  void SetVersionInfoKey(const String& name, const String& value) override;
  void RemoveVersionInfoKey(const String& name) override;

  // IVersionInformation
  bool GetAutoIncBuild() const override { return FAutoIncBuild; }
  bool GetIncludeVerInfo() const override { return FIncludeVersionInfo; }
  String GetCompileDate() const override;
  int32_t GetMajorVersion() const override { return FMajorVer; }
  int32_t GetMinorVersion() const override { return FMinorVer; }
  int32_t GetReleaseVersion() const override { return FReleaseVer; }
  int32_t GetBuildVersion() const override { return FBuildVer; }
  String GetProductVersion() const override;
  String GetFileVersion() const override;
  String GetProductVersionString() const override;
  String GetFileVersionString() const override;
  bool GetIsDebugFlag() const override { return FIsDebug; }
  bool GetIsPrivateFlag() const override { return FIsPrivate; }
  bool GetIsPreReleaseFlag() const override { return FIsPreRelease; }
  bool GetIsSpecialFlag() const override { return FIsSpecial; }
  bool GetIsDLLFileType() const override { return FIsDLL; }
  bool GetIsDriverFileType() const override { return FIsDRV; }
  bool GetIsVXDFileType() const override { return FIsVXD; }
  uint32_t GetFileSubType() const override { return FFileSubType; }
  int32_t GetLocale() const override { return FLocale; }
  int32_t GetCodePage() const override { return FCodePage; }
  String GetVersionInfoKeys() const override;
  bool GetIncludeCompileDate() const override { return FIncludeCompileDate; }
  bool GetLinkFileAndProductVersion() const override { return FLinkFileAndProductVersion; }
  bool GetAutoUpdateFileVersionString() const override { return FAutoUpdateFileVersionString; }
  bool GetAutoUpdateProductVersionString() const override { return FAutoUpdateProductVersionString; }
  bool TryExpandExpression(const String& propname, const String& value, bool failIfBlank,
                           String& newvalue) const override;

 private:
  String KeyValue(const String& name) const;

  TTryExpandProc FExpandProc;
  bool FAutoIncBuild = true;
  int32_t FMajorVer = 0, FMinorVer = 0, FReleaseVer = 0, FBuildVer = 0;
  String FProductVersion;
  bool FIsDebug = false, FIsPreRelease = false, FIsSpecial = false, FIsPrivate = false;
  bool FIsDLL = false, FIsDRV = false, FIsVXD = false;
  uint32_t FFileSubType = 0;
  int32_t FLocale = 1033;
  int32_t FCodePage = 1252;
  std::unique_ptr<TStringList> FVersionInfoKeys;
  bool FIncludeCompileDate = false;
  bool FLinkFileAndProductVersion = true;
  bool FAutoUpdateFileVersionString = true;
  bool FAutoUpdateProductVersionString = false;
  bool FIncludeVersionInfo = true;
};

// Class operations on version information; any thread may call them.
class TVersionInfo {
 public:
  TVersionInfo() = delete;

  // The version block of a PE file. An empty name means the running program, which answers the
  // version of this build. A file without a readable version block (missing, not PE, truncated,
  // offsets outside the file) sends "Version Information block not in file" and gives an empty
  // record; a block that is no version tree gives the names with Loaded false. Never raises.
  static TVersionRec GetVersion(const String& sFileName = String(), const TVersionInfoMessageProc& onMessage = {});
  // The same over a PE image in memory (`fileName` only names it in the record). Never reads
  // outside `image`.
  static TVersionRec GetVersionFromImage(std::string_view image, const String& fileName,
                                         const TVersionInfoMessageProc& onMessage = {});
  // One version string of the first translation; empty when the file, its block, its
  // translation or the string is missing.
  static String GetCustomValue(const String& sFileName, const String& sName);
  static String GetCustomValueFromImage(std::string_view image, const String& sName);
  // "0x<flags>L" of a model (debug 0x01, pre-release 0x02, private 0x08, special 0x20); empty when
  // the object is no IVersionInformation.
  static String GetFileFlagString(const IWritableVersionInformation* aVersionImplementer);
  // Appends the VERSIONINFO statement to sList; true when the whole script was written. A failed
  // expansion or a callback that skips ends it with false, keeping the lines written so far.
  static bool GenerateVersionInfoRC(IVersionInformation& versionInfo, TStringList& sList,
                                    const String& msbuildProjectName, bool bAddVersionHeader,
                                    const TGenerateResourceScriptCallback& scriptCallback = {});
};

}  // namespace ql
