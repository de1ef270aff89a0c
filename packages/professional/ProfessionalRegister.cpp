// The professional package's entry points: its three action types and, in the IDE, their pages.
#include <vector>

#include "core/actions/Service.h"
#include "core/appservices/packages/Context.h"
#include "core/startup/ActionReference.h"
#include "packages/professional/dependency/FileDependencyAction.h"
#include "packages/professional/encryption/EncryptPkgAction.h"
#include "packages/professional/pages/DependencyDatePage.h"
#include "packages/professional/pages/ProPages.h"
#include "packages/professional/spelling/SpellCheckAction.h"

namespace ql::propack {

namespace {

// Registers the package's action types from one table, so that an action's class, category, image
// and property pages stand in one row. The exported QLRegister passes on whether the host is the
// IDE; RegisterPackage then registers the types and a property's format in both cases, and the
// pages in the IDE alone.
struct TActionRow {
  TQLActionClass Class;
  const Char* Category;
  const Char* Image;
  std::vector<TPropertyPageClass> Pages;
};

// RegisterPackage picks these rows by index when it registers the pages, so adding, removing or
// moving a row means changing its index list as well.
std::vector<TActionRow> ActionRows() {
  return {
      {ActionClassOf<TFileDependencyAction>(), u"Files & Directories", u"FILEDEP",
       RegisteredFrameNames<TDependencyFileFrame, TDependencyDateFrame>()},
      {ActionClassOf<TQLSpellCheckAction>(), u"Misc", u"HSPELL",
       RegisteredFrameNames<TSpellCheckSourceFrame, TSpellCheckOptionsFrame, TSpellCheckDictionaryFrame>()},
      {ActionClassOf<TQLRigwrightEncryptPkgAction>(), u"Misc", u"HEXPORTQLAP",
       RegisteredFrameNames<TRigwrightEncryptPkgFrame>()},
  };
}

void RegisterPackage(bool isIDE) {
  auto actions = ActionService();
  const std::vector<TActionRow> rows = ActionRows();
  for (const TActionRow& row : rows) actions->RegisterActionType(row.Category, row.Class, row.Image);
  DeclarePropertyFormat(TQLSpellCheckAction::StaticClassInfo(), u"Dictionaries",
                        u"one per line: a main dictionary (name.adm: hunspell's name.aff and name.dic, docs/tools.md) "
                        u"or a word list file");
  if (!isIDE) return;
  // The encryption action's page first, then the dependency's and the spell check's.
  for (size_t i : {2, 0, 1}) actions->RegisterPropertyPages(rows[i].Class, rows[i].Pages);
}

}  // namespace

}  // namespace ql::propack

extern "C" {

__attribute__((visibility("default"))) void Initialize() {}

// C linkage and default visibility keep the name plain and exported, so that it can be looked up
// in the loaded library.
__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::propack::RegisterPackage(context.GetIsIDE());
}

__attribute__((visibility("default"))) void Finalize() {}

__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  // The table is static so that the returned pointer outlives the call, and the closing nullptr
  // marks its end, since no count is returned.
  static const char* const kUnits[] = {"QLProfessionalReg", "QLFileDependencyAction", "QLSpellCheckAction",
                                       "QLRigwrightEncryptPkgAction", nullptr};
  return kUnits;
}

}  // extern "C"
