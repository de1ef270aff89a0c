// The Subversion settings object.
#include "packages/subversion/SubversionOptions.h"

#include "core/appservices/options/Def.h"

namespace ql::svnpack {

// Binds each published property name to its getter and setter, so a value set by name goes through
// the setter and can mark the object modified. These names are separate from the INI keys used
// below. SubversionLocation is stored as SubversionPath, DefaultPassword as DefaultPwd and
// MakeFilesReadOnly as MakeFileReadOnly, so renaming one side does not rename the other.
QL_DEFINE_CLASS(TSubversionOptions, TQLOptionsObject) {
  using T = TSubversionOptions;
  b.String(u"SubversionLocation", &T::GetSubversionLocation, &T::SetSubversionLocation);
  b.String(u"DefaultWorkFolder", &T::GetDefaultWorkFolder, &T::SetDefaultWorkFolder);
  b.String(u"DefaultUser", &T::GetDefUser, &T::SetDefUser);
  b.String(u"DefaultPassword", &T::GetDefPassword, &T::SetDefPassword);
  b.Bool(u"SubversionDebugLogging", &T::GetSubversionDebugLogging, &T::SetSubversionDebugLogging);
  b.Enum<TSVNCompressionLevel>(u"NetworkCompression", &T::GetNetworkCompression, &T::SetNetworkCompression);
  b.Bool(u"MakeFilesReadOnly", &T::GetMakeFilesReadOnly, &T::SetMakeFilesReadOnly);
  b.Bool(u"DontChangeFiles", &T::GetDontChangeFiles, &T::SetDontChangeFiles);
  b.String(u"ConfigDir", &T::GetConfigDir, &T::SetConfigDir);
  b.String(u"Diff3Command", &T::GetDiff3Command, &T::SetDiff3Command);
  b.String(u"EditorCommand", &T::GetEditorCommand, &T::SetEditorCommand);
  b.String(u"DefaultRepository", &T::GetDefaultRepository, &T::SetDefaultRepository);
  b.Enum<TSVNAccessMethod>(u"AccessMethod", &T::GetAccessMethod, &T::SetAccessMethod);
  b.String(u"CustomTunnel", &T::GetCustomTunnel, &T::SetCustomTunnel);
  b.Bool(u"UseSSHTunnel", &T::GetUseSSHTunnel, &T::SetUseSSHTunnel);
  b.String(u"Host", &T::GetHost, &T::SetHost);
  b.Integer(u"Port", &T::GetPort, &T::SetPort);
  b.String(u"Path", &T::GetPath, &T::SetPath);
  b.String(u"Encoding", &T::GetEncoding, &T::SetEncoding);
  b.Bool(u"Quiet", &T::GetQuiet, &T::SetQuiet);
  b.String(u"ArgsFile", &T::GetArgsFile, &T::SetArgsFile);
}

// The same class reference that RegisterOptions hands to the service.
TQLOptionsObjectClassRef TSubversionOptions::GetClass() const { return OptionsClassOf<TSubversionOptions>(); }

// Assigns the fields directly and not through the setters, so loading does not mark the object
// modified. The fallback given for each key equals the initial value of its field, so keys absent
// from the section leave the same state as a new object.
void TSubversionOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FSubversionLocation = reader->ReadString(u"SubversionPath", String());
  FDefaultWorkFolder = reader->ReadString(u"DefaultWorkFolder", String());
  FDefaultUser = reader->ReadString(u"DefaultUser", String());
  String cipher;
  if (reader->ValueExists(u"DefaultPwd")) cipher = reader->ReadString(u"DefaultPwd", String());
  try {
    // When the key is absent the empty text takes this path too, and the password ends up empty.
    FDefaultPassword = DecryptString(cipher);
  } catch (const Exception&) {
    // A value that is no cipher text of ours (typed into the INI by hand) is not a password we
    // can use; the rest of the settings still load.
    FDefaultPassword.clear();
  }
  FSubversionDebugLogging = reader->ReadBool(u"SubversionDebugLogging", false);
  const int compression = reader->ReadInteger(u"NetworkCompression", 0);
  // The number comes from a file that can be edited by hand, so it is checked before the cast: 5
  // gives cl5, while 12 or -1 falls back to cl0.
  FNetworkCompression = compression >= cl0 && compression <= cl9 ? static_cast<TSVNCompressionLevel>(compression) : cl0;
  FMakeFilesReadOnly = reader->ReadBool(u"MakeFileReadOnly", false);
  FDontChangeFiles = reader->ReadBool(u"DontChangeFiles", false);
  FConfigDir = reader->ReadString(u"ConfigDir", String());
  FDiff3Command = reader->ReadString(u"Diff3Command", String());
  FEditorCommand = reader->ReadString(u"EditorCommand", String());
  FDefaultRepository = reader->ReadString(u"DefaultRepository", String());
  const int method = reader->ReadInteger(u"AccessMethod", 0);
  // The same guard for the access method: 3 is amSvn, and 4 or a negative number becomes amFile.
  FAccessMethod = method >= amFile && method <= amSvn ? static_cast<TSVNAccessMethod>(method) : amFile;
  FCustomTunnel = reader->ReadString(u"CustomTunnel", String());
  FUseSSHTunnel = reader->ReadBool(u"UseSSHTunnel", false);
  FHost = reader->ReadString(u"Host", String());
  FPort = reader->ReadInteger(u"Port", 0);
  FPath = reader->ReadString(u"Path", String());
  FEncoding = reader->ReadString(u"Encoding", String());
  // Edited on the option page and read by the actions, so kept like the rest.
  FQuiet = reader->ReadBool(u"Quiet", false);
  FArgsFile = reader->ReadString(u"ArgsFile", String());
}

