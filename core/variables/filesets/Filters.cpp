// File-set filters, the filter list and the filter-type registry.
#include "core/variables/filesets/Filters.h"

#include <cmath>

#include "core/appservices/ioc/IoC.h"
#include "core/foundation/FileDate.h"
#include "core/foundation/Files.h"
#include "core/foundation/RegularExpression.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/interfaces/ActionInternal.h"
#include "core/variables/filesets/Registration.h"
#include "platform/com/Dispatch.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Decides which files pass a file set's filters, and keeps the filters in a list and their types
// in a registry. A filter gets its settings through the properties published here, and TestMatch
// then compares them with one search record. The two text filters and the date filter read values
// that Prepare expanded with the running action, so Prepare has to run before TestMatch; the
// attribute and size filters test their settings directly. Scripts extend the list by type name
// through AddFilter, which gets the new instance from the registry that RegisterFilterTypes fills.
QL_DEFINE_CLASS(TQLFileSetFilterContains, TQLFileSetFilterBase) {
  b.SerializeAs(u"fileset.filter.contains");
  b.Implements<IQLFileSetFilter>();
  b.Implements<IQLFileSetFilterContains>();
  b.String(u"CompareText", &TQLFileSetFilterContains::GetCompareText, &TQLFileSetFilterContains::SetCompareText);
  b.Bool(u"CaseSensitive", &TQLFileSetFilterContains::GetCaseSensitive, &TQLFileSetFilterContains::SetCaseSensitive)
      .Default(false);
}

QL_DEFINE_CLASS(TQLFileSetFilterPathContains, TQLFileSetFilterBase) {
  b.SerializeAs(u"fileset.filter.pathcontains");
  b.Implements<IQLFileSetFilter>();
  b.Implements<IQLFileSetFilterPathContains>();
  b.String(u"CompareText", &TQLFileSetFilterPathContains::GetCompareText,
           &TQLFileSetFilterPathContains::SetCompareText);
  b.Bool(u"CaseSensitive", &TQLFileSetFilterPathContains::GetCaseSensitive,
         &TQLFileSetFilterPathContains::SetCaseSensitive)
      .Default(false);
  b.Bool(u"IsRegExp", &TQLFileSetFilterPathContains::GetIsRegExp, &TQLFileSetFilterPathContains::SetIsRegExp)
      .Default(false);
}

QL_DEFINE_CLASS(TQLFileSetFilterAttribs, TQLFileSetFilterBase) {
  b.SerializeAs(u"fileset.filter.attribs");
  b.Implements<IQLFileSetFilter>();
  b.Implements<IQLFileSetFilterAttribs>();
  b.String(u"Attribs", &TQLFileSetFilterAttribs::GetAttribs, &TQLFileSetFilterAttribs::SetAttribs);
}

QL_DEFINE_CLASS(TQLFileSetFilterDate, TQLFileSetFilterBase) {
  b.SerializeAs(u"fileset.filter.date");
  b.Implements<IQLFileSetFilter>();
  b.Implements<IQLFileSetFilterDate>();
  // The fallback date: TestMatch uses it when Prepare got no date from TheDateTimeAsStr.
  b.DateTime(u"TheDateTime", &TQLFileSetFilterDate::GetTheDateTime, &TQLFileSetFilterDate::SetTheDateTime);
  b.String(u"TheDateTimeAsStr", &TQLFileSetFilterDate::GetTheDateTimeAsStr, &TQLFileSetFilterDate::SetTheDateTimeAsStr);
  b.Enum<TFilterWhen>(u"When", &TQLFileSetFilterDate::GetWhen, &TQLFileSetFilterDate::SetWhen);
  b.Integer(u"Granularity", &TQLFileSetFilterDate::GetGranularity, &TQLFileSetFilterDate::SetGranularity);
  b.Enum<TFileDateAttrib>(u"FileDateAttrib", &TQLFileSetFilterDate::GetFileDateAttrib,
                          &TQLFileSetFilterDate::SetFileDateAttrib);
}

