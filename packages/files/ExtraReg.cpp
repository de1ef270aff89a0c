// The registrations of the variable-file, file-set copy, random, mutex and image action types.
#include "packages/files/ExtraReg.h"

#include "core/actions/Service.h"
#include "packages/files/FileSetCopyMove.h"
#include "packages/files/ImageActions.h"
#include "packages/files/RandomMutex.h"
#include "packages/files/VariablesSaveLoad.h"

namespace ql::filepack {

namespace {

template <class T>
void Row(const Char* category, const Char* image) {
  ActionService()->RegisterActionType(category, ActionClassOf<T>(), image);
}

template <class T>
void Pages(std::initializer_list<const Char*> pages) {
  std::vector<TPropertyPageClass> list;
  for (const Char* page : pages) list.emplace_back(page);
  ActionService()->RegisterPropertyPages(ActionClassOf<T>(), list);
}

}  // namespace

void RegisterVariableFileSetImageMutexTypes() {
  Row<TQLVariablesSaveAction>(u"Variables", u"SAVEVARTOINI");
  Row<TQLVariablesLoadAction>(u"Variables", u"LOADVARFROMINI");
  Row<TQLLogVariablesAction>(u"Variables", u"LOGVARIABLEVALS");
  Row<TQLFileSetCopyMoveAction>(u"File Sets", u"FILESETCOPY");
  Row<TQLRandomNumberAction>(u"Misc", u"FILESIZE");
  Row<TQLImagesAction>(u"Misc", u"IMAGEACTION");
  Row<TQLJPEGLosslessTransformAction>(u"Misc", u"IMAGEACTION");
  Row<TQLMutexAction>(u"Misc", u"MUTEXACTION");
}

void RegisterVariableFileSetImageMutexPages() {
  Pages<TQLVariablesSaveAction>({u"TVariablesSaveLoadForm", u"TVariablesSaveOptionsFrame"});
  Pages<TQLVariablesLoadAction>({u"TVariablesSaveLoadForm", u"TVariablesLoadOptionsFrame"});
  Pages<TQLLogVariablesAction>({u"TLogVarFrame"});
  Pages<TQLFileSetCopyMoveAction>({u"TFileSetCopyMoveFrame"});
  Pages<TQLRandomNumberAction>({u"TRandomFrame"});
  Pages<TQLMutexAction>({u"TMutexActionFrame"});
  Pages<TQLImagesAction>({u"TImagesFilesFrame", u"TImagesOutputFrame", u"TImagesRotateFrame", u"TImagesResizeFrame"});
  Pages<TQLJPEGLosslessTransformAction>({u"TJPEGLosslessTransformFilesFrame", u"TJPEGLosslessTransformFrame"});
}

}  // namespace ql::filepack
