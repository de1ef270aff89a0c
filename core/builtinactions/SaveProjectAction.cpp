// The save-project action.
#include "core/builtinactions/SaveProjectAction.h"

#include <mutex>

#include "core/actions/Service.h"
#include "core/project/ProjectFactories.h"
#include "core/project/Proxy.h"
#include "core/serialization/Common.h"

namespace ql {

namespace {

// The extension with its dot, as the last '.' after the last folder delimiter gives it.
String FileExtension(const String& path) {
  const size_t dot = path.find_last_of(u'.');
  const size_t slash = path.find_last_of(u"/\\");
  // A dot before the last delimiter belongs to a folder name. In "a.b/c" the dot is at 1 and the
  // slash at 3, so the result is empty. In "out/x.qlp8" the dot at 5 lies after the slash at 3,
  // and the result is ".qlp8".
  if (dot == String::npos || (slash != String::npos && dot < slash)) return String();
  return path.substr(dot);
}

// The cast needs the exception caught by reference, so that its dynamic type is still there. An
// exception of another type has only its what() text, which is read as UTF-8.
String ErrorText(const std::exception& e) {
  const auto* error = dynamic_cast<const Exception*>(&e);
  return error ? error->Message() : FromUtf8(e.what());
}

}  // namespace

QL_DEFINE_CLASS(TQLSaveProjectAction, TQLAction) {
  b.SerializeAs(u"action.saveproject");
  b.Bool(u"SaveAs", &TQLSaveProjectAction::FSaveAs).Default(false);
  b.String(u"TargetPath", &TQLSaveProjectAction::FTargetPath);
}

const TQLActionTypeInfo& TQLSaveProjectAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Save Quillon Project", String(), false};
  return info;
}

String TQLSaveProjectAction::GetFormattedDescription() const {
  return FSaveAs ? u"Save copy of project as " + FTargetPath : GetActionName();
}

bool TQLSaveProjectAction::Execute() {
  IQLProjectPtr project = GetProject();
  // A part of a build runs under a stand-in project; the file belongs to the project behind it.
  while (auto proxy = std::dynamic_pointer_cast<IQLProjectProxy>(project)) project = proxy->RootProject();
  // Checked after the loop, so it covers both an action without a project and a proxy whose root
  // project is null.
  if (!project) throw EFailAction(u"No project to save");

  String path;
  if (FSaveAs) {
    if (!TryExpandExpression(u"Project Save Path", FTargetPath, path, false)) return false;
    // Only the path of a copy is checked here; the project's own file name goes to the writer as
    // it is.
    const String ext = FileExtension(path);
    if (ext != u".qlp8" && ext != u".qlz8") {
      LogError(u"Error : The project file extension must be either .qlp8 or .qlz8");
      return false;
    }
  } else {
    path = project->GetFileName();
  }

  try {
    IProjectWriterPtr writer = TProjectWriterFactory::CreateWriter(path);
    bool saved = writer->WriteToFile(std::dynamic_pointer_cast<ISerializable>(project), path, GetDefaultFileEncoding());
    // A copy leaves the project info alone, and so does a failed write.
    if (saved && !FSaveAs) project->SaveProjectInfo();
    if (saved)
      LogSuccess(u"Saved project file to " + path);
    else
      LogError(u"An error occured saving the project file to " + path);
    return saved;
  } catch (const std::exception& e) {
    // Whatever the writer throws ends here as two log lines and a failed action, so no standard
    // exception from the save leaves Execute.
    LogError(u"An error occured saving the project file to " + path + u":");
    LogError(ErrorText(e));
    return false;
  }
}

namespace SaveProjectAction {

void RegisterAction() {
  static std::once_flag once;
  // Later calls return without registering again. If the registration throws, the flag stays unset
  // and the next call tries once more.
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Quillon IDE", ActionClassOf<TQLSaveProjectAction>(), u"SAVEPROJECT");
  });
}

}  // namespace SaveProjectAction

}  // namespace ql
