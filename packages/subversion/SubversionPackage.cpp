// The Subversion package's registration: its sixteen action types, its options and, in the IDE,
// the property pages of every type and the three option pages, from the tables below in the
// package's order.
#include <vector>

#include "core/actions/Service.h"
#include "core/appservices/options/Def.h"
#include "core/startup/ActionReference.h"
#include "packages/subversion/SubversionPackage.h"
#include "packages/subversion/SubversionOptions.h"
#include "packages/subversion/actions/PinExternals.h"
#include "packages/subversion/actions/SubversionCommands.h"
#include "packages/subversion/actions/SubversionInfo.h"
#include "packages/subversion/actions/SubversionStatus.h"
#include "packages/subversion/pages/SubversionPages.h"

namespace ql::svnpack {

namespace {

// Passed with every row of ActionRows, so all the action types land under this one category.
constexpr const Char* kCategory = u"Subversion";

// An action type and its image.
struct TActionRow {
  TQLActionClass Class;
  // Image names need not be unique: the generic and the pin-externals actions share "Subversion".
  const Char* Image;
};

// An action type and the property pages the IDE shows for it.
struct TPageRow {
  TQLActionClass Class;
  std::vector<TPropertyPageClass> Pages;
};

// A page list named after the page models themselves.
template <class... Frames>
std::vector<TPropertyPageClass> PagesOf() {
  // Because the names come from the frame types, a page class that is renamed or removed stops the
  // build here instead of leaving a stale string in PageRows.
  return RegisteredFrameNames<Frames...>();
}

// The table is built anew on each call, and RegisterPackage walks it once, so the order of the
// rows is the order in which the types are registered. A new action type needs a row here and, to
// have property pages, a second one in PageRows.
std::vector<TActionRow> ActionRows() {
  return {
      {ActionClassOf<TQLSubversionAdd>(), u"Subversion_Add"},
      {ActionClassOf<TQLSubversionDelete>(), u"Subversion_Delete"},
      {ActionClassOf<TQLSubversionCheckout>(), u"Subversion_Checkout"},
      {ActionClassOf<TQLSubversionCleanup>(), u"Subversion_Cleanup"},
      {ActionClassOf<TQLSubversionCommit>(), u"Subversion_Commit"},
      {ActionClassOf<TQLSubversionCopy>(), u"Subversion_Copy"},
      {ActionClassOf<TQLSubversionExport>(), u"Subversion_Export"},
      {ActionClassOf<TQLSubversionImport>(), u"Subversion_Import"},
      {ActionClassOf<TQLSubversionInfo>(), u"Subversion_Info"},
      {ActionClassOf<TQLSubversionMkDir>(), u"Subversion_MkDir"},
      {ActionClassOf<TQLSubversionRevert>(), u"Subversion_Revert"},
      {ActionClassOf<TQLSubversionStatus>(), u"Subversion_Status"},
      {ActionClassOf<TQLSubversionSwitch>(), u"Subversion_Switch"},
      {ActionClassOf<TQLSubversionUpdate>(), u"Subversion_Update"},
      {ActionClassOf<TQLSubversionGeneric>(), u"Subversion"},
      {ActionClassOf<TQLSubversionPinExternal>(), u"Subversion"},
  };
}

// The pages, in the order they are registered (not the order of the types).
std::vector<TPageRow> PageRows() {
  // Each type of ActionRows has one row here, but the tail differs: Update comes before Status and
  // Switch, and Revert follows them. Most types pair a main frame with an option frame, while the
  // generic and pin-externals types have a single frame. A type left out of this table would still
  // be registered and could run, only without pages from here.
  return {
      {ActionClassOf<TQLSubversionAdd>(), PagesOf<TSubversionAddFrame, TSubversionAddOptionFrame>()},
      {ActionClassOf<TQLSubversionDelete>(), PagesOf<TSubversionDeleteFrame, TSubversionDeleteOptionsFrame>()},
      {ActionClassOf<TQLSubversionCheckout>(), PagesOf<TSubversionCheckoutFrame, TSubversionCheckoutOptionFrame>()},
      {ActionClassOf<TQLSubversionCleanup>(), PagesOf<TSubversionCleanupFrame, TSubversionCleanupOptionFrame>()},
      {ActionClassOf<TQLSubversionCommit>(), PagesOf<TSubversionCommitFrame, TSubversionCommitOptionFrame>()},
      {ActionClassOf<TQLSubversionCopy>(), PagesOf<TSubversionCopyFrame, TSubversionCopyOptionFrame>()},
      {ActionClassOf<TQLSubversionExport>(), PagesOf<TSubversionExportFrame, TSubversionExportOptionFrame>()},
      {ActionClassOf<TQLSubversionImport>(), PagesOf<TSubversionImportFrame, TSubversionImportOptionFrame>()},
      {ActionClassOf<TQLSubversionInfo>(), PagesOf<TSubversionInfoFrame, TSubversionInfoOptionFrame>()},
      {ActionClassOf<TQLSubversionMkDir>(), PagesOf<TSubversionMkDirFrame, TSubversionMkDirOptionFrame>()},
      {ActionClassOf<TQLSubversionUpdate>(), PagesOf<TSubversionUpdateFrame, TSubversionUpdateOptionFrame>()},
      {ActionClassOf<TQLSubversionStatus>(), PagesOf<TSubversionStatusFrame, TSubversionStatusOptionFrame>()},
      {ActionClassOf<TQLSubversionSwitch>(), PagesOf<TSubversionSwitchFrame, TSubversionSwitchOptionFrame>()},
      {ActionClassOf<TQLSubversionRevert>(), PagesOf<TSubversionRevertFrame, TSubversionRevertOptionFrame>()},
      {ActionClassOf<TQLSubversionGeneric>(), PagesOf<TSubversionGenericFrame>()},
      {ActionClassOf<TQLSubversionPinExternal>(), PagesOf<TSubversionPinExternalsFrame>()},
  };
}

}  // namespace

// What the types say of the properties that no page control edits alone (docs/actions.md).
void DeclarePropertyTexts() {
  // Help texts are attached by property name given as a plain string, so the compiler does not
  // notice a mismatch. A property renamed in its class definition must be renamed here too.
  DeclarePropertyHelp(TQLSubversionRevert::StaticClassInfo(), u"Recursive", u"Recursive (--recursive)");
  // The pin-externals class publishes and stores both properties, but its RunCommand builds the
  // command line only from the argument list it is handed. The help text tells the user so.
  DeclarePropertyHelps(TQLSubversionPinExternal::StaticClassInfo(),
                       {{u"ExtraCmdLineParamsAtStart", u"Stored, not used by the run"},
                        {u"ExtraCmdLineParamsAtEnd", u"Stored, not used by the run"}});
  // Each names the variable that receives one value of the output; an empty name stores nothing.
  DeclarePropertyHelps(
      TQLSubversionInfo::StaticClassInfo(),
      {{u"PathTargetVariable", u"Variable for the Path (an empty name: not stored)"},
       {u"NodeTargetVariable", u"Variable for the Node Kind (an empty name: not stored)"},
       {u"RevisionTargetVariable", u"Variable for the Revision (an empty name: not stored)"},
       {u"URLTargetVariable", u"Variable for the URL (an empty name: not stored)"},
       {u"UUIDTargetVariable", u"Variable for the Repository UUID (an empty name: not stored)"},
       {u"RootTargetVariable", u"Variable for the Repository Root (an empty name: not stored)"},
       {u"AuthorTargetVariable", u"Variable for the Last Changed Author (an empty name: not stored)"},
       {u"ChangedTargetVariable", u"Variable for the Last Changed Date (an empty name: not stored)"},
       {u"ChangedRevisionTargetVariable", u"Variable for the Last Changed Rev (an empty name: not stored)"}});
}

// Action types and options are registered in both modes; everything after the isIDE test serves
// editing only.
void RegisterPackage(bool isIDE) {
  auto actions = ActionService();
  // The temporary vector returned by ActionRows lives until the loop ends, so the row references
  // stay valid throughout.
  for (const TActionRow& row : ActionRows()) actions->RegisterActionType(kCategory, row.Class, row.Image);
  // Needed outside the IDE as well, because a running action reads the options, for example to
  // find the client's location in TQLSubversionPinExternal::RunCommand.
  RegisterOptions();
  if (!isIDE) return;
  DeclarePropertyTexts();
  // Uses the same class keys that the first loop registered, so pages are added only once their
  // action types are known to the service.
  for (const TPageRow& row : PageRows()) actions->RegisterPropertyPages(row.Class, row.Pages);
  // All three pages belong to one options class, TSubversionOptions, which RegisterOptions has
  // dealt with by this point.
  OptionsService()->RegisterOptionPages(
      OptionsClassOf<TSubversionOptions>(),
      {&TSubversionOptionsFrame::StaticClassInfo(), &TSubversionUtilityOptionsFrame::StaticClassInfo(),
       &TSubversionRepositoryOptionsFrame::StaticClassInfo()});
}

}  // namespace ql::svnpack
