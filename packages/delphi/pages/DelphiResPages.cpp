/*
 * Three settings pages copy values between their controls and a Delphi compiler action:
 * ReadActionData fills the controls and refreshes which are enabled, WriteActionData stores them
 * back. Event methods such as ChangeCompiler, ChangeSource and DelphiVersionChange update the
 * remembered state, and on the resource compiler and SDK pages also rerun the enabling rule.
 * LoadSettingsFromProject lets the resource and version pages take values from a project on disk.
 * The resource page does so through a small parser that splits a .res file into entries, from
 * which a manifest is written out; an icon can be rebuilt from the same entries.
 */
#include "packages/delphi/pages/DelphiResPages.h"

#include <algorithm>
#include <cstring>

#include "base/Exception.h"
#include "packages/delphi/options/DelphiOptions.h"
#include "packages/delphi/versioninfo/DelphiVersionInfo.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "packages/delphi/xml/DelphiXMLUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

QL_DEFINE_CLASS(TDelphiResourceCompilerFrame, TQLDelphiEditFrame) {}
QL_DEFINE_CLASS(TPlatformSDKFrame, TQLDelphiEditFrame) {}
QL_DEFINE_CLASS(TDelphiVersionInfoFrame, TQLDelphiEditFrame) {}

namespace {

// An empty name counts as a missing file, so callers may pass an unset path without a test of
// their own.
bool ResFileExists(const String& file) { return !file.empty() && winfiles::FileExists(ToUtf8(file)); }

// A resource file holds icons, version blocks and a manifest: far below this.
constexpr uint64_t kMaxResourceFileSize = 64u << 20;

std::string ReadBytes(const String& fileName) {
  return CurrentFileSystem().ReadFile(ToUtf8(fileName), TReadOptions{.MaxSize = kMaxResourceFileSize});
}

// A little-endian reader over the file's bytes that refuses to run past the end.
class TResReader {
 public:
  // Both arguments are held by reference, so the byte string and the file name must outlive the
  // reader.
  TResReader(const std::string& bytes, const String& fileName) : FBytes(bytes), FFileName(fileName) {}
  size_t Pos() const { return FPos; }
  bool AtEnd() const { return FPos >= FBytes.size(); }
  uint32_t U32() { return Take(4); }
  uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
  // A numbered (0xFFFF, id) or named (UTF-16, zero-terminated) type or name.
  void IdOrName(int& id, String& name) {
    // The first word decides the form. 0xFFFF means the next word is the number; any other word is
    // already the first character of a name, and zero means an empty name. A named entry leaves id
    // untouched, so it must start out negative for NameMatches to compare the name.
    const uint16_t first = U16();
    if (first == 0xFFFF) {
      id = U16();
      return;
    }
    // A name with no terminator ends in Fail, because U16 refuses to read past the last byte.
    for (uint16_t c = first; c != 0; c = U16()) name.push_back(static_cast<Char>(c));
  }
  std::string Bytes(size_t size) {
    Need(size);
    std::string part = FBytes.substr(FPos, size);
    FPos += size;
    return part;
  }
  void Seek(size_t pos) {
    // A position equal to the size is allowed: it is the end of the file, where AtEnd becomes
    // true.
    if (pos > FBytes.size()) Fail();
    FPos = pos;
  }
  [[noreturn]] void Fail() const { throw Exception(u"Invalid resource file: " + FFileName); }

 private:
  // Subtracting from the size, rather than adding to FPos, keeps a huge size from wrapping round
  // and passing the test. The subtraction cannot go below zero because Seek, Take and Bytes keep
  // FPos within the data.
  void Need(size_t size) const {
    if (size > FBytes.size() - FPos) Fail();
  }
  uint32_t Take(int size) {
    Need(static_cast<size_t>(size));
    uint32_t value = 0;
    // Goes from the highest byte down, so the bytes 20 01 00 00 give 0x00000120. The cast to
    // uint8_t stops bytes of 0x80 and above from being sign-extended into the upper bits.
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(FBytes[FPos + i]);
    FPos += static_cast<size_t>(size);
    return value;
  }
  const std::string& FBytes;
  const String& FFileName;
  size_t FPos = 0;
};

// A numbered resource matches only if the wanted text parses to the same number: "1" finds id 1,
// while "MAINICON" finds no numbered entry. A named one is compared without regard to case.
bool NameMatches(int id, const String& name, StringView wanted) {
  if (id >= 0) {
    int32_t number;
    return TryStrToInt(wanted, number) && number == id;
  }
  return SameText(name, wanted);
}

}  // namespace

