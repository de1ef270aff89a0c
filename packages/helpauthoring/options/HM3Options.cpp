// The help compiler's option page.
#include "packages/helpauthoring/options/HM3Options.h"

#include "core/appservices/options/Def.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/Registry.h"

namespace ql::helpauthpack {

// Keeps the path of the help compiler for the major versions 3 to 10 and answers which path a
// given version uses. LoadOptions takes the stored paths and fills empty ones from the registry,
// SaveOptions writes them back, and the frame copies them to its edits and back through
// SetLocation. Arrays by version are indexed with major - 3, behind a range check or a loop from 3
// to 10.
QL_DEFINE_CLASS(TQLHM3Options, TQLOptionsObject) {
  using T = TQLHM3Options;
// Adjacent literals join into one name, so N = 7 registers "HM7Location", the same text KeyName
// builds for the INI key.
#define QL_HM_PROP(N) b.String(u"HM" #N "Location", &T::GetHM##N##Location, &T::SetHM##N##Location);
  QL_HM_LOCATION_VERSIONS(QL_HM_PROP)
#undef QL_HM_PROP
}

QL_DEFINE_CLASS(TQLHM3OptFrame, TFrame) {}

namespace {

// Loading, saving and the settings hint share this key; a change here would leave stored paths
// unread.
String KeyName(int major) { return u"HM" + IntToStr(major) + u"Location"; }

// Guards the index major - 3, which must stay within 0 to 7.
bool ValidMajor(int major) { return major >= 3 && major <= 10; }

// The folder part of a path as the tool's platform writes it, with its trailing separator.
String FolderOf(const String& path) {
  // Accepts both separators: "C:\HM\Edit.exe" gives "C:\HM\", and a bare file name gives an empty
  // string.
  const size_t cut = path.find_last_of(u"\\/");
  return cut == String::npos ? String() : path.substr(0, cut + 1);
}

}  // namespace

TQLOptionsObjectClassRef TQLHM3Options::GetClass() const { return OptionsClassOf<TQLHM3Options>(); }

String TQLHM3Options::Location(int major) const { return ValidMajor(major) ? FLocations[major - 3] : String(); }

// A number outside 3 to 10 is ignored without an error, just as Location answers it with an empty
// string.
void TQLHM3Options::SetLocation(int major, const String& value) {
  if (ValidMajor(major)) Change(FLocations[major - 3], value);
}

namespace {
// The major version each version of the enumeration keeps its location under.
int HMMajorOf(THelpAndManualVersion version) {
  // Indexed by the enumeration's value: hm5 (2) and hm53 (3) both give 5, and hm6 (4) gives 6. A
  // new version needs its entry at the same position, and the bound below has to follow. 0 stands
  // for no version.
  static const int kMajor[] = {3, 4, 5, 5, 6, 7, 8, 9, 10};
  const int v = static_cast<int>(version);
  return v >= 0 && v <= static_cast<int>(hm10) ? kMajor[v] : 0;
}
}  // namespace

String TQLHM3Options::LocationOf(THelpAndManualVersion version) const {
  const int major = HMMajorOf(version);
  return major ? Location(major) : String();
}

String TQLHM3Options::LocationKeyOf(THelpAndManualVersion version) {
  const int major = HMMajorOf(version);
  // An unknown version gets a pattern instead of a real key; the text suits a message, not a
  // lookup.
  return major ? KeyName(major) : String(u"HM<version>Location");
}

String TQLHM3Options::ProbeRegistry(int major) {
  struct TProbe {
    const Char* Key;
    const Char* Value;
    bool BesideImageEditor;
  };
  // Ordered by major version from 3 on, as the index below requires.
  static const TProbe kProbes[] = {
      {u"Software\\EC\\Help&Manual3", u"AppPath", false},
      {u"Software\\ECSOFTWARE\\Help & Manual 4", u"AppPath", false},
      {u"Software\\ECSOFTWARE\\Help & Manual 5", u"DefaultImageEditor", true},
      {u"Software\\ECSOFTWARE\\Help & Manual 6", u"DefaultImageEditor", true},
      {u"Software\\ECSOFTWARE\\Help & Manual 7", u"DefaultImageEditor", true},
      {u"Software\\ECSOFTWARE\\Help+Manual 8", u"APP", false},
      {u"Software\\ECSOFTWARE\\Help+Manual 9", u"APP", false},
      {u"Software\\ECSOFTWARE\\Help+Manual 10", u"APP", false},
  };
  if (!ValidMajor(major)) return String();
  const TProbe& probe = kProbes[major - 3];
  std::optional<String> value;
  try {
    value = win::TRegistry::GetString(win::HKEY_CURRENT_USER, probe.Key, probe.Value);
  } catch (const Exception&) {
    return String();  // an unreadable value leaves the location empty
  }
  if (!value || value->empty()) return String();
  // For versions 5 to 7 the value names the image editor, and the compiler is taken to lie beside
  // it: "C:\HM7\Edit.exe" gives "C:\HM7\HelpMan.exe". The other versions' values are used as they
  // are.
  return probe.BesideImageEditor ? FolderOf(*value) + u"HelpMan.exe" : *value;
}

void TQLHM3Options::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  for (int major = 3; major <= 10; ++major) {
    // A stored path wins over the registry, which is asked only for empty entries.
    FLocations[major - 3] = reader->ReadString(KeyName(major), String());
    if (!FLocations[major - 3].empty()) continue;
    // Versions 3 to 6 go through the setter and so mark the page; 7 to 10 do not.
    if (major <= 6)
      SetLocation(major, ProbeRegistry(major));
    else
      FLocations[major - 3] = ProbeRegistry(major);
  }
  FParametersCodePage = reader->ReadInteger(u"ParametersCodePage", 65001);
}

void TQLHM3Options::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  // Paths found in the registry are stored too, so after a save the next load finds them filled
  // and does not probe again.
  for (int major = 3; major <= 10; ++major) writer->WriteString(KeyName(major), FLocations[major - 3]);
  writer->WriteInteger(u"ParametersCodePage", FParametersCodePage);
}

// Null also when the service itself is absent or the object found is not of this type, so callers
// must test the result.
IQLHM3OptionsPtr HMOptions() {
  std::shared_ptr<IOptionsService> service = OptionsService();
  if (!service) return nullptr;
  return std::dynamic_pointer_cast<IQLHM3Options>(
      service->GetOptionsObject(TQLHM3Options::GetCategory(), TQLHM3Options::GetName()));
}

// ---- the frame ----

TQLHM3OptFrame::TQLHM3OptFrame() {
  for (int major = 3; major <= 10; ++major) Edits[major - 3] = Create<TEdit>(u"Help & Manual " + IntToStr(major));
}

void TQLHM3OptFrame::ReadOptions(TQLHM3Options& options) {
  for (int major = 3; major <= 10; ++major) Edits[major - 3]->SetText(options.Location(major));
}

void TQLHM3OptFrame::WriteOptions(TQLHM3Options& options) const {
  // Goes through SetLocation, so writing back unchanged edits does not mark the page as modified.
  for (int major = 3; major <= 10; ++major) options.SetLocation(major, Edits[major - 3]->GetText());
}

String TQLHM3OptFrame::BrowseFolder(int major) const {
  return ValidMajor(major) ? FolderOf(Edits[major - 3]->GetText()) : String();
}

}  // namespace ql::helpauthpack
