// The disc package's entry points: its five action types, the burner options and, in the IDE,
// the option page and the property pages, registered from the tables below in the package's order.
#include <vector>

#include "core/actions/Service.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/packages/Context.h"
#include "packages/disc/actions/BurnCDAction.h"
#include "packages/disc/actions/CDBurnerOptions.h"
#include "packages/disc/actions/CheckEraseActions.h"
#include "packages/disc/actions/ISOActions.h"
#include "packages/disc/pages/DiscPages.h"

namespace ql::discpack {

namespace {

// Registers the package's action types, options and pages with the host's services when QLRegister
// is called. Each row keeps an action class with its image name and property pages, and
// RegisterPackage walks the same rows twice, first for the types and then, in the IDE only, for
// the pages. The functions with C linkage at the end are the package's exported surface; the hooks
// Initialize and Finalize have nothing to do.
struct TActionRow {
  TQLActionClass Class;
  const Char* Image;
  std::vector<TPropertyPageClass> Pages;
};

constexpr const Char* kCategory = u"CD/DVD Burning";

// The order of the rows is the order of registration. A new action needs only a row here to get
// both its type and its pages registered.
std::vector<TActionRow> ActionRows() {
  return {
      {ActionClassOf<TQLCDBurnCDAction>(), u"BURNCD", RegisteredFrameNames<TBurnCDFrame, TCDFileSelectionFrame>()},
      {ActionClassOf<TQLCDCreateISOAction>(), u"CREATEISO",
       RegisteredFrameNames<TCreateISOFrame, TCDFileSelectionFrame>()},
      {ActionClassOf<TQLCDBurnISOAction>(), u"BURNISO", RegisteredFrameNames<TBurnISOFrame>()},
      {ActionClassOf<TQLCDCheckReadyAction>(), u"CDREADY", RegisteredFrameNames<TCheckDiscFrame>()},
      {ActionClassOf<TQLCDEraseCDRWAction>(), u"ERASECDRW", RegisteredFrameNames<TEraseCDRWFrame>()},
  };
}

void RegisterPackage(bool isIDE) {
  auto actions = ActionService();
  const std::vector<TActionRow> rows = ActionRows();
  for (const TActionRow& row : rows) actions->RegisterActionType(kCategory, row.Class, row.Image);
  RegisterOptions();
  // Outside the IDE the work ends here: action types and options are registered, but no option or
  // property pages.
  if (!isIDE) return;
  OptionsService()->RegisterOptionPages(OptionsClassOf<TQLCDOptions>(), {&TCDOptionsFrame::StaticClassInfo()});
  for (const TActionRow& row : rows) actions->RegisterPropertyPages(row.Class, row.Pages);
}

}  // namespace

}  // namespace ql::discpack

extern "C" {

__attribute__((visibility("default"))) void Initialize() {}

// C linkage keeps the exported name unmangled, so it can be looked up as plain text; the default
// visibility exports it even where the build hides symbols.
__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::discpack::RegisterPackage(context.GetIsIDE());
}

__attribute__((visibility("default"))) void Finalize() {}

__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  // The table is static, so the pointer stays valid after the return. The closing nullptr marks
  // the end, as no count is passed along; new names go before it.
  static const char* const kUnits[] = {"QLCDBurnerReg",
                                       "QLCDBurnerBaseAction",
                                       "QLCDBurnerOptions",
                                       "QLCDBurnerUtils",
                                       "QLCDBurnerAction",
                                       "QLCDBurnerCreateISOAction",
                                       "QLCDBurnerBurnISOAction",
                                       "QLCDBurnerCheckDiscAction",
                                       "QLCDBurnerEraseCDRWAction",
                                       nullptr};
  return kUnits;
}

}  // extern "C"