// Reads entries one after another: two sizes, type, name, the rest of the header, then the data.
// Any size that does not fit the file throws through Fail, so the caller gets either the whole
// list or an exception.
std::vector<TResourceEntry> ReadResourceFile(const String& fileName) {
  const std::string bytes = ReadBytes(fileName);
  TResReader reader(bytes, fileName);
  std::vector<TResourceEntry> entries;
  while (!reader.AtEnd()) {
    const size_t start = reader.Pos();
    const uint32_t dataSize = reader.U32();
    const uint32_t headerSize = reader.U32();
    // The smallest header is 16 bytes: two 4-byte sizes plus a numbered type and a numbered name
    // of 4 bytes each. The minimum also makes each pass move forward, so the loop ends.
    if (headerSize < 16) reader.Fail();
    TResourceEntry entry;
    reader.IdOrName(entry.TypeId, entry.TypeName);
    reader.IdOrName(entry.NameId, entry.Name);
    // Type and name must lie within the declared header; otherwise the Seek below would step back
    // into bytes already read.
    if (reader.Pos() > start + headerSize) reader.Fail();
    // Jumps over the header fields that are not kept, along with any padding after the names.
    reader.Seek(start + headerSize);
    entry.Data = reader.Bytes(dataSize);
    // Entries start on 4-byte boundaries, so the position is rounded up: 45 becomes 48, and 48
    // stays 48.
    const size_t next = (reader.Pos() + 3) & ~size_t(3);
    // The last entry may lack its padding, in which case the rounded position lies past the end
    // and is cut back to it.
    reader.Seek(std::min(next, bytes.size()));
    // The file's leading empty entry marks the format; it holds nothing.
    if (!(entry.TypeId == 0 && entry.NameId == 0 && dataSize == 0)) entries.push_back(std::move(entry));
  }
  return entries;
}

// The first match wins. The result points into the vector, so it holds only while the vector lives
// and is not changed; nullptr means no match.
const TResourceEntry* FindResource(const std::vector<TResourceEntry>& entries, int typeId, StringView name) {
  for (const TResourceEntry& entry : entries)
    if (entry.TypeId == typeId && NameMatches(entry.NameId, entry.Name, name)) return &entry;
  return nullptr;
}

// Rebuilds a standalone icon file from a group resource and its separate image resources. The
// result is a 6-byte header, one 16-byte directory entry per image, then the images in the same
// order. A missing group, a group too short for its count or a missing image gives nullopt rather
// than a partial icon.
std::optional<std::string> ExtractIcon(const std::vector<TResourceEntry>& entries, StringView groupName) {
  const TResourceEntry* group = FindResource(entries, kResGroupIcon, groupName);
  if (!group || group->Data.size() < 6) return std::nullopt;
  const std::string& dir = group->Data;
  // The image count is the little-endian word at bytes 4 and 5 of the group header.
  const size_t count = static_cast<uint8_t>(dir[4]) | (static_cast<uint8_t>(dir[5]) << 8);
  // A group entry takes 14 bytes: with 3 images the group must hold at least 6 + 42 = 48 bytes.
  // This check makes the fixed-position reads in the loop valid.
  if (dir.size() < 6 + count * 14) return std::nullopt;
  // The file's directory entries point at the images; the group's name them by resource id.
  std::string head = dir.substr(0, 6), images;
  // Image data begins after the complete directory. With 2 images the first offset is 6 + 32 = 38,
  // and each later one grows by the size of the image before it.
  size_t offset = 6 + count * 16;
  for (size_t i = 0; i < count; ++i) {
    const std::string item = dir.substr(6 + i * 14, 14);
    // The last two bytes of a group entry are the id of the image resource, which FindResource
    // takes as decimal text.
    const int id = static_cast<uint8_t>(item[12]) | (static_cast<uint8_t>(item[13]) << 8);
    const TResourceEntry* image = FindResource(entries, kResIcon, IntToStr(id));
    if (!image) return std::nullopt;
    // The first 8 bytes are the same in both layouts. The 4-byte size and 4-byte offset added
    // below bring the entry to 16 bytes; the size comes from the image data itself, not from the
    // group.
    head += item.substr(0, 8);
    const uint32_t size = static_cast<uint32_t>(image->Data.size());
    for (uint32_t v : {size, static_cast<uint32_t>(offset)})
      for (int b = 0; b < 4; ++b) head.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    images += image->Data;
    offset += size;
  }
  return head + images;
}

// ---- resource compiler page ----

TDelphiResourceCompilerFrame::TDelphiResourceCompilerFrame()
    : rbCompiler{Create<TCheckBox>(u"rbBorland"), Create<TCheckBox>(u"rbMicrosoft"), Create<TCheckBox>(u"rbOther")},
      txtLocation(Create<TEdit>(u"txtLocation")),
      txtParameters(Create<TEdit>(u"txtParameters")),
      txtManifest(Create<TEdit>(u"txtManifest")),
      txtVCLStyles(Create<TEdit>(u"txtVCLStyles")),
      chkIncludeManifest(Create<TCheckBox>(u"chkIncludeManifest")),
      chkCompileProjectResources(Create<TCheckBox>(u"chkCompileProjectResources")) {
  // The three boxes stand for one property, and their index in rbCompiler is the value of
  // TQLDelphiResourceCompiler that is read and written.
  LabelBoundAccel(rbCompiler[0], u"Embarcadero (BRCC32.EXE)", u"ResourceCompilerType",
                  u"Compiler: Embarcadero (BRCC32.EXE), Microsoft (RC.EXE) or Other");
  LabelBoundAccel(rbCompiler[1], u"Microsoft (RC.EXE)", String());
  LabelBoundAccel(rbCompiler[2], u"Other", String());
  LabelBoundAccel(txtLocation, u"Resource compiler location", u"ResourceCompilerPath");
  LabelBoundAccel(
      txtParameters, u"Resource compiler parameters", u"ResourceCompilerOptions",
      u"Resource compiler parameters: %1% is replaced by the resource script file name and %2% by the output "
      u"file name");
  LabelBoundAccel(chkIncludeManifest, u"Include manifest file in resources", u"IncludeManifest");
  LabelBoundAccel(txtManifest, u"Include manifest file in resources", u"ManifestFile");
  LabelBoundAccel(txtVCLStyles, u"Custom VCL styles", u"CustomVCLStyles");
  LabelBoundAccel(chkCompileProjectResources, u"Compile project resources (D2009 or later)",
                  u"CompileProjectResources");
}

