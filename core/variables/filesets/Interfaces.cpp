// File sets: filter base classes, the design-time service, class-level accessors, completion
// rules and script registration.
#include "core/variables/filesets/Interfaces.h"

#include "core/appservices/ioc/IoC.h"
#include "core/reflection/RttiDispatch.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/variables/ProjectObjects.h"
#include "core/variables/filesets/Filters.h"
#include "core/variables/filesets/Objects.h"
#include "core/variables/filesets/Patterns.h"
#include "core/variables/filesets/Registration.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Empty because this level has no properties of its own to publish.
QL_DEFINE_CLASS(TQLFileSetFilter, TSerializableObject) {}

QL_DEFINE_CLASS(TQLFileSetFilterBase, TQLFileSetFilter) {
  // The class already determines the name, so it can be read as a property but is not written with
  // the stored filter.
  b.String(u"FilterTypeName", &TQLFileSetFilterBase::FilterTypeName).Stored(false);
}

Variant TQLFileSetFilterBase::GetDispatch() {
  // For a filter no shared_ptr owns, such as one on the stack, lock() gives null and the result is
  // an empty Variant; shared_from_this would throw instead.
  return FileSetFilterDispatchOf(std::dynamic_pointer_cast<TObject>(weak_from_this().lock()));
}

IQLFileSetListPtr TQLFileSetDesignServices::GetFileSets() {
  IQLFileSetListPtr result = TCoreIoC::Resolve<IQLFileSetList>();
  auto design = QLProjectObjectDesignServices();
  // Without a design-time host the list goes back with nothing added, so callers need no null
  // check for this case.
  if (!design) return result;
  auto objects = design->GetObjectList(kFileSetObjectCategory);
  // Adding is deliberately absent from the public list interface. This is a second view of the
  // same object, so what is added through it shows up in result.
  auto add = std::dynamic_pointer_cast<IQLFileSetListPrivate>(result);
  if (!objects || !add) return result;
  for (int i = 0; i < objects->Get_Count(); ++i)
    if (auto fileSet = std::dynamic_pointer_cast<IQLFileSet>(objects->ProjectObjects(i))) add->Add(fileSet);
  return result;
}

std::shared_ptr<IQLFileSetDesignServices> TCoreFileSets::DesignService() {
  return TCoreIoC::Resolve<IQLFileSetDesignServices>();
}

std::shared_ptr<IQLFileSetFilterRegistry> TCoreFileSets::FilterRegistry() {
  return TCoreIoC::Resolve<IQLFileSetFilterRegistry>();
}

bool TFileSetCodeCompletion::IsFileSetClass(const TClassInfo& cls) {
  // Compares identity, so a class derived from TQLFileSetObject is not recognised.
  return &cls == &TQLFileSetObject::StaticClassInfo();
}

bool TFileSetCodeCompletion::ShowInCodeCompletion(StringView propertyName) {
  // Hidden whatever their case; a name not listed here is shown.
  for (StringView hidden : {u"BaseDirectory", u"PatternList", u"ExcludePatternList", u"FilterList"})
    if (SameText(hidden, propertyName)) return false;
  return true;
}

const std::vector<TFileSetScriptConstant>& FileSetScriptConstants() {
  // Each value must equal the position of its member in the matching enumeration, since scripts
  // pass plain integers: swEqual is third in TFilterWhen, hence 2. Reordering an enumeration means
  // changing this table too. The quote constants carry the prefix fsqt here, but qt in C++.
  static const std::vector<TFileSetScriptConstant> constants = {
      {u"spCRLF", 0},     {u"spCR", 1},          {u"spLF", 2},        {u"spComma", 3},    {u"spSpace", 4},
      {u"spTab", 5},      {u"spColon", 6},       {u"spSemiColon", 7}, {u"spOther", 8},    {u"spNone", 9},
      {u"fsNone", 0},     {u"fsNameNatural", 1}, {u"fsNameASCII", 2}, {u"fsSize", 3},     {u"fsDate", 4},
      {u"fsqtDouble", 0}, {u"fsqtSingle", 1},    {u"fsqtNone", 2},    {u"swBefore", 0},   {u"swAfter", 1},
      {u"swEqual", 2},    {u"daCreated", 0},     {u"daModified", 1},  {u"daAccessed", 2}, {u"scLess", 0},
      {u"scMore", 1},     {u"scEqual", 2},       {u"fsuBytes", 0},    {u"fsuKBs", 1},     {u"fsuMBs", 2},
      {u"fsuGBs", 3},
  };
  return constants;
}

void RegisterScriptFunctions() {
  auto service = CoreScriptingService();
  service->RegisterMethod(TQLFileSetObject::StaticClassInfo(), u"GetFile", u"File");
  // Names share one flat space for scripts, while values repeat between enumerations: spCRLF,
  // fsNone and swBefore are all 0.
  for (const auto& c : FileSetScriptConstants()) service->RegisterConstant(c.Name, Variant(c.Value));
  RegisterPatternScriptFunctions();
  RegisterFilterScriptFunctions();
}

Variant FileSetDispatchOf(const std::shared_ptr<TObject>& object) {
  // A null object becomes an empty Variant. Since the wrapper does not own its object, the caller
  // must keep that object alive while scripts use it.
  return object ? CoreScriptingService()->GetDispatchWrapper2(object, false) : Variant();
}

Variant FileSetFilterDispatchOf(const std::shared_ptr<TObject>& object) {
  return object ? CoreScriptingService()->GetDispatchWrapper(object, false) : Variant();
}

std::shared_ptr<TObject> FileSetDispatchTarget(const Variant& value) {
  // Numbers, strings and empty values are turned away before AsDispatch, which makes sense only
  // for an automation object.
  if (value.VarType() != varDispatch) return nullptr;
  return RttiDispatchTarget(value.AsDispatch());
}

void RegisterFileSetInterfaceTypes() {
  // Has to run before TCoreFileSets::DesignService can resolve the service.
  filesets_detail::RegisterOnce<IQLFileSetDesignServices, TQLFileSetDesignServices>(true);
}

}  // namespace ql
