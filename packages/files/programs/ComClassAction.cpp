// The class-registration test.
#include "packages/files/programs/ComClassAction.h"

#include "platform/com/ObjectFactory.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

namespace {

// True when the factory knows the name and makes an object of it; the object is dropped at once.
bool CanCreate(const String& name) {
  if (!TObjectFactory::IsRegistered(name)) return false;
  // An Exception thrown while the object is made counts as not registered, so Execute only has to
  // deal with found or not found.
  try {
    return TObjectFactory::Create(name) != nullptr;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

QL_DEFINE_CLASS(TQLIfCOMClassRegistered, TQLAction) {
  using T = TQLIfCOMClassRegistered;
  b.SerializeAs(u"action.comclass.registered");
  b.Implements<IDecisionAction>();
  b.String(u"CLSID", &T::GetCLSID, &T::SetCLSID);
  b.String(u"ProgID", &T::GetProgID, &T::SetProgID);
  b.Bool(u"UseProgID", &T::GetUseProgID, &T::SetUseProgID).Default(true);
  b.Bool(u"Invert", &T::GetInvert, &T::SetInvert).Default(false);
  b.Bool(u"FailIfNotRegistered", &T::GetFailIfNotRegistered, &T::SetFailIfNotRegistered).Default(false);
}

const TQLActionTypeInfo& TQLIfCOMClassRegistered::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"If COM Class Registered", u"", false};
  return info;
}

void TQLIfCOMClassRegistered::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  TQLAction::GetNextActionSource(state, next);
  // Overrides the inherited choice only before the children, so that an unmet test passes control
  // to the parent and they do not run. It relies on FFound from the preceding Execute.
  if (state == nsBeforeChildren && !TestResult()) next = naDelegateToParent;
}

bool TQLIfCOMClassRegistered::Execute() {
  // Cleared first, so a run that stops on a bad id does not keep the previous run's finding.
  FFound = false;
  String id;
  if (FUseProgID) {
    if (!TryExpandExpression(u"Programmatic ID", FProgID, id, true)) {
      LogError(u"Programmatic ID is invalid.");
      return false;
    }
    FFound = CanCreate(id);
  } else {
    if (!TryExpandExpression(u"Class ID (GUID)", FCLSID, id, true)) {
      LogError(u"Class ID (GUID) is invalid.");
      return false;
    }
    // Braces are added only when both are missing; an id with just one is left for the GUID check
    // to judge. front() and back() need a non-empty id.
    if (id.front() != u'{' && id.back() != u'}') id = u"{" + id + u"}";
    // Serves as a format check only; the lookup uses the text with its braces.
    TGUID guid;
    if (!TryStringToGUID(id, guid)) {
      LogError(u"Class ID " + id + u" is not a valid GUID.");
      return false;
    }
    FFound = CanCreate(id);
  }
  LogInfo(u"COM Class " + id + (FFound ? u" is registered." : u" is not registered."));
  // The test includes Invert, so with both options set it is a registered class that fails the
  // action.
  if (FFailIfNotRegistered) return TestResult();
  if (!TestResult()) SetActionStatus(bsCompletedSkipped);
  return true;
}

}  // namespace ql::filepack