QL_DEFINE_CLASS(TQLFileSetFilterSize, TQLFileSetFilterBase) {
  b.SerializeAs(u"fileset.filter.size");
  b.Implements<IQLFileSetFilter>();
  b.Implements<IQLFileSetFilterSize>();
  b.Integer(u"Size", &TQLFileSetFilterSize::GetSize, &TQLFileSetFilterSize::SetSize);
  b.Enum<TSizeCompare>(u"CompareBy", &TQLFileSetFilterSize::GetCompareBy, &TQLFileSetFilterSize::SetCompareBy);
  b.Enum<TFileSizeUnits>(u"Units", &TQLFileSetFilterSize::GetUnits, &TQLFileSetFilterSize::SetUnits);
}

namespace {

const Char kLabelSearchText[] = u"FilterContains, Search Text";

// Without an action the text is taken as it stands. An empty expansion is no failure, as the last
// argument is false, and TestMatch of both callers then lets every file pass.
bool ExpandCompareText(IQLActionInternal* action, const String& text, String& expanded) {
  if (!action) {
    expanded = text;
    return true;
  }
  return action->TryExpandExpression(kLabelSearchText, text, expanded, false);
}

bool ContainsCase(StringView s, StringView sub, bool caseSensitive) {
  return caseSensitive ? ContainsStr(s, sub) : ContainsText(s, sub);
}

String WithSlashes(String s) {
  for (Char& c : s)
    if (c == u'\\') c = u'/';
  return s;
}

String WithBackslashes(String s) {
  for (Char& c : s)
    if (c == u'/') c = u'\\';
  return s;
}

// Gives null when no shared pointer owns the object, where shared_from_this would throw.
std::shared_ptr<TObject> SelfObject(TSerializableObject& self) {
  return std::dynamic_pointer_cast<TObject>(self.weak_from_this().lock());
}

// Whole seconds, as date-times are compared.
double RoundToSecond(double dt) { return std::round(dt * 86400.0) / 86400.0; }

// Date-times count days, so 1.0 / 86400.0 is one second. A double cannot hold most such fractions
// exactly; the tolerance keeps two values for the same second equal despite that.
bool NearlyEqual(double a, double b) { return std::fabs(a - b) < 1.0 / 86400.0; }
bool AtMost(double a, double b) { return a < b || NearlyEqual(a, b); }

}  // namespace

bool TQLFileSetFilterContains::Prepare(IQLActionInternal* AAction) {
  return ExpandCompareText(AAction, FCompareText, FExpandedCompareText);
}

// The folder and the name are joined as they are, so ADir has to end with its separator. The whole
// file is loaded on each call, which makes this costly on large files.
bool TQLFileSetFilterContains::TestMatch(const TFileSearchRec& ASearchRec, const String& ADir) {
  // Tested before the file is opened, so a filter with no text does not fail on an unreadable
  // file.
  if (FExpandedCompareText.empty()) return true;
  // A file that cannot be read ends the scan with the reader's error.
  const String content = TFileReader::LoadFromFile(ADir + ASearchRec.Name);
  return ContainsCase(content, FExpandedCompareText, FCaseSensitive);
}

bool TQLFileSetFilterPathContains::Prepare(IQLActionInternal* AAction) {
  return ExpandCompareText(AAction, FCompareText, FExpandedCompareText);
}

bool TQLFileSetFilterPathContains::TestMatch(const TFileSearchRec& ASearchRec, const String& ADir) {
  if (FExpandedCompareText.empty()) return true;
  const String fullName = ADir + ASearchRec.Name;
  // The expression is tried on both spellings of the path. For /src/main.cpp, src/main matches the
  // first form and src\\main, with its escaped back-slash, the second.
  if (FIsRegExp) {
    const RegExOptions options = FCaseSensitive ? RegExOptions() : RegExOptions(RegExOption::IgnoreCase);
    // Expressions written for back-slashed paths still match the file system's names.
    return RegEx::IsMatch(fullName, FExpandedCompareText, options) ||
           RegEx::IsMatch(WithBackslashes(fullName), FExpandedCompareText, options);
  }
  // In plain text the slashes can be turned, so src\main is sought as src/main. In a regular
  // expression that would destroy its escapes, hence the two attempts above.
  return ContainsCase(fullName, WithSlashes(FExpandedCompareText), FCaseSensitive);
}