void TDelphiResourceCompilerFrame::ReadActionData(const TCustomDelphiCompilerAction& action) {
  // Must be set before DoUpdateState, which enables controls by version.
  FVersion = action.GetDelphiVersion();
  for (int i = 0; i < 3; ++i) rbCompiler[i]->SetChecked(static_cast<int>(action.GetResourceCompilerType()) == i);
  txtLocation->SetText(action.GetResourceCompilerPath());
  txtParameters->SetText(action.GetResourceCompilerOptions());
  chkIncludeManifest->SetChecked(action.GetIncludeManifest());
  txtManifest->SetText(action.GetManifestFile());
  txtVCLStyles->SetText(action.GetOptCustomVCLStyles());
  chkCompileProjectResources->SetChecked(action.GetCompileProjectResources());
  DoUpdateState();
}

void TDelphiResourceCompilerFrame::WriteActionData(TCustomDelphiCompilerAction& action) const {
  // With no box checked, the action keeps the compiler type it had.
  for (int i = 0; i < 3; ++i)
    if (rbCompiler[i]->GetChecked()) action.SetResourceCompilerType(static_cast<TQLDelphiResourceCompiler>(i));
  // Text is stored even from disabled boxes, so a custom location survives a switch back to the
  // first compiler.
  action.SetResourceCompilerPath(txtLocation->GetText());
  action.SetResourceCompilerOptions(txtParameters->GetText());
  action.SetIncludeManifest(chkIncludeManifest->GetChecked());
  action.SetManifestFile(txtManifest->GetText());
  action.SetOptCustomVCLStyles(txtVCLStyles->GetText());
  action.SetCompileProjectResources(chkCompileProjectResources->GetChecked());
}

// Offers defaults when a compiler other than the first is chosen, filling only empty boxes so that
// what the user typed stays. The location comes from the Delphi options if they are available.
void TDelphiResourceCompilerFrame::ChangeCompiler() {
  if (!rbCompiler[0]->GetChecked()) {
    if (Trim(txtLocation->GetText()).empty()) {
      auto options = DelphiOptions();
      if (options) txtLocation->SetText(options->GetResourceCompilerLocation());
    }
    // %1% is the placeholder for the resource script's file name. Unlike the location, this text
    // is not trimmed, so a box holding only spaces counts as filled.
    if (txtParameters->GetText().empty()) txtParameters->SetText(u"%1%");
  }
  DoUpdateState();
}

void TDelphiResourceCompilerFrame::DelphiVersionChange(TCompilerVersion version, TPlatform, bool, const String&) {
  FVersion = version;
  DoUpdateState();
}

// Only enables or disables; no value is changed here. Location and parameters apply to the second
// and third compilers, while the last two controls depend on the Delphi version alone.
void TDelphiResourceCompilerFrame::DoUpdateState() {
  const bool custom = !rbCompiler[0]->GetChecked();
  txtLocation->SetEnabled(custom);
  txtParameters->SetEnabled(custom);
  txtVCLStyles->SetEnabled(Ord(FVersion) >= Ord(TCompilerVersion::DelphiXE2));
  chkCompileProjectResources->SetEnabled(Ord(FVersion) > 12);
}

namespace {

// A name given in the field wins. Otherwise the manifest sits beside the project: App.dproj gives
// AppManifest.xml.
String ManifestPath(const String& field, const String& projectFile) {
  return field.empty() ? DelphiChangeExt(projectFile, u"") + u"Manifest.xml" : field;
}

// The manifest's text as UTF-8 (a UTF-16 resource is converted).
std::string ManifestUtf8(const std::string& data) {
  // UTF-16 is recognized only by the leading bytes FF FE; data without them passes through
  // unchanged, including data too short to hold them.
  if (data.size() >= 2 && static_cast<uint8_t>(data[0]) == 0xFF && static_cast<uint8_t>(data[1]) == 0xFE)
    return ToUtf8(FromUtf16LE(data.data(), data.size(), true));
  return data;
}

}  // namespace

bool TDelphiResourceCompilerFrame::ExtractManifest(const String& projectFile, const String& manifest, String& resFile,
                                                   bool& hasRes) {
  resFile = DelphiChangeExt(projectFile, u".res");
  hasRes = ResFileExists(resFile);
  if (!hasRes) return false;
  const std::vector<TResourceEntry> entries = ReadResourceFile(resFile);
  // The text "1" is parsed by NameMatches, so this finds the manifest with the numeric id 1.
  const TResourceEntry* entry = FindResource(entries, kResManifest, u"1");
  if (!entry) return false;
  WriteFileBytes(manifest, ManifestUtf8(entry->Data));
  // The controls change only after the file is written, so a failed write leaves the page as it
  // was.
  txtManifest->SetText(manifest);
  chkIncludeManifest->SetChecked(true);
  return true;
}

