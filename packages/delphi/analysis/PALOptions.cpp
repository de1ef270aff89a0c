// The Pascal Analyzer options.
#include "packages/delphi/analysis/PALOptions.h"

#include "core/appservices/options/Def.h"

namespace ql::delphipack {

// Publishes the options as named properties, moves them between the fields and the settings store,
// and registers and finds the shared object through the options service. A setting's name is
// repeated in the property table, the load and the save, and the three must agree.
QL_DEFINE_CLASS(TPALOptions, TQLOptionsObject) {
  using T = TPALOptions;
  b.String(u"PALPath", &T::GetPALLocation, &T::SetPALLocation);
  b.Bool(u"PALDebugLogging", &T::GetPALDebugLogging, &T::SetPALDebugLogging);
  b.Bool(u"Quiet", &T::GetQuiet, &T::SetQuiet);
  b.Integer(u"PALVersion", &T::GetPALVersion, &T::SetPALVersion);
  b.Enum<TPALCompilerVersion>(u"DefaultCompiler", &T::GetDefaultCompiler, &T::SetDefaultCompiler);
}

TQLOptionsObjectClassRef TPALOptions::GetClass() const { return OptionsClassOf<TPALOptions>(); }

void TPALOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  // The fields below are assigned directly instead of through the setters, so loading bypasses
  // their change tracking.
  TQLOptionsObject::LoadOptions(reader);
  FPALLocation = reader->ReadString(u"PALPath", String());
  FPALDebugLogging = reader->ReadBool(u"PALDebugLogging", true);
  FQuiet = reader->ReadBool(u"Quiet", false);
  FPALVersion = reader->ReadInteger(u"PALVersion", 9);
  // Stored as a plain ordinal. A number outside the table falls back to Delphi 11 for Win32: 107
  // or -1 loads as 96, so the cast yields a value that has a table row.
  const int compiler = reader->ReadInteger(u"DefaultCompiler", CD11W32);
  FDefaultCompiler =
      static_cast<TPALCompilerVersion>(compiler >= 0 && compiler < kPALCompilerCount ? compiler : CD11W32);
}

void TPALOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteString(u"PALPath", FPALLocation);
  writer->WriteBool(u"PALDebugLogging", FPALDebugLogging);
  writer->WriteBool(u"Quiet", FQuiet);
  writer->WriteInteger(u"PALVersion", FPALVersion);
  writer->WriteInteger(u"DefaultCompiler", FDefaultCompiler);
}

std::shared_ptr<TPALOptions> PALOptions() {
  std::shared_ptr<IOptionsService> service = OptionsService();
  if (!service) return nullptr;
  // Null when the service holds no such object or one of another type, so callers must check the
  // result.
  return std::dynamic_pointer_cast<TPALOptions>(
      service->GetOptionsObject(TPALOptions::GetCategory(), TPALOptions::GetName()));
}

// Needs a running options service, unlike PALOptions, which returns null without one.
void RegisterPALOptions() { OptionsService()->RegisterOptionsClass(OptionsClassOf<TPALOptions>(), u"PAL"); }

}  // namespace ql::delphipack