// Brings the value into four fixed places, in the order R, S, H, A, with a dot where nothing is
// asked. Other characters are dropped, and the last letter for a place wins: hR becomes R.h. and
// rR becomes R followed by three dots.
void TQLFileSetFilterAttribs::SetAttribs(const String& value) {
  String result = u"....";
  for (Char c : value) {
    switch (c) {
      case u'R':
      case u'r': result[0] = c; break;
      case u'S':
      case u's': result[1] = c; break;
      case u'H':
      case u'h': result[2] = c; break;
      case u'A':
      case u'a': result[3] = c; break;
      default: break;
    }
  }
  FAttribs = result;
}

bool TQLFileSetFilterAttribs::TestMatch(const TFileSearchRec& ASearchRec, const String&) {
  // The bits must stand in the order of the places that SetAttribs fills. A capital demands the
  // attribute and a small letter forbids it: with R.h. a file passes when it is read-only and not
  // hidden. A dot checks nothing.
  static const int32_t bits[4] = {faReadOnly, faSysFile, faHidden, faArchive};
  for (size_t i = 0; i < 4 && i < FAttribs.size(); ++i) {
    const Char c = FAttribs[i];
    const bool set = (ASearchRec.Attr & bits[i]) != 0;
    if (c >= u'A' && c <= u'Z' && !set) return false;
    if (c >= u'a' && c <= u'z' && set) return false;
  }
  return true;
}

bool TQLFileSetFilterDate::Prepare(IQLActionInternal* AAction) {
  // Zero tells TestMatch that no date was found. Resetting it here keeps the date of an earlier
  // Prepare from surviving.
  FExpandedDateTime = 0;
  const String trimmed = Trim(FTheDateTimeAsStr);
  if (AAction) {
    // A text that is a single reference, such as %Start% or $(Start), is looked up directly, so a
    // variable holding a date is used without a detour through text and its date format. A name
    // with a dot, as in %Start.Year%, does not match and is expanded below, as is a variable of
    // another type.
    auto m = RegEx::Match(trimmed, u"^(?:%|\\$\\()([^%.!)]+)(?:%|\\))$", RegExOption::IgnoreCase);
    if (m && m->Success()) {
      const Variant value = AAction->GetVariableValue(m->Groups()->Item(1)->Value());
      if ((value.VarType() & varTypeMask) == varDate) {
        FExpandedDateTime = value.AsDate();
        return true;
      }
    }
  }
  String text = FTheDateTimeAsStr;
  if (AAction && !AAction->TryExpandExpression(u"Date/Time as string", FTheDateTimeAsStr, text, false)) return false;
  // Leaves FExpandedDateTime at zero, so the filter uses FTheDateTime.
  if (text.empty()) return true;
  try {
    FExpandedDateTime = StrToDateTime(text);
  } catch (const Exception& e) {
    // A text that is no date fails the preparation with a logged message instead of an exception.
    if (AAction) AAction->SendMessage(u"Error converting string to date/time: " + e.Message(), TStatusTag::Error);
    return false;
  }
  if (AAction)
    AAction->SendMessage(u"Date filter using date: " + DateTimeToStr(FExpandedDateTime), TStatusTag::Information);
  return true;
}

bool TQLFileSetFilterDate::TestMatch(const TFileSearchRec& ASearchRec, const String&) {
  const double t = FExpandedDateTime != 0 ? FExpandedDateTime : FTheDateTime;
  // The granularity is in seconds and widens the date to both sides. For 12:00:00 and a
  // granularity of 2 the window runs from 11:59:58 to 12:00:02: swBefore looks only at its end,
  // swAfter only at its start, swEqual at both.
  const double low = RoundToSecond(t - FGranularity / 86400.0);
  const double high = RoundToSecond(t + FGranularity / 86400.0);
  int32_t packed = ASearchRec.Time;
  if (FFileDateAttrib == daCreated)
    packed = ASearchRec.CreationTime;
  else if (FFileDateAttrib == daAccessed)
    packed = ASearchRec.LastAccessTime;
  // A packed time of -1 is not decoded but kept as -1. As a date-time that lies before any modern
  // date, so with such a date the file passes swBefore and fails swAfter and swEqual.
  double f = packed == -1 ? -1 : PackedDateTimeToDateTime(packed);
  if (f != -1) f = RoundToSecond(f);
  switch (FWhen) {
    case swBefore: return AtMost(f, high);
    case swAfter: return AtMost(low, f);
    case swEqual: return AtMost(low, f) && AtMost(f, high);
  }
  return false;
}