// Works in a fixed order: back up the current manifest, remove it, extract a new one, and on
// failure restore from the backup. An empty field means the default path beside the project. The
// .bak file stays on disk after success.
void TDelphiResourceCompilerFrame::RegenerateManifestFile(const String& projectFile) {
  const String manifest = ManifestPath(txtManifest->GetText(), projectFile);
  IFileSystem& files = CurrentFileSystem();
  const std::string path = ToUtf8(manifest), backup = ToUtf8(manifest + u".bak");
  if (ResFileExists(manifest)) {
    try {
      // The copy comes before the removal, and if it fails the method stops here with the current
      // manifest still in place.
      files.ReplaceFile(backup, files.ReadFile(path, TReadOptions{.MaxSize = kMaxResourceFileSize}));
    } catch (const Exception& e) {
      throw Exception(u"Cannot back up \"" + manifest + u"\": " + e.Message());
    }
    try {
      files.RemoveFile(path);
    } catch (const Exception&) {  // the extraction replaces it whole anyway
    }
  }
  try {
    String resFile;
    bool hasRes = false;
    // A plain false is turned into an exception so that it takes the same restoring path below as
    // a failed read or write.
    if (!ExtractManifest(projectFile, manifest, resFile, hasRes))
      throw Exception(
          (hasRes ? u"The projects res file does not contain any manifest information. Unable to create manifest "
                    u"file. \r\n["
                  : u"The projects res file does not exist. Unable to create manifest file. \r\n[") +
          resFile + u"]");
  } catch (...) {
    // Nothing lost: the previous manifest comes back whatever failed.
    try {
      TFileStatus status;
      // When there was no manifest to back up there may be no .bak file either; the Stat test then
      // skips the restore.
      if (files.Stat(backup, status)) files.ReplaceFile(path, files.ReadFile(backup));
    } catch (const Exception&) {  // the extraction's own error is the one to tell
    }
    // The inner exception has been handled by now, so this rethrows the one from the extraction.
    throw;
  }
}

void TDelphiResourceCompilerFrame::LoadSettingsFromProject(const String& projectFile,
                                                           IDelphiCompilerOptions& settings) {
  // A manifest already named on the page is kept. Otherwise the default file is used if it exists,
  // and failing that one is extracted from the .res file, so loading settings can create a file
  // beside the project.
  if (txtManifest->GetText().empty()) {
    const String manifest = ManifestPath(String(), projectFile);
    if (ResFileExists(manifest)) {
      txtManifest->SetText(manifest);
      chkIncludeManifest->SetChecked(true);
    } else {
      String resFile;
      bool hasRes = false;
      try {
        // The result is not needed: on success ExtractManifest has set the controls itself, and on
        // failure they stay empty.
        ExtractManifest(projectFile, manifest, resFile, hasRes);
      } catch (const std::exception&) {
        // Silent here: the project's other settings still load.
      }
    }
  }
  txtVCLStyles->SetText(settings.GetCustomVCLStyles());
}

// ---- platform SDK page ----

TPlatformSDKFrame::TPlatformSDKFrame()
    : lblVersion(Create<TEdit>(u"lblVersion")),
      lblPlatform(Create<TEdit>(u"lblPlatform")),
      cboSource(Create<TComboBox>(u"cboSource")),
      txtSDKFile(Create<TEdit>(u"txtSDKFile")),
      txtSysRoot(Create<TEdit>(u"txtSysRoot")),
      txtLibPath(Create<TEdit>(u"txtLibPath")),
      txtFrameworkPath(Create<TEdit>(u"txtFrameworkPath")) {
  // The order must follow TPlatformSDKType, because the item index is cast to and from that type
  // and compared with its values in ApplyRule.
  for (const Char* item : {u"Use Project SDK Settings", u"Use Custom SDK Settings File", u"Use Custom SDK Settings"})
    cboSource->GetItems().Add(item);
  LabelBoundAccel(cboSource, u"Use Project SDK Settings", u"PlatformSDKType",
                  u"Use Project SDK Settings (ProjectSDK), Use Custom SDK Settings File (FileSDK) or Use Custom SDK "
                  u"Settings (CustomSDK)");
  LabelBoundAccel(txtSDKFile, u"SDK Settings File :", u"PlatformSDKFile");
  LabelBoundAccel(txtSysRoot, u"SDK Root :", u"PlatformSDKSysRoot");
  LabelBoundAccel(txtLibPath, u"Library Paths :", u"PlatformSDKLibPath");
  LabelBoundAccel(txtFrameworkPath, u"Framework Paths :", u"PlatformSDKFrameworkPath");
}

void TPlatformSDKFrame::ReadActionData(const TCustomDelphiCompilerAction& action) {
  cboSource->SetItemIndex(static_cast<int>(action.GetPlatformSDKTypeValue()));
  txtSDKFile->SetText(action.GetPlatformSDKFile());
  txtSysRoot->SetText(action.GetPlatformSDKSysRoot());
  txtLibPath->SetText(action.GetPlatformSDKLibPath());
  txtFrameworkPath->SetText(action.GetPlatformSDKFrameworkPath());
  // Comes last because it runs ApplyRule, which reads the source chosen above. It also fills the
  // version and platform labels.
  DelphiVersionChange(action.GetDelphiVersion(), action.GetPlatform(), false, action.GetConfigName());
}

