// The Subversion package's entry points: its sixteen action types, its options and, in the IDE,
// the property pages of every type and the three option pages, registered from the tables below
// in the package's order.
#include <vector>

#include "core/actions/Service.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/packages/Context.h"
#include "packages/subversion/SubversionOptions.h"
#include "packages/subversion/actions/PinExternals.h"
#include "packages/subversion/actions/SubversionCommands.h"
#include "packages/subversion/actions/SubversionInfo.h"
#include "packages/subversion/actions/SubversionStatus.h"

namespace ql::svnpack {

namespace {

constexpr const Char* kCategory = u"Subversion";

// An action type: its image and the property pages the IDE shows for it.
struct TActionRow {
  TQLActionClass Class;
  const Char* Image;
  std::vector<TPropertyPageClass> Pages;
};

std::vector<TActionRow> ActionRows() {
  return {
      {ActionClassOf<TQLSubversionAdd>(), u"Subversion_Add", {}},
      {ActionClassOf<TQLSubversionDelete>(), u"Subversion_Delete", {}},
      {ActionClassOf<TQLSubversionCheckout>(), u"Subversion_Checkout", {}},
      {ActionClassOf<TQLSubversionCleanup>(), u"Subversion_Cleanup", {}},
      {ActionClassOf<TQLSubversionCommit>(), u"Subversion_Commit", {}},
      {ActionClassOf<TQLSubversionCopy>(), u"Subversion_Copy", {}},
      {ActionClassOf<TQLSubversionExport>(), u"Subversion_Export", {}},
      {ActionClassOf<TQLSubversionImport>(), u"Subversion_Import", {}},
      {ActionClassOf<TQLSubversionInfo>(), u"Subversion_Info", {}},
      {ActionClassOf<TQLSubversionMkDir>(), u"Subversion_MkDir", {}},
      {ActionClassOf<TQLSubversionRevert>(), u"Subversion_Revert", {}},
      {ActionClassOf<TQLSubversionStatus>(), u"Subversion_Status", {}},
      {ActionClassOf<TQLSubversionSwitch>(), u"Subversion_Switch", {}},
      {ActionClassOf<TQLSubversionUpdate>(), u"Subversion_Update", {}},
      {ActionClassOf<TQLSubversionGeneric>(), u"Subversion", {}},
      {ActionClassOf<TQLSubversionPinExternal>(), u"Subversion", {}},
  };
}

void RegisterPackage(bool isIDE) {
  auto actions = ActionService();
  const std::vector<TActionRow> rows = ActionRows();
  for (const TActionRow& row : rows) actions->RegisterActionType(kCategory, row.Class, row.Image);
  RegisterOptions();
  if (!isIDE) return;
  for (const TActionRow& row : rows)
    if (!row.Pages.empty()) actions->RegisterPropertyPages(row.Class, row.Pages);
}

}  // namespace

}  // namespace ql::svnpack

extern "C" {

__attribute__((visibility("default"))) void Initialize() {}

__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::svnpack::RegisterPackage(context.GetIsIDE());
}

__attribute__((visibility("default"))) void Finalize() {}

__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  static const char* const kUnits[] = {
      "QLSubversionReg",   "QLSubversionConst", "QLSubversionData",   "QLSubversionOptions",      "QLSubversionBase",
      "QLSubversionUtils", "QLSubversionInfo",  "QLSubversionStatus", "QLSubversionPinExternals", nullptr};
  return kUnits;
}

}  // extern "C"