// Each key must be spelled exactly as in LoadOptions, or the value is written but never read back.
// The writer is left uncommitted, so the caller has to commit it.
void TSubversionOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteString(u"SubversionPath", FSubversionLocation);
  writer->WriteString(u"DefaultWorkFolder", FDefaultWorkFolder);
  writer->WriteString(u"DefaultUser", FDefaultUser);
  // Counterpart of DecryptString in LoadOptions; the field itself holds the plain text. The key is
  // written even when there is no password.
  writer->WriteString(u"DefaultPwd", EncryptString(FDefaultPassword));
  writer->WriteBool(u"SubversionDebugLogging", FSubversionDebugLogging);
  // Stored as the position in the enumeration, as is AccessMethod below. Reordering either
  // enumeration would change the meaning of files already saved.
  writer->WriteInteger(u"NetworkCompression", FNetworkCompression);
  writer->WriteBool(u"MakeFileReadOnly", FMakeFilesReadOnly);
  writer->WriteBool(u"DontChangeFiles", FDontChangeFiles);
  writer->WriteString(u"ConfigDir", FConfigDir);
  writer->WriteString(u"Diff3Command", FDiff3Command);
  writer->WriteString(u"EditorCommand", FEditorCommand);
  writer->WriteString(u"DefaultRepository", FDefaultRepository);
  writer->WriteInteger(u"AccessMethod", FAccessMethod);
  writer->WriteString(u"CustomTunnel", FCustomTunnel);
  writer->WriteBool(u"UseSSHTunnel", FUseSSHTunnel);
  writer->WriteString(u"Host", FHost);
  writer->WriteInteger(u"Port", FPort);
  writer->WriteString(u"Path", FPath);
  writer->WriteString(u"Encoding", FEncoding);
  writer->WriteBool(u"Quiet", FQuiet);
  writer->WriteString(u"ArgsFile", FArgsFile);
}

// Looks the object up by the category and name that the class itself declares. The result is
// nullptr when there is no service, and also when the object found does not implement the
// interface, so callers must test it before use.
IQLSubversionOptionsPtr SubversionOptions() {
  std::shared_ptr<IOptionsService> service = OptionsService();
  if (!service) return nullptr;
  return std::dynamic_pointer_cast<IQLSubversionOptions>(
      service->GetOptionsObject(TSubversionOptions::GetCategory(), TSubversionOptions::GetName()));
}

// Needs the options service to exist already, unlike SubversionOptions(), which returns nullptr
// without one. Until this has run, the class is not known to the service under its category and
// name.
void RegisterOptions() { OptionsService()->RegisterOptionsClass(OptionsClassOf<TSubversionOptions>(), u"Subversion"); }

}  // namespace ql::svnpack