void TPlatformSDKFrame::WriteActionData(TCustomDelphiCompilerAction& action) const {
  // A negative index means nothing is selected; the action then keeps its SDK type.
  if (cboSource->GetItemIndex() >= 0)
    action.SetPlatformSDKType(static_cast<TPlatformSDKType>(cboSource->GetItemIndex()));
  action.SetPlatformSDKFile(txtSDKFile->GetText());
  action.SetPlatformSDKSysRoot(txtSysRoot->GetText());
  action.SetPlatformSDKLibPath(txtLibPath->GetText());
  action.SetPlatformSDKFrameworkPath(txtFrameworkPath->GetText());
}

void TPlatformSDKFrame::DelphiVersionChange(TCompilerVersion version, TPlatform platform, bool, const String&) {
  FVersion = version;
  FPlatform = platform;
  lblVersion->SetText(CompilerVersionString(version));
  lblPlatform->SetText(PlatformToString(platform));
  ApplyRule();
}

void TPlatformSDKFrame::DelphiPlatformChange(TPlatform newPlatform, TPlatform, bool) {
  FPlatform = newPlatform;
  lblPlatform->SetText(PlatformToString(newPlatform));
  ApplyRule();
}

void TPlatformSDKFrame::ChangeSource() { ApplyRule(); }

// Decides which boxes can be edited from three things: version, platform and chosen source. Each
// event that changes one of them must end here.
void TPlatformSDKFrame::ApplyRule() {
  const int platform = static_cast<int>(FPlatform);
  // SDK settings need at least XE5 and a platform value from 3 to 6. Outside that range the source
  // list is disabled as well.
  const bool inRange = Ord(FVersion) >= Ord(TCompilerVersion::DelphiXE5) && platform >= 3 && platform <= 6;
  cboSource->SetEnabled(inRange);
  // Everything is switched off first, so the cases below only need to name what they switch on.
  for (TEdit* box : {txtSDKFile, txtSysRoot, txtLibPath, txtFrameworkPath}) box->SetEnabled(false);
  if (!inRange) return;
  const bool linux = FPlatform == TPlatform::Linux64;
  switch (cboSource->GetItemIndex()) {
    case FileSDK: txtSDKFile->SetEnabled(true); break;
    case CustomSDK:
      txtSysRoot->SetEnabled(true);
      // A custom SDK uses either library paths or framework paths, never both: Linux64 takes the
      // first, the other platforms in range take the second.
      txtLibPath->SetEnabled(linux);
      txtFrameworkPath->SetEnabled(!linux);
      break;
    default: break;
  }
}

// ---- version information page ----

namespace {

// The languages offered, sorted by name: the common Windows locale ids.
constexpr TLanguage kLanguages[] = {
    {u"Arabic (Saudi Arabia)", 0x0401},
    {u"Chinese (PRC)", 0x0804},
    {u"Chinese (Taiwan)", 0x0404},
    {u"Czech", 0x0405},
    {u"Danish", 0x0406},
    {u"Dutch (Belgium)", 0x0813},
    {u"Dutch (Netherlands)", 0x0413},
    {u"English (Australia)", 0x0C09},
    {u"English (Canada)", 0x1009},
    {u"English (Ireland)", 0x1809},
    {u"English (New Zealand)", 0x1409},
    {u"English (South Africa)", 0x1C09},
    {u"English (United Kingdom)", 0x0809},
    {u"English (United States)", 0x0409},
    {u"Finnish", 0x040B},
    {u"French (Belgium)", 0x080C},
    {u"French (Canada)", 0x0C0C},
    {u"French (France)", 0x040C},
    {u"French (Switzerland)", 0x100C},
    {u"German (Austria)", 0x0C07},
    {u"German (Germany)", 0x0407},
    {u"German (Switzerland)", 0x0807},
    {u"Greek", 0x0408},
    {u"Hebrew", 0x040D},
    {u"Hungarian", 0x040E},
    {u"Italian (Italy)", 0x0410},
    {u"Japanese", 0x0411},
    {u"Korean", 0x0412},
    {u"Norwegian (Bokmal)", 0x0414},
    {u"Polish", 0x0415},
    {u"Portuguese (Brazil)", 0x0416},
    {u"Portuguese (Portugal)", 0x0816},
    {u"Romanian", 0x0418},
    {u"Russian", 0x0419},
    {u"Slovak", 0x041B},
    {u"Spanish (Mexico)", 0x080A},
    {u"Spanish (Spain)", 0x0C0A},
    {u"Swedish", 0x041D},
    {u"Thai", 0x041E},
    {u"Turkish", 0x041F},
    {u"Ukrainian", 0x0422},
};

}  // namespace

// The table is static, so the span stays valid for the life of the program.
std::span<const TLanguage> Languages() { return kLanguages; }

// Gives the id in Delphi's hexadecimal notation with four digits: 3081 becomes $0C09. The mask
// keeps the low 16 bits, so a negative id still gives four digits.
String LocaleIdText(int32_t id) { return u"$" + IntToHex(static_cast<uint32_t>(id) & 0xFFFF, 4); }