bool TQLFileSetFilterSize::TestMatch(const TFileSearchRec& ASearchRec, const String&) {
  // A double keeps the fraction after the division: 1536 bytes are 1.5 KB, which is more than 1
  // and not equal to 1. Dividing by powers of two adds no rounding, so scEqual in KB accepts 2048
  // bytes for a size of 2 but not 2049.
  double size = static_cast<double>(ASearchRec.Size);
  switch (FUnits) {
    case fsuBytes: break;
    case fsuKBs: size /= 1024.0; break;
    case fsuMBs: size /= 1024.0 * 1024.0; break;
    case fsuGBs: size /= 1024.0 * 1024.0 * 1024.0; break;
  }
  const double limit = FSize;
  switch (FCompareBy) {
    case scLess: return size < limit;
    case scMore: return size > limit;
    case scEqual: return size == limit;
  }
  return false;
}

// ---- filter list ----

QL_DEFINE_CLASS(TQLFileSetFilterList, TSerializableObject) {
  b.SerializeAs(u"fileset.filterlist");
  b.Implements<IQLFileSetFilterList>();
  // Follows from the number of filters, so it is not stored.
  b.Integer(u"Count", &TQLFileSetFilterList::GetCount).Stored(false);
}

// Null is not added but returned as it came. The same filter can be added twice.
IQLFileSetFilterPtr TQLFileSetFilterList::AddFileSetFilter(const IQLFileSetFilterPtr& filter) {
  if (filter) FItems.push_back(filter);
  return filter;
}

// Null for an index out of range, which GetFilter passes on as an empty Variant.
IQLFileSetFilterPtr TQLFileSetFilterList::GetFileSetFilter(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return FItems[static_cast<size_t>(index)];
}

Variant TQLFileSetFilterList::GetDispatch() { return FileSetDispatchOf(SelfObject(*this)); }

// Filters are handed out in list order and AddChildObject appends them, so the order survives
// storing and loading. A filter that is not ISerializable is passed over here, and a child that is
// no filter is ignored there.
void TQLFileSetFilterList::GetChildren(const TSerializeChildProc& proc) {
  for (auto& f : FItems)
    if (auto s = std::dynamic_pointer_cast<ISerializable>(f)) proc(s);
}

void TQLFileSetFilterList::AddChildObject(const ISerializablePtr& child) {
  if (auto f = std::dynamic_pointer_cast<IQLFileSetFilter>(child)) FItems.push_back(f);
}

// An unknown type name gives an empty Variant and leaves the list unchanged.
Variant TQLFileSetFilterList::AddFilter(const String& filterType) {
  IQLFileSetFilterPtr filter = TCoreFileSets::FilterRegistry()->CreateFilter(filterType);
  if (!filter) return Variant();
  AddFileSetFilter(filter);
  return filter->GetDispatch();
}

void TQLFileSetFilterList::Delete(int index) {
  // Later filters move down by one, so a caller deleting several by index should start from the
  // highest.
  if (index >= 0 && index < GetCount()) FItems.erase(FItems.begin() + index);
}

// Compares identity, not settings: another filter with equal settings gives -1. A filter that was
// added twice is found at its first position.
int TQLFileSetFilterList::IndexOf(const Variant& filter) const {
  const auto wanted = std::dynamic_pointer_cast<IQLFileSetFilter>(FileSetDispatchTarget(filter));
  if (!wanted) return -1;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == wanted) return static_cast<int>(i);
  return -1;
}

Variant TQLFileSetFilterList::GetFilter(int index) {
  IQLFileSetFilterPtr f = GetFileSetFilter(index);
  return f ? f->GetDispatch() : Variant();
}

// ---- registry ----

const TQLFileSetFilterRegistry::TEntry* TQLFileSetFilterRegistry::Find(const std::vector<TEntry>& list,
                                                                       StringView typeName) {
  // Names match without regard to case. The result points into the vector, so it may be used only
  // while FLock is held and before anything is added.
  for (const TEntry& e : list)
    if (SameText(e.TypeName, typeName)) return &e;
  return nullptr;
}

