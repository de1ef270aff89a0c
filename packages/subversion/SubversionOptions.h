// The machine-wide Subversion settings (machine INI, section "Subversion"): where the client lies,
// the default work folder, credentials and repository, and the defaults of several switches. The
// default password is kept encrypted in the INI file.
#pragma once

#include "core/appservices/options/Options.h"
#include "packages/subversion/SubversionConst.h"

namespace ql::svnpack {

// The settings as the rest of the package sees them, without the loading and saving side, which
// belongs to TQLOptionsObject. Getters return copies, so a text already fetched does not follow a
// later change, and a new value has to go in through a setter.
class IQLSubversionOptions {
 public:
  // Virtual because the object is held and released through pointers to this interface.
  virtual ~IQLSubversionOptions() = default;
  virtual TSVNAccessMethod GetAccessMethod() const = 0;
  virtual String GetArgsFile() const = 0;
  virtual String GetSubversionLocation() const = 0;
  virtual void SetSubversionLocation(const String& value) = 0;
  virtual bool GetSubversionDebugLogging() const = 0;
  virtual void SetSubversionDebugLogging(bool value) = 0;
  virtual String GetDefUser() const = 0;
  virtual void SetDefUser(const String& value) = 0;
  // Returns the plain text. Encryption happens just on the way to and from the INI file, so
  // callers must not decrypt it again or write it out as it is.
  virtual String GetDefPassword() const = 0;
  virtual bool GetDontChangeFiles() const = 0;
  virtual void SetDontChangeFiles(bool value) = 0;
  virtual void SetDefPassword(const String& value) = 0;
  // The enumerators cl0 to cl9 have the values 0 to 9, so the result converts directly to the
  // level number.
  virtual TSVNCompressionLevel GetNetworkCompression() const = 0;
  virtual void SetNetworkCompression(TSVNCompressionLevel value) = 0;
  virtual bool GetMakeFilesReadOnly() const = 0;
  virtual void SetMakeFilesReadOnly(bool value) = 0;
  virtual String GetConfigDir() const = 0;
  virtual String GetCustomTunnel() const = 0;
  virtual String GetDefaultRepository() const = 0;
  virtual String GetDefaultWorkFolder() const = 0;
  virtual String GetDiff3Command() const = 0;
  virtual String GetEditorCommand() const = 0;
  virtual String GetEncoding() const = 0;
  virtual String GetHost() const = 0;
  virtual void SetConfigDir(const String& value) = 0;
  virtual bool GetQuiet() const = 0;
  virtual void SetQuiet(bool value) = 0;
  // The way from this interface to the options object, since the interface does not derive from
  // TQLOptionsObject. The pointer does not own anything: it is the object itself and is valid as
  // long as something else keeps that object alive.
  virtual TQLOptionsObject* GetImplementation() = 0;
  virtual String GetPath() const = 0;
  virtual int GetPort() const = 0;
  virtual bool GetUseSSHTunnel() const = 0;
  virtual void SetAccessMethod(TSVNAccessMethod value) = 0;
  virtual void SetArgsFile(const String& value) = 0;
  virtual void SetCustomTunnel(const String& value) = 0;
  virtual void SetDefaultRepository(const String& value) = 0;
  virtual void SetDefaultWorkFolder(const String& value) = 0;
  virtual void SetDiff3Command(const String& value) = 0;
  virtual void SetEditorCommand(const String& value) = 0;
  virtual void SetEncoding(const String& value) = 0;
  virtual void SetHost(const String& value) = 0;
  virtual void SetPath(const String& value) = 0;
  virtual void SetPort(int value) = 0;
  virtual void SetUseSSHTunnel(bool value) = 0;
};
using IQLSubversionOptionsPtr = std::shared_ptr<IQLSubversionOptions>;

// Thread-safety: none; the options service owns the one object, and actions read it on their
// own thread while no page edits it.
class TSubversionOptions final : public TQLOptionsObject, public IQLSubversionOptions {
  QL_CLASS(TSubversionOptions)

 public:
  // Together with GetCategory this is the key under which SubversionOptions() finds the object.
  // Both are static so that the lookup needs no instance.
  static String GetName() { return u"Subversion (SVN)"; }
  static String GetCategory() { return u"Version Control Systems"; }
  TQLOptionsObjectClassRef GetClass() const override;
  // Names the INI section, [Subversion]. It differs from the name above, and changing it would
  // leave settings already saved under the old section unread.
  String GetOptionKey() const override { return u"Subversion"; }
  // Replaces every field, so edits not yet saved are lost when it runs on an object in use.
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;
  // Converts to the other base class; the address can differ from that of the interface, so a
  // reinterpreting cast would not do instead.
  TQLOptionsObject* GetImplementation() override { return this; }