// Refills the list and selects the given id. Each item carries its id as an attached object, which
// SelectedLocale reads back. An id outside the table leaves nothing selected.
void FillLocaleList(TComboBox& list, int32_t id) {
  TStringList& items = list.GetItems();
  items.Clear();
  int selected = -1;
  for (const TLanguage& language : kLanguages) {
    // The count before the item is added is the index it is about to get.
    if (language.Id == id) selected = items.Count();
    items.AddObject(language.Name, std::make_shared<int32_t>(language.Id));
  }
  list.SetItemIndex(selected);
}

// Returns the caller's fallback when nothing is selected. The list must have been filled by
// FillLocaleList, since the attached object is cast without a check.
int32_t SelectedLocale(const TComboBox& list, int32_t none) {
  const int i = list.GetItemIndex();
  return i < 0 ? none : *std::static_pointer_cast<int32_t>(list.GetItems().Objects(i));
}

TDelphiVersionInfoFrame::TDelphiVersionInfoFrame()
    : chkInclude(Create<TCheckBox>(u"chkInclude")),
      pnlVersion(Create<TControl>(u"pnlVersion")),
      pnlNumbers(Create<TControl>(u"pnlNumbers")),
      pnlAttributes(Create<TControl>(u"pnlAttributes")),
      spinMajor(Create<TSpinEdit>(u"spinMajor")),
      spinMinor(Create<TSpinEdit>(u"spinMinor")),
      spinRelease(Create<TSpinEdit>(u"spinRelease")),
      spinBuild(Create<TSpinEdit>(u"spinBuild")),
      chkAutoInc(Create<TCheckBox>(u"chkAutoInc")),
      chkFromDOF(Create<TCheckBox>(u"chkFromDOF")),
      chkDebug(Create<TCheckBox>(u"chkDebug")),
      chkPreRelease(Create<TCheckBox>(u"chkPreRelease")),
      chkPrivate(Create<TCheckBox>(u"chkPrivate")),
      chkSpecial(Create<TCheckBox>(u"chkSpecial")),
      chkDLL(Create<TCheckBox>(u"chkDLL")),
      cboLocale(Create<TComboBox>(u"cboLocale")),
      lblLocale(Create<TEdit>(u"lblLocale")),
      txtCodePage(Create<TEdit>(u"txtCodePage")),
      gridKeys(Create<TControl>(u"gridKeys")),
      chkAutoFile(Create<TCheckBox>(u"chkAutoFile")),
      chkAutoProduct(Create<TCheckBox>(u"chkAutoProduct")),
      chkLink(Create<TCheckBox>(u"chkLink")),
      chkCompileDate(Create<TCheckBox>(u"chkCompileDate")),
      chkUpdateDof(Create<TCheckBox>(u"chkUpdateDof")),
      chkUpdateKeys(Create<TCheckBox>(u"chkUpdateKeys")),
      chkUsePropertySet(Create<TCheckBox>(u"chkUsePropertySet")),
      cboPropertySet(Create<TComboBox>(u"cboPropertySet")) {
  // Each part of a Windows version number is a 16-bit word, hence the upper limit of 65535.
  for (TSpinEdit* spin : {spinMajor, spinMinor, spinRelease, spinBuild}) spin->SetRange(0, 65535);
  txtCodePage->SetText(u"1252");
  LabelBoundAccel(chkInclude, u"Include &version information in project", u"IncludeVerInfo");
  LabelBoundAccel(spinMajor, u"&Major version", u"MajorVersion");
  LabelBoundAccel(spinMinor, u"Mi&nor version", u"MinorVersion");
  LabelBoundAccel(spinRelease, u"&Release", u"ReleaseVersion");
  LabelBoundAccel(spinBuild, u"&Build", u"BuildVersion");
  LabelBoundAccel(chkAutoInc, u"&Auto-increment build number", u"AutoIncBuild");
  LabelBoundAccel(chkFromDOF, u"Use version numbers from project settings file", u"UseVersionFromDOF");
  LabelBoundAccel(chkDebug, u"&Debug build", u"IsDebug");
  LabelBoundAccel(chkPreRelease, u"Pre-r&elease ", u"IsPreRelease");
  LabelBoundAccel(chkPrivate, u"&Private build", u"IsPrivate");
  LabelBoundAccel(chkSpecial, u"&Special build", u"IsSpecial");
  LabelBoundAccel(chkDLL, u"D&LL", u"IsDLL");
  LabelBoundAccel(cboLocale, u"Locale &ID:", u"Locale");
  LabelBoundAccel(txtCodePage, u"Code Page :", u"CodePage");
  LabelBoundAccel(gridKeys, u"Key / Value", u"VersionInfoKeys");
  LabelBoundAccel(chkAutoFile, u"Auto-update FileVersion string", u"AutoUpdateFileVersion");
  LabelBoundAccel(chkAutoProduct, u"Auto-update ProductVersion string", u"AutoUpdateProductVersion");
  LabelBoundAccel(chkLink, u"Link ProductVersion to FileVersion", u"LinkProductVersionToFileVersion");
  LabelBoundAccel(chkCompileDate, u"Include compile date in version info", u"IncludeCompileDate");
  LabelBoundAccel(chkUpdateDof, u"Update project settings file with VersionInfo", u"UpdateDofFile");
  LabelBoundAccel(chkUpdateKeys, u"Update VersionInfo keys setting", u"UpdateVersionInfoKeys");
  LabelBoundAccel(chkUsePropertySet, u"Use property set for version info", u"UsePropertySet");
  LabelBoundAccel(cboPropertySet, u"Use property set for version info", u"VersionInfoPropertySetName");
}

