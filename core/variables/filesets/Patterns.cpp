// File-set patterns and pattern lists.
#include "core/variables/filesets/Patterns.h"

#include "core/appservices/ioc/IoC.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/interfaces/ActionInternal.h"
#include "core/variables/filesets/Registration.h"
#include "platform/com/Dispatch.h"

namespace ql {

// The defaults declared here repeat the field initialisers of the class; keep the two in step when
// changing either.
QL_DEFINE_CLASS(TQLFileSetPattern, TSerializableObject) {
  b.SerializeAs(u"fileset.pattern");
  b.Implements<IQLFileSetPattern>();
  b.String(u"Item", &TQLFileSetPattern::GetItem, &TQLFileSetPattern::SetItem);
  b.String(u"Comment", &TQLFileSetPattern::GetComment, &TQLFileSetPattern::SetComment);
  b.Bool(u"Recurse", &TQLFileSetPattern::GetRecurse, &TQLFileSetPattern::SetRecurse).Default(false);
  b.Variant<Variant>(u"AsDispatch", &TQLFileSetPattern::DispatchProperty).NoSerialize().Stored(false);
  // A narrower view of IncludedAttributes, so it is not stored. FilesAndDirectories reads as false
  // here, and writing that false back would turn it into FilesOnly.
  b.Bool(u"DirectoriesOnly", &TQLFileSetPattern::GetDirectoriesOnly, &TQLFileSetPattern::SetDirectoriesOnly)
      .Stored(false);
  b.Enum<TIncludedAttributes>(u"IncludedAttributes", &TQLFileSetPattern::GetIncludedAttributes,
                              &TQLFileSetPattern::SetIncludedAttributes)
      .Default(FilesAndDirectories);
}

namespace {

// Gives a shared pointer to the object itself, which works only while a shared_ptr owns it;
// otherwise the result is null.
std::shared_ptr<TObject> SelfObject(TSerializableObject& self) {
  return std::dynamic_pointer_cast<TObject>(self.weak_from_this().lock());
}

}  // namespace

Variant TQLFileSetPattern::GetDispatch() { return FileSetDispatchOf(SelfObject(*this)); }

// Fills FExpandedItem and leaves FItem untouched, so the same pattern can be expanded again with
// new values on a later refresh. Without an action the text is taken literally and this cannot
// fail.
bool TQLFileSetPattern::Prepare(IQLActionInternal* AAction, bool isInclude) {
  if (!AAction) {
    FExpandedItem = FItem;
    return true;
  }
  // The label names the pattern by its comment if it has one: comment Sources on an include gives
  // Include pattern "Sources".
  const String label =
      String(isInclude ? u"Include" : u"Exclude") + u" pattern \"" + (FComment.empty() ? FItem : FComment) + u"\"";
  return AAction->TryExpandExpression(label, FItem, FExpandedItem, true);
}

QL_DEFINE_CLASS(TQLFileSetPatternList, TSerializableObject) {
  b.SerializeAs(u"fileset.patternlist");
  b.Implements<IQLFileSetPatternList>();
  b.Variant<Variant>(u"AsIDispatch", &TQLFileSetPatternList::DispatchProperty).NoSerialize().Stored(false);
  b.String(u"Name", &TQLFileSetPatternList::GetName, &TQLFileSetPatternList::SetName);
  b.Integer(u"Count", &TQLFileSetPatternList::GetCount).Stored(false);
}

// An index outside the list gives null, which GetPattern passes on to scripts as an empty Variant.
IQLFileSetPatternPtr TQLFileSetPatternList::GetFileSetPattern(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return FItems[static_cast<size_t>(index)];
}

// The container returns a new pattern per call because the type is registered as a non-singleton.
// The list and the caller share it, so setting its item afterwards changes the listed pattern.
IQLFileSetPatternPtr TQLFileSetPatternList::AddFileSetPattern() {
  IQLFileSetPatternPtr pattern = TCoreIoC::Resolve<IQLFileSetPattern>();
  FItems.push_back(pattern);
  return pattern;
}

Variant TQLFileSetPatternList::GetDispatch() { return FileSetDispatchOf(SelfObject(*this)); }

void TQLFileSetPatternList::GetChildren(const TSerializeChildProc& proc) {
  for (auto& p : FItems)
    if (auto s = std::dynamic_pointer_cast<ISerializable>(p)) proc(s);
}

// Appends in reading order, which keeps the stored order of patterns; children of another kind are
// ignored.
void TQLFileSetPatternList::AddChildObject(const ISerializablePtr& child) {
  if (auto p = std::dynamic_pointer_cast<IQLFileSetPattern>(child)) FItems.push_back(p);
}

Variant TQLFileSetPatternList::AddPattern() { return AddFileSetPattern()->GetDispatch(); }

// Later patterns move down by one, so indexes a script kept from before may now name a different
// pattern.
void TQLFileSetPatternList::Delete(int index) {
  if (index >= 0 && index < GetCount()) FItems.erase(FItems.begin() + index);
}

// Compares identity, not text: two patterns with the same item are different entries. Gives -1 for
// a value that holds no pattern or one from another list.
int TQLFileSetPatternList::IndexOf(const Variant& pattern) const {
  // Scripts hand back an automation object; compare the object behind it.
  const auto wanted = std::dynamic_pointer_cast<IQLFileSetPattern>(FileSetDispatchTarget(pattern));
  if (!wanted) return -1;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == wanted) return static_cast<int>(i);
  return -1;
}

Variant TQLFileSetPatternList::GetPattern(int index) {
  IQLFileSetPatternPtr p = GetFileSetPattern(index);
  return p ? p->GetDispatch() : Variant();
}

void RegisterFileSetPatternTypes() {
  TSerializationRegistry::RegisterClass(TQLFileSetPattern::StaticClassInfo());
  TSerializationRegistry::RegisterClass(TQLFileSetPatternList::StaticClassInfo());
  filesets_detail::RegisterOnce<IQLFileSetPattern, TQLFileSetPattern>(false);
  filesets_detail::RegisterOnce<IQLFileSetPatternList, TQLFileSetPatternList>(false);
}

// Script methods are listed by name, so a new one must be added here as well as to the class.
void RegisterPatternScriptFunctions() {
  auto service = CoreScriptingService();
  for (const Char* m : {u"AddPattern", u"Clear", u"Delete", u"IndexOf", u"GetPattern"})
    service->RegisterMethod(TQLFileSetPatternList::StaticClassInfo(), m, String());
}

}  // namespace ql
