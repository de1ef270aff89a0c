// The robocopy option page.
#include "packages/files/programs/RobocopyOptions.h"

#include "core/appservices/options/Def.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/ShellFolders.h"

namespace ql::filepack {

// Keeps the path of the robocopy program between sessions and hands it to the actions, which get
// the page through RobocopyOptions and must be ready for null.
QL_DEFINE_CLASS(TQLRobocopyOptions, TQLOptionsObject) {
  b.String(u"RobocopyPath", &TQLRobocopyOptions::GetRobocopyPath, &TQLRobocopyOptions::SetRobocopyPath);
}

TQLOptionsObjectClassRef TQLRobocopyOptions::GetClass() const { return OptionsClassOf<TQLRobocopyOptions>(); }

String TQLRobocopyOptions::TryToFindRobocopyPath() {
  const String path = win::GetSystemDirectory() + u"/robocopy.exe";
  return winfiles::FileExists(ToUtf8(path)) ? path : String();
}

void TQLRobocopyOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FRobocopyPath = reader->ReadString(u"Location", String());
  // The path found goes into the field itself, so the next SaveOptions writes it as if the user
  // had entered it.
  if (FRobocopyPath.empty()) FRobocopyPath = TryToFindRobocopyPath();
}

void TQLRobocopyOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteString(u"Location", FRobocopyPath);
}

IQLRobocopyOptionsPtr RobocopyOptions() {
  std::shared_ptr<IOptionsService> service = OptionsService();
  if (!service) return nullptr;
  // The cast also yields null when the object found does not offer this interface, so callers need
  // just one test.
  return std::dynamic_pointer_cast<IQLRobocopyOptions>(
      service->GetOptionsObject(TQLRobocopyOptions::GetCategory(), TQLRobocopyOptions::GetName()));
}

}  // namespace ql::filepack