void TDelphiVersionInfoFrame::ReadActionData(const TCustomDelphiCompilerAction& action) {
  FVersion = action.GetDelphiVersion();
  FPlatform = action.GetPlatform();
  FConfig = action.GetConfigName();
  // The set names are listed before the action's choice is put in the box further down. Clearing
  // first keeps a second read from listing them twice.
  cboPropertySet->GetItems().Clear();
  for (const auto& set : PropertySets) cboPropertySet->GetItems().Add(set.first);
  chkInclude->SetChecked(action.VIGetIncludeVerInfo());
  spinMajor->SetValue(action.VIGetMajorVersion());
  spinMinor->SetValue(action.VIGetMinorVersion());
  spinRelease->SetValue(action.VIGetReleaseVersion());
  spinBuild->SetValue(action.VIGetBuildVersion());
  chkAutoInc->SetChecked(action.GetAutoIncBuild());
  chkFromDOF->SetChecked(action.GetUseVersionFromDOF());
  chkDebug->SetChecked(action.VIGetIsDebugFlag());
  chkPreRelease->SetChecked(action.VIGetIsPreReleaseFlag());
  chkPrivate->SetChecked(action.VIGetIsPrivateFlag());
  chkSpecial->SetChecked(action.VIGetIsSpecialFlag());
  chkDLL->SetChecked(action.VIGetIsDLLFileType());
  txtCodePage->SetText(IntToStr(action.GetCodePage()));
  Keys.SetText(action.VIGetVersionInfoKeys());
  chkAutoFile->SetChecked(action.VIGetAutoUpdateFileVersionString());
  chkAutoProduct->SetChecked(action.VIGetAutoUpdateProductVersionString());
  chkLink->SetChecked(action.VIGetLinkFileAndProductVersion());
  chkCompileDate->SetChecked(action.VIGetIncludeCompileDate());
  chkUpdateDof->SetChecked(action.GetUpdateDofFile());
  chkUpdateKeys->SetChecked(action.GetUpdateVersionInfoKeys());
  chkUsePropertySet->SetChecked(action.GetUsePropertySet());
  cboPropertySet->SetText(action.GetVersionInfoPropertySetName());
  FillLocaleList(*cboLocale, action.VIGetLocale());
  // The label shows the action's own id, even when the list has no entry for it.
  lblLocale->SetText(LocaleIdText(action.VIGetLocale()));
  // Must follow all the assignments: it reads the check boxes, may change some of them and may
  // rewrite the FileVersion key from the version numbers.
  UpdateControls();
}

void TDelphiVersionInfoFrame::WriteActionData(TCustomDelphiCompilerAction& action) const {
  action.VISetIncludeVerInfo(chkInclude->GetChecked());
  action.VISetMajorVersion(spinMajor->GetValue());
  action.VISetMinorVersion(spinMinor->GetValue());
  action.VISetReleaseVersion(spinRelease->GetValue());
  action.VISetBuildVersion(spinBuild->GetValue());
  action.SetAutoIncBuild(chkAutoInc->GetChecked());
  action.SetUseVersionFromDOF(chkFromDOF->GetChecked());
  action.VISetIsDebugFlag(chkDebug->GetChecked());
  action.VISetIsPreReleaseFlag(chkPreRelease->GetChecked());
  action.VISetIsPrivateFlag(chkPrivate->GetChecked());
  action.VISetIsSpecialFlag(chkSpecial->GetChecked());
  action.VISetIsDLLFileType(chkDLL->GetChecked());
  // With no language selected, 3081 is stored, which is 0x0C09, English (Australia) in the table.
  action.VISetLocale(SelectedLocale(*cboLocale, 3081));
  // Text that is not a number falls back to 1252, the value the constructor puts in the box.
  action.SetCodePage(StrToIntDef(Trim(txtCodePage->GetText()), 1252));
  // Rows with a blank name are left out of what is stored, while the page's own Keys list keeps
  // them.
  TStringList keys;
  for (int i = 0; i < Keys.Count(); ++i)
    if (!Trim(Keys.Names(i)).empty()) keys.Add(Keys[i]);
  action.VISetVersionInfoKeys(keys.Text());
  action.VISetAutoUpdateFileVersionString(chkAutoFile->GetChecked());
  action.VISetAutoUpdateProductVersionString(chkAutoProduct->GetChecked());
  action.VISetLinkFileAndProductVersion(chkLink->GetChecked());
  action.VISetIncludeCompileDate(chkCompileDate->GetChecked());
  // When the project disables this setting, the box does not speak for the user, so the action's
  // value is left alone.
  if (!IsDisabledByProject()) action.SetUpdateDofFile(chkUpdateDof->GetChecked());
  action.SetUpdateVersionInfoKeys(chkUpdateKeys->GetChecked());
  action.SetUsePropertySet(chkUsePropertySet->GetChecked());
  action.SetVersionInfoPropertySetName(cboPropertySet->GetText());
}