void TQLFileSetFilterRegistry::GetFilterTypeNames(TStringList& list) const {
  std::lock_guard<std::mutex> lock(FLock);
  // The deleter does nothing because the list must not free the class information, which it only
  // refers to.
  for (const TEntry& e : FFilters)
    list.AddObject(e.TypeName, std::shared_ptr<void>(const_cast<TClassInfo*>(e.Class), [](void*) {}));
}

IQLFileSetFilterPtr TQLFileSetFilterRegistry::CreateFilter(const String& typeName) const {
  const TClassInfo* cls = nullptr;
  {
    // Only the class pointer is fetched under the lock. The instance is made after its release, so
    // a constructor that calls the registry does not block on the mutex, which is not recursive.
    std::lock_guard<std::mutex> lock(FLock);
    if (const TEntry* e = Find(FFilters, typeName)) cls = e->Class;
  }
  if (!cls) return nullptr;
  return std::dynamic_pointer_cast<IQLFileSetFilter>(cls->NewInstance());
}

const TClassInfo* TQLFileSetFilterRegistry::GetFilterFrameClass(const String& typeName) const {
  std::lock_guard<std::mutex> lock(FLock);
  const TEntry* e = Find(FFrames, typeName);
  return e ? e->Class : nullptr;
}

namespace {

// The type name comes from an instance, so one is made just to ask it. A class that is no
// TQLFileSetFilter gives an empty name, and both register methods then do nothing.
String TypeNameOfClass(const TClassInfo& filterClass) {
  auto filter = std::dynamic_pointer_cast<TQLFileSetFilter>(filterClass.NewInstance());
  return filter ? filter->GetTypeName() : String();
}

}  // namespace

// The first class registered under a name stays; later ones are ignored. The registry keeps the
// address of filterClass, which therefore has to outlive it.
void TQLFileSetFilterRegistry::RegisterFilterClass(const TClassInfo& filterClass) {
  const String name = TypeNameOfClass(filterClass);
  if (name.empty()) return;
  std::lock_guard<std::mutex> lock(FLock);
  if (!Find(FFilters, name)) FFilters.push_back({name, &filterClass});
}

// Frames have a list of their own under the filter's type name, so a frame can be registered
// before or without its filter. Here too the first one stays.
void TQLFileSetFilterRegistry::RegisterFilterFrame(const TClassInfo& filterClass, const TClassInfo& frameClass) {
  const String name = TypeNameOfClass(filterClass);
  if (name.empty()) return;
  std::lock_guard<std::mutex> lock(FLock);
  if (!Find(FFrames, name)) FFrames.push_back({name, &frameClass});
}

void RegisterFilterListTypes() {
  filesets_detail::RegisterOnce<IQLFileSetFilterList, TQLFileSetFilterList>(false);
  filesets_detail::RegisterOnce<IQLFileSetFilterRegistry, TQLFileSetFilterRegistry>(true);
  TSerializationRegistry::RegisterClasses(
      {&TQLFileSetFilterList::StaticClassInfo(), &TQLFileSetFilterContains::StaticClassInfo(),
       &TQLFileSetFilterPathContains::StaticClassInfo(), &TQLFileSetFilterAttribs::StaticClassInfo(),
       &TQLFileSetFilterDate::StaticClassInfo(), &TQLFileSetFilterSize::StaticClassInfo()});
}

// Can be run again without harm, since the registry ignores names it already holds.
void RegisterFilterTypes() {
  auto registry = TCoreFileSets::FilterRegistry();
  registry->RegisterFilterClass(TQLFileSetFilterContains::StaticClassInfo());
  registry->RegisterFilterClass(TQLFileSetFilterPathContains::StaticClassInfo());
  registry->RegisterFilterClass(TQLFileSetFilterAttribs::StaticClassInfo());
  registry->RegisterFilterClass(TQLFileSetFilterDate::StaticClassInfo());
  registry->RegisterFilterClass(TQLFileSetFilterSize::StaticClassInfo());
}

void RegisterFilterScriptFunctions() {
  auto service = CoreScriptingService();
  // Count is missing here because it is published as a property in the class definition above.
  for (const Char* m : {u"AddFilter", u"Clear", u"Delete", u"IndexOf", u"GetFilter"})
    service->RegisterMethod(TQLFileSetFilterList::StaticClassInfo(), m, String());
}

}  // namespace ql
