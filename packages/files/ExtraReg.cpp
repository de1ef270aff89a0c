// The registrations of the variable-file, file-set copy, random, mutex and image action types.
#include "packages/files/ExtraReg.h"

#include "core/actions/Service.h"
#include "packages/files/FileSetCopyMove.h"
#include "packages/files/ImageActions.h"
#include "packages/files/ImagePages.h"
#include "packages/files/RandomMutex.h"
#include "packages/files/VariablePages.h"
#include "packages/files/VariablesSaveLoad.h"

namespace ql::filepack {

namespace {

// T cannot be deduced from the arguments and must be named at the call. The class is registered by
// its class information, so no action object is created here.
template <class T>
void Row(const Char* category, const Char* image) {
  ActionService()->RegisterActionType(category, ActionClassOf<T>(), image);
}

}  // namespace

// Each class listed here also has a page list in the function below, so a new action type needs an
// entry in both.
void RegisterVariableFileSetImageMutexTypes() {
  Row<TQLVariablesSaveAction>(u"Variables", u"SAVEVARTOINI");
  Row<TQLVariablesLoadAction>(u"Variables", u"LOADVARFROMINI");
  Row<TQLLogVariablesAction>(u"Variables", u"LOGVARIABLEVALS");
  Row<TQLFileSetCopyMoveAction>(u"File Sets", u"FILESETCOPY");
  Row<TQLRandomNumberAction>(u"Misc", u"FILESIZE");
  Row<TQLImagesAction>(u"Misc", u"IMAGEACTION");
  // Shares its image name with the action above, so that name cannot serve as a unique key for a
  // type.
  Row<TQLJPEGLosslessTransformAction>(u"Misc", u"IMAGEACTION");
  Row<TQLMutexAction>(u"Misc", u"MUTEXACTION");
}

// The first template argument is the action and the rest are its pages, registered by class name
// in the order written.
void RegisterVariableFileSetImageMutexPages() {
  // Saving and loading share their first page and differ in the second.
  RegisterPagesOf<TQLVariablesSaveAction, TVariablesSaveLoadForm, TVariablesSaveOptionsFrame>();
  RegisterPagesOf<TQLVariablesLoadAction, TVariablesSaveLoadForm, TVariablesLoadOptionsFrame>();
  RegisterPagesOf<TQLLogVariablesAction, TLogVarFrame>();
  RegisterPagesOf<TQLFileSetCopyMoveAction, TFileSetCopyMoveFrame>();
  RegisterPagesOf<TQLRandomNumberAction, TRandomFrame>();
  RegisterPagesOf<TQLMutexAction, TMutexActionFrame>();
  RegisterPagesOf<TQLImagesAction, TImagesFilesFrame, TImagesOutputFrame, TImagesRotateFrame, TImagesResizeFrame>();
  RegisterPagesOf<TQLJPEGLosslessTransformAction, TJPEGLosslessTransformFilesFrame, TJPEGLosslessTransformFrame>();
}

}  // namespace ql::filepack