// Works in layers: general defaults first, then the property set, then the version number boxes. A
// later layer overrides an earlier one, so the order of the blocks matters. Nothing changes when
// the project disables the page.
void TDelphiVersionInfoFrame::UpdateControls() {
  if (IsDisabledByProject()) return;
  const bool include = chkInclude->GetChecked();
  pnlVersion->SetEnabled(include);
  pnlAttributes->SetEnabled(true);
  chkAutoInc->SetEnabled(false);
  gridKeys->SetEnabled(true);
  for (TControl* control :
       std::initializer_list<TControl*>{chkAutoFile, chkAutoProduct, chkLink, chkCompileDate, cboLocale, txtCodePage})
    control->SetEnabled(true);
  chkUpdateKeys->SetEnabled(chkUpdateDof->GetChecked());
  if (chkUsePropertySet->GetChecked()) {
    // With no name given, the first set is chosen, so that checking the box has an effect at once.
    if (cboPropertySet->GetText().empty() && cboPropertySet->GetItems().Count() > 0) cboPropertySet->SetItemIndex(0);
    const String name = cboPropertySet->GetText();
    const auto set =
        std::find_if(PropertySets.begin(), PropertySets.end(), [&](const auto& s) { return SameText(s.first, name); });
    // A name that matches no known set falls through to the ordinary rules, and the number boxes
    // stay usable.
    if (set != PropertySets.end()) {
      // The numbers now come from the set, so the boxes are disabled and the two competing sources
      // of numbers are unchecked.
      pnlNumbers->SetEnabled(false);
      chkAutoInc->SetChecked(false);
      chkFromDOF->SetChecked(false);
      // A set of this kind supplies the keys, locale and attributes too, so their controls are
      // disabled as well. Other kinds leave them open to editing.
      if (set->second == u"Win32 Version Info") {
        for (TControl* control : std::initializer_list<TControl*>{
                 gridKeys, chkAutoFile, chkAutoProduct, chkLink, chkCompileDate, cboLocale, txtCodePage, pnlAttributes})
          control->SetEnabled(false);
      }
      // Returning here also skips ChangeVersionNumber, so the FileVersion key is not overwritten
      // from the unused boxes.
      return;
    }
  }
  pnlNumbers->SetEnabled(true);
  const bool fromDof = chkFromDOF->GetChecked();
  for (TSpinEdit* spin : {spinMajor, spinMinor, spinRelease, spinBuild}) spin->SetEnabled(!fromDof);
  // Numbers taken from the settings file force both automatic updates on; the lines below then
  // disable the two boxes so that they cannot be unchecked.
  if (fromDof) {
    chkAutoFile->SetChecked(true);
    chkAutoProduct->SetChecked(true);
  }
  // Narrows the earlier blanket enabling: these two also need version information to be included.
  chkAutoFile->SetEnabled(!fromDof && include);
  chkAutoProduct->SetEnabled(!fromDof && include);
  if (chkAutoFile->GetChecked()) ChangeVersionNumber();
}

void TDelphiVersionInfoFrame::ChangeVersionNumber() {
  if (!chkAutoFile->GetChecked()) return;
  const String text = IntToStr(spinMajor->GetValue()) + u"." + IntToStr(spinMinor->GetValue()) + u"." +
                      IntToStr(spinRelease->GetValue()) + u"." + IntToStr(spinBuild->GetValue());
  for (int i = 0; i < Keys.Count(); ++i)
    if (SameText(Keys.Names(i), u"FileVersion")) {
      Keys.SetValueFromIndex(i, text);
      return;  // the first row only; none is added
    }
}

// Replaces the value of the first row with this name, ignoring case. Unlike ChangeVersionNumber,
// it adds a row when none exists.
void TDelphiVersionInfoFrame::SetVersionInfoKey(const String& name, const String& value) {
  for (int i = 0; i < Keys.Count(); ++i)
    if (SameText(Keys.Names(i), name)) {
      Keys.SetValueFromIndex(i, value);
      return;
    }
  Keys.Add(name + u"=" + value);
}

// Only remembers the values, which LoadSettingsFromProject uses to choose and set up its filer; no
// control changes.
void TDelphiVersionInfoFrame::DelphiVersionChange(TCompilerVersion version, TPlatform platform, bool,
                                                  const String& config) {
  FVersion = version;
  FPlatform = platform;
  FConfig = config;
}

void TDelphiVersionInfoFrame::LoadSettingsFromProject(const String& projectFile, IDelphiCompilerOptions&) {
  LastError.clear();
  // Projects before XE2 had no target platforms, so an empty platform is passed for them.
  const String platform = Ord(FVersion) < Ord(TCompilerVersion::DelphiXE2) ? String() : PlatformToString(FPlatform);
  // Without an expander from outside, expressions are passed through as they stand.
  TExpandExpressionProc expand = Expand ? Expand : [](const String& text) { return text; };
  auto filer = CreateVersionInfoFiler(FVersion, platform, FConfig, expand);
  String error;
  // The filer writes what it finds straight into this page. A failed load does not throw: its text
  // goes to LastError, which was cleared at the start, and the refresh below still runs.
  if (!filer || !filer->LoadVersionInfo(projectFile, *this, error, false)) LastError = error;
  // The load may have changed the selected locale, so the label is derived from the list again,
  // with the same fallback as in WriteActionData.
  lblLocale->SetText(LocaleIdText(SelectedLocale(*cboLocale, 3081)));
  UpdateControls();
}

}  // namespace ql::delphipack