  TSVNAccessMethod GetAccessMethod() const override { return FAccessMethod; }
  // Like the other setters, this goes through Change, which leaves the modified mark alone when
  // the value is equal. With a user of "ann", setting "ann" again changes nothing, while "Ann"
  // marks the object modified. Assigning a field directly would skip the mark.
  void SetAccessMethod(TSVNAccessMethod value) override { Change(FAccessMethod, value); }
  String GetArgsFile() const override { return FArgsFile; }
  void SetArgsFile(const String& value) override { Change(FArgsFile, value); }
  String GetSubversionLocation() const override { return FSubversionLocation; }
  // The value has three names: the property SubversionLocation, this field and the INI key
  // SubversionPath.
  void SetSubversionLocation(const String& value) override { Change(FSubversionLocation, value); }
  bool GetSubversionDebugLogging() const override { return FSubversionDebugLogging; }
  void SetSubversionDebugLogging(bool value) override { Change(FSubversionDebugLogging, value); }
  String GetDefUser() const override { return FDefaultUser; }
  void SetDefUser(const String& value) override { Change(FDefaultUser, value); }
  String GetDefPassword() const override { return FDefaultPassword; }
  // Takes the plain text; SaveOptions encrypts it when it is written.
  void SetDefPassword(const String& value) override { Change(FDefaultPassword, value); }
  bool GetDontChangeFiles() const override { return FDontChangeFiles; }
  void SetDontChangeFiles(bool value) override { Change(FDontChangeFiles, value); }
  TSVNCompressionLevel GetNetworkCompression() const override { return FNetworkCompression; }
  // Takes the enumeration, so the range check for stored numbers is in LoadOptions and not here.
  void SetNetworkCompression(TSVNCompressionLevel value) override { Change(FNetworkCompression, value); }
  bool GetMakeFilesReadOnly() const override { return FMakeFilesReadOnly; }
  void SetMakeFilesReadOnly(bool value) override { Change(FMakeFilesReadOnly, value); }
  String GetConfigDir() const override { return FConfigDir; }
  void SetConfigDir(const String& value) override { Change(FConfigDir, value); }
  String GetCustomTunnel() const override { return FCustomTunnel; }
  void SetCustomTunnel(const String& value) override { Change(FCustomTunnel, value); }
  String GetDefaultRepository() const override { return FDefaultRepository; }
  void SetDefaultRepository(const String& value) override { Change(FDefaultRepository, value); }
  String GetDefaultWorkFolder() const override { return FDefaultWorkFolder; }
  void SetDefaultWorkFolder(const String& value) override { Change(FDefaultWorkFolder, value); }
  String GetDiff3Command() const override { return FDiff3Command; }
  void SetDiff3Command(const String& value) override { Change(FDiff3Command, value); }
  String GetEditorCommand() const override { return FEditorCommand; }
  void SetEditorCommand(const String& value) override { Change(FEditorCommand, value); }
  String GetEncoding() const override { return FEncoding; }
  void SetEncoding(const String& value) override { Change(FEncoding, value); }
  String GetHost() const override { return FHost; }
  void SetHost(const String& value) override { Change(FHost, value); }
  bool GetQuiet() const override { return FQuiet; }
  void SetQuiet(bool value) override { Change(FQuiet, value); }
  String GetPath() const override { return FPath; }
  void SetPath(const String& value) override { Change(FPath, value); }
  int GetPort() const override { return FPort; }
  // The number is kept as given, so a caller that needs a valid port has to check it.
  void SetPort(int value) override { Change(FPort, value); }
  bool GetUseSSHTunnel() const override { return FUseSSHTunnel; }
  void SetUseSSHTunnel(bool value) override { Change(FUseSSHTunnel, value); }

 private:
  // The initial values from here on match the fallbacks in LoadOptions. A new default has to be
  // changed in both places, or a fresh object and one loaded from an empty section would differ. A
  // new setting needs a field here, a line in LoadOptions and in SaveOptions, and a property
  // binding.
  String FSubversionLocation;
  String FDefaultWorkFolder;
  String FDefaultUser;
  // Held in plain text while the object lives; the encrypted form exists just in the INI file.
  String FDefaultPassword;
  bool FSubversionDebugLogging = false;
  // Also the value used when the stored number is outside 0 to 9.
  TSVNCompressionLevel FNetworkCompression = cl0;
  // Stored under the key MakeFileReadOnly, without the s.
  bool FMakeFilesReadOnly = false;
  bool FDontChangeFiles = false;
  String FConfigDir;
  String FDiff3Command;
  String FEditorCommand;
  String FDefaultRepository;
  // Also the value used when the stored number matches no access method.
  TSVNAccessMethod FAccessMethod = amFile;
  String FCustomTunnel;
  bool FUseSSHTunnel = false;
  String FHost;
  // 0 is what loading gives when the section has no Port key.
  int FPort = 0;
  String FPath;
  String FEncoding;
  bool FQuiet = false;
  String FArgsFile;
};

// The registered options object, or nullptr when none is registered.
IQLSubversionOptionsPtr SubversionOptions();
// Registers the class with the options service under the image "Subversion".
void RegisterOptions();

}  // namespace ql::svnpack
