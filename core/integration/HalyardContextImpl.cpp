// The CI-server build context: loading the context XML into the node tree, the script members of
// each node, and the process-wide context with its script registration.
#include "core/integration/HalyardContextImpl.h"

#include <algorithm>
#include <climits>
#include <span>

#include "core/foundation/Strings.h"
#include "core/foundation/XML.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Reads the CI server's context XML into a tree of nodes and lets scripts read that tree by member
// name. Loading starts at the root's LoadFromFile and runs down through LoadFromElement, each
// parent handing a child node its XML element; a node given an empty element keeps what it had. On
// the script side GetIDOfName turns a name into a number and InvokeMethodOrGet turns that number
// into a value, using one member table per class, while lists also number their items. The root is
// one shared object, created on first use and registered with the scripting service.
String GHalyardContextFile;

namespace {

constexpr DISPID kFirstMemberID = 201;

// One script member of a node: its lower-case name and how to read it. Members are numbered from
// kFirstMemberID in table order.
template <class T>
struct TMember {
  // Has to be written in lower case: MemberID lowers the name it is asked for but not this one, so
  // an entry with a capital letter would never match.
  const char16_t* Name;
  Variant (*Get)(const T&);
};

// Looks the name up without regard to case and derives the number from its position. In the user
// table "Surname" is the third entry, index 2, which gives 201 + 2 = 203. Inserting or reordering
// entries therefore renumbers the ones after them.
template <class T>
DISPID MemberID(std::span<const TMember<T>> members, const String& name) {
  const String lower = LowerCase(name);
  for (size_t i = 0; i < members.size(); ++i)
    if (lower == members[i].Name) return kFirstMemberID + static_cast<DISPID>(i);
  return DISPID_UNKNOWN;
}

// Reads the member that MemberID numbered. A table of four entries accepts 201 to 204; for any
// other number it returns false and leaves the result untouched.
template <class T>
bool GetMember(std::span<const TMember<T>> members, const T& node, DISPID id, Variant& result) {
  // The lower bound is tested first, so the subtraction never sees a smaller number and the later
  // cast to size_t never sees a negative one. DISPID_UNKNOWN, being negative, is turned away here
  // too.
  if (id < kFirstMemberID || id - kFirstMemberID >= static_cast<DISPID>(members.size())) return false;
  result = members[static_cast<size_t>(id - kFirstMemberID)].Get(node);
  return true;
}

Variant Node(const std::shared_ptr<IDispatch>& node) { return Variant(node); }

// ---- reading the context XML

// The first child element of that name (names match with case).
TXMLNode Child(const TXMLNode& parent, StringView name) {
  // An empty parent gives an empty node, so lookups can be chained and their result passed to
  // LoadFromElement without a check in between.
  if (!parent) return TXMLNode();
  for (TXMLNode n = parent.FirstChild(); n; n = n.NextSibling())
    if (n.NodeType() == TXMLNodeType::Element && n.NodeName() == name) return n;
  return TXMLNode();
}

// A missing child and a child without text both give an empty string, so callers cannot tell the
// two apart.
String Text(const TXMLNode& parent, StringView name) {
  TXMLNode child = Child(parent, name);
  return child ? child.Text() : String();
}

// The fallback covers a missing element, an empty one and text that is no number alike.
int Integer(const TXMLNode& parent, StringView name, int fallback) { return StrToIntDef(Text(parent, name), fallback); }

// "true"/"false" in any case, or a number (non-zero is true); anything else is false.
bool Boolean(StringView text) { return StrToBoolDef(text, false); }

bool Boolean(const TXMLNode& parent, StringView name) { return Boolean(Text(parent, name)); }

// "yyyy-mm-dd" with an optional " hh:nn:ss"; a missing or empty element is the zero date (servers
// leave out what they do not know); any other text raises.
TDateTime DateTime(const TXMLNode& parent, StringView name) {
  const String text = Text(parent, name);
  if (text.empty()) return 0;
  // Reads exactly count decimal digits starting at a position, checking the length before it
  // touches a character. On "2024-03-09", digits(5, 2, month) gives 3. With four digits at most
  // the value cannot overflow.
  auto digits = [&](size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (text[i] < u'0' || text[i] > u'9') return false;
      value = value * 10 + (text[i] - u'0');
    }
    return true;
  };
  // Year, month and day have no starting value, as they are read only when all three were parsed.
  // The time parts start at 0, so a date without a time means midnight.
  int year, month, day, hour = 0, minute = 0, second = 0;
  TDateTime date = 0, time = 0;
  // The order of the tests matters: each length check guards the character access that follows it.
  // "2024-03-09" has 10 characters and ends the parse here; any other length has to be exactly 19,
  // as in "2024-03-09 14:05:30", with a blank and not a T between date and time.
  bool ok = digits(0, 4, year) && text.size() > 4 && text[4] == u'-' && digits(5, 2, month) && text.size() > 7 &&
            text[7] == u'-' && digits(8, 2, day);
  if (ok && text.size() != 10)
    ok = text.size() == 19 && text[10] == u' ' && digits(11, 2, hour) && text[13] == u':' && digits(14, 2, minute) &&
         text[16] == u':' && digits(17, 2, second);
  // Digits alone do not make a date: a month of 13 passes the parse and is left for the encoding
  // calls to refuse. Testing ok first keeps them from reading parts that were never set.
  if (!ok || !TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time))
    throw EConvertError(u"'" + text + u"' is not a valid date and time");
  // Dates count in days and times are fractions of a day, so 18:00 adds 0.75 to the date.
  return date + time;
}

// The data of the CDATA section that is the element's first child; empty without one.
String CData(const TXMLNode& parent, StringView name) {
  TXMLNode child = Child(parent, name);
  TXMLNode first = child ? child.FirstChild() : TXMLNode();
  return first && first.NodeType() == TXMLNodeType::CDATASection ? first.Text() : String();
}

// The element's own text, without that of its child elements, trimmed as the XML layout around
// the children leaves blanks.
String OwnText(const TXMLNode& element) {
  String text;
  for (TXMLNode n = element.FirstChild(); n; n = n.NextSibling())
    if (n.NodeType() == TXMLNodeType::Text || n.NodeType() == TXMLNodeType::CDATASection) text += n.Text();
  return Trim(text);
}

// Tokens with which the CI server writes characters that its variable lists cannot carry.
String UnescapeVariableValue(const String& text) {
  const TReplaceFlags all{rfReplaceAll};
  // The replacements run one after another over the whole text, so "a@@SEMICOLON@@b" becomes
  // "a;b". None of the characters put in occurs in a later token, so one replacement cannot
  // complete the token of the next.
  String s = StringReplace(text, u"@@SEMICOLON@@", u";", all);
  s = StringReplace(s, u"!!@QL@CRLF@!!", u"\r\n", all);
  return StringReplace(s, u"@@DQ@@", u"\"", all);
}

// The process-wide context.
std::shared_ptr<TQLHalyardContext> gContext;

}  // namespace

ContextMinorVersion ContextMinorVersionFromText(const String& text) {
  // An empty version counts as the oldest, v0, whereas text that cannot be read as a known version
  // ends up as v10 below.
  if (text.empty()) return ContextMinorVersion::v0;
  int number;
  // Letting through digits alone keeps out signs and blanks, which an integer conversion may
  // accept. So "-1", "abc" and the three-character "010" all give v10, as does a number above v10.
  // The conversion runs before number is compared, since it has no value until then.
  const bool plain = std::all_of(text.begin(), text.end(), [](Char c) { return c >= u'0' && c <= u'9'; });
  if (plain && text.size() <= 2 && TryStrToInt(text, number) && number <= static_cast<int>(ContextMinorVersion::v10))
    return static_cast<ContextMinorVersion>(number);
  return ContextMinorVersion::v10;
}

// ---- leaves

namespace {
const TMember<TQLHalyardContextUser> kUserMembers[] = {
    {u"name", [](const TQLHalyardContextUser& n) { return Variant(n.GetName()); }},
    {u"firstname", [](const TQLHalyardContextUser& n) { return Variant(n.GetFirstName()); }},
    {u"surname", [](const TQLHalyardContextUser& n) { return Variant(n.GetSurname()); }},
    {u"fullname", [](const TQLHalyardContextUser& n) { return Variant(n.GetFullname()); }},
};
}  // namespace

// Typical of the leaf nodes: an empty element returns false and changes nothing, while a present
// one overwrites all the fields. A child element that is absent then empties its field, so no
// value of an earlier load survives.
bool TQLHalyardContextUser::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  FName = Text(element, u"name");
  FFullname = Text(element, u"fullname");
  FFirstName = Text(element, u"first-name");
  FSurname = Text(element, u"last-name");
  return true;
}

DISPID TQLHalyardContextUser::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextUser>(kUserMembers, name);
}

// The number must come from GetIDOfName of the same class, because the tables overlap: 201 is the
// name here but the change set id of a file. Arguments are ignored, as they are for the other
// classes that read straight from a table.
bool TQLHalyardContextUser::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextUser>(kUserMembers, *this, id, result);
}

namespace {
// The date goes through Variant::Date and not the plain constructor, so that scripts receive a
// date; the other date members in the tree do the same.
const TMember<TQLHalyardContextFile> kFileMembers[] = {
    {u"changesetid", [](const TQLHalyardContextFile& n) { return Variant(n.GetChangeSetID()); }},
    {u"filename", [](const TQLHalyardContextFile& n) { return Variant(n.GetFilename()); }},
    {u"relativepath", [](const TQLHalyardContextFile& n) { return Variant(n.GetRelativePath()); }},
    {u"relativepathtofile", [](const TQLHalyardContextFile& n) { return Variant(n.GetRelativePathToFile()); }},
    {u"repositorypath", [](const TQLHalyardContextFile& n) { return Variant(n.GetRepositoryPath()); }},
    {u"action", [](const TQLHalyardContextFile& n) { return Variant(n.GetAction()); }},
    {u"actionname", [](const TQLHalyardContextFile& n) { return Variant(n.GetActionName()); }},
    {u"version", [](const TQLHalyardContextFile& n) { return Variant(n.GetVersion()); }},
    {u"date", [](const TQLHalyardContextFile& n) { return Variant::Date(n.GetDate()); }},
};
}  // namespace

bool TQLHalyardContextFile::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  FChangeSetID = Text(element, u"changeset-id");
  FFilename = Text(element, u"name");
  FRelativePath = Text(element, u"relative-path");
  FRelativePathToFile = Text(element, u"relative-path-to-file");
  FRepositoryPath = Text(element, u"repository-path");
  FAction = Text(element, u"action");
  FActionName = Text(element, u"action-name");
  FVersion = Text(element, u"version");
  // A malformed date raises here, and the exception passes through LoadItems before this file is
  // added. Files read earlier stay in the list, and those after it are not read.
  FDate = DateTime(element, u"date");
  return true;
}

DISPID TQLHalyardContextFile::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextFile>(kFileMembers, name);
}

bool TQLHalyardContextFile::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextFile>(kFileMembers, *this, id, result);
}

namespace {
const TMember<TQLHalyardContextIssue> kIssueMembers[] = {
    {u"url", [](const TQLHalyardContextIssue& n) { return Variant(n.GetURL()); }},
    {u"name", [](const TQLHalyardContextIssue& n) { return Variant(n.GetName()); }},
    {u"username", [](const TQLHalyardContextIssue& n) { return Variant(n.GetUserName()); }},
    {u"userfullname", [](const TQLHalyardContextIssue& n) { return Variant(n.GetUserFullname()); }},
    {u"params", [](const TQLHalyardContextIssue& n) { return Variant(n.GetParams()); }},
};
}  // namespace

bool TQLHalyardContextIssue::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  FURL = Text(element, u"url");
  FName = Text(element, u"name");
  FUserName = Text(element, u"user-name");
  FUserFullname = Text(element, u"user-fullname");
  FParams = Text(element, u"params");
  return true;
}

DISPID TQLHalyardContextIssue::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextIssue>(kIssueMembers, name);
}

bool TQLHalyardContextIssue::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextIssue>(kIssueMembers, *this, id, result);
}

namespace {
const TMember<TQLHalyardContextRepository> kRepositoryMembers[] = {
    {u"name", [](const TQLHalyardContextRepository& n) { return Variant(n.GetName()); }},
};
}  // namespace

bool TQLHalyardContextRepository::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  FName = Text(element, u"name");
  return true;
}

DISPID TQLHalyardContextRepository::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextRepository>(kRepositoryMembers, name);
}

bool TQLHalyardContextRepository::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextRepository>(kRepositoryMembers, *this, id, result);
}

namespace {
// Script names and XML element names are separate vocabularies: the element "name" is offered to
// scripts as branchname, and "display-name" as displayname. Renaming one side does not carry over
// to the other.
const TMember<TQLHalyardContextBranch> kBranchMembers[] = {
    {u"branchname", [](const TQLHalyardContextBranch& n) { return Variant(n.GetBranchName()); }},
    {u"displayname", [](const TQLHalyardContextBranch& n) { return Variant(n.GetDisplayName()); }},
};
}  // namespace

bool TQLHalyardContextBranch::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  FBranchName = Text(element, u"name");
  FDisplayName = Text(element, u"display-name");
  return true;
}

DISPID TQLHalyardContextBranch::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextBranch>(kBranchMembers, name);
}

bool TQLHalyardContextBranch::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextBranch>(kBranchMembers, *this, id, result);
}

namespace {
const TMember<TQLHalyardContextBuildRepo> kBuildRepoMembers[] = {
    {u"reponame", [](const TQLHalyardContextBuildRepo& n) { return Variant(n.GetRepoName()); }},
    {u"branchdisplayname", [](const TQLHalyardContextBuildRepo& n) { return Variant(n.GetBranchDisplayName()); }},
    {u"branch", [](const TQLHalyardContextBuildRepo& n) { return Variant(n.GetBranch()); }},
    {u"repotype", [](const TQLHalyardContextBuildRepo& n) { return Variant(n.GetRepoType()); }},
    {u"url", [](const TQLHalyardContextBuildRepo& n) { return Variant(n.GetURL()); }},
};
}  // namespace

bool TQLHalyardContextBuildRepo::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  FRepoName = Text(element, u"name");
  FBranchDisplayName = Text(element, u"branch-display-name");
  FBranch = Text(element, u"branch");
  FRepoType = Text(element, u"type");
  FURL = Text(element, u"url");
  return true;
}

DISPID TQLHalyardContextBuildRepo::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextBuildRepo>(kBuildRepoMembers, name);
}

bool TQLHalyardContextBuildRepo::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextBuildRepo>(kBuildRepoMembers, *this, id, result);
}

namespace {
const TMember<TQLHalyardContextAgentProperty> kAgentPropertyMembers[] = {
    {u"propertyname", [](const TQLHalyardContextAgentProperty& n) { return Variant(n.GetPropertyName()); }},
    {u"namespace", [](const TQLHalyardContextAgentProperty& n) { return Variant(n.GetNamespace()); }},
    {u"value", [](const TQLHalyardContextAgentProperty& n) { return Variant(n.GetValue()); }},
    {u"isusersupplied", [](const TQLHalyardContextAgentProperty& n) { return Variant(n.GetIsUserSupplied()); }},
};
}  // namespace

bool TQLHalyardContextAgentProperty::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  FPropertyName = Text(element, u"name");
  FNamespace = Text(element, u"namespace");
  FIsUserSupplied = Boolean(element, u"is-user-supplied");
  // The value stands directly in the element, next to the child elements read above. With a child
  // name holding "os" and own text "linux", the value is "linux", without the text of the child
  // mixed in.
  FValue = OwnText(element);
  return true;
}

DISPID TQLHalyardContextAgentProperty::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextAgentProperty>(kAgentPropertyMembers, name);
}

bool TQLHalyardContextAgentProperty::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextAgentProperty>(kAgentPropertyMembers, *this, id, result);
}

namespace {
const TMember<TQLHalyardContextVariable> kVariableMembers[] = {
    {u"name", [](const TQLHalyardContextVariable& n) { return Variant(n.GetName()); }},
    {u"value", [](const TQLHalyardContextVariable& n) { return Variant(n.GetValue()); }},
};
}  // namespace

bool TQLHalyardContextVariable::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  // The name is an attribute here, not a child element, and the list needs it as the key of its
  // index. Raising ends the load of the whole list, with the variables before this one kept.
  if (!element.HasAttribute(u"name")) throw EArgumentOutOfRangeException(u"name attribute missing from variable");
  FName = element.GetAttribute(u"name");
  FValue = UnescapeVariableValue(element.Text());
  return true;
}

DISPID TQLHalyardContextVariable::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextVariable>(kVariableMembers, name);
}

bool TQLHalyardContextVariable::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextVariable>(kVariableMembers, *this, id, result);
}

// ---- lists

template <class TItem>
std::shared_ptr<TItem> TFHalyardContextList<TItem>::Item(int index) const {
  // Any int may be passed, since the range is checked here and an index outside it gives null.
  // InvokeMethodOrGet relies on that to refuse the number of an item that does not exist.
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(index)];
}

// Rebuilds the list from the child elements that carry the item name. Other children are skipped
// without using up an index, so positions count items and not XML nodes. An empty element returns
// before the clear and leaves the old items in place.
template <class TItem>
bool TFHalyardContextList<TItem>::LoadItems(const TXMLNode& element) {
  if (!element) return false;
  FItems.clear();
  for (TXMLNode n = element.FirstChild(); n; n = n.NextSibling()) {
    if (n.NodeType() != TXMLNodeType::Element || n.NodeName() != FItemElement) continue;
    auto item = std::make_shared<TItem>(FMinorVersion);
    item->LoadFromElement(n);  // an item that raises is not added
    FItems.push_back(item);
    // Comes after the push, so that Count() - 1 is the position of the item just added: 0 for the
    // first. Derived lists use the call to build their name index.
    ItemLoaded(*item, Count() - 1);
  }
  return true;
}

// Names are tried in a fixed order: count, then a number as an item index, then the names of the
// derived list. "3" gives kFirstItemID + 3, and an agent property that is itself called "count" or
// "3" can therefore not be reached by name. The upper limit on the index keeps the addition from
// overflowing. Whether the item exists is not asked until the number is invoked.
template <class TItem>
DISPID TFHalyardContextList<TItem>::GetIDOfName(const String& name) {
  if (LowerCase(name) == u"count") return kCountID;
  int index;
  // A negative index would give the DispID of another member.
  if (TryStrToInt(name, index))
    return index >= 0 && index <= INT_MAX - kFirstItemID ? kFirstItemID + index : DISPID_UNKNOWN;
  return GetOtherIDOfName(name);
}

template <class TItem>
bool TFHalyardContextList<TItem>::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  if (id == kCountID) {
    result = Variant(Count());
    return true;
  }
  // Numbers from kFirstItemID upwards all belong to items, so a further member of a derived list
  // needs a number below it; otherwise it would be taken for an item and never reach InvokeOther.
  if (id >= kFirstItemID) {
    auto item = Item(id - kFirstItemID);
    if (!item) return false;
    result = Node(item);
    return true;
  }
  return InvokeOther(id, result, args);
}

bool TQLHalyardContextAgentProperties::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  // The index holds positions in the item list, so both have to be emptied together; an old entry
  // would point at whatever item now has that position. The check above must come first, or an
  // empty element would clear the index while LoadItems kept the items.
  FNameIndex.clear();
  return LoadItems(element);
}

// Keys are in lower case to match the lookup. When two properties have names that differ only in
// case, the later one takes over the key, and the earlier one can still be reached by its number.
void TQLHalyardContextAgentProperties::ItemLoaded(const TQLHalyardContextAgentProperty& item, int index) {
  FNameIndex[LowerCase(item.GetPropertyName())] = index;
}

// Gives a property name the same number as its position: if "os" is the third property, both "os"
// and "2" give kFirstItemID + 2. The script receives the property node, from which it then reads
// the value.
DISPID TQLHalyardContextAgentProperties::GetOtherIDOfName(const String& name) {
  auto it = FNameIndex.find(LowerCase(name));
  return it == FNameIndex.end() ? DISPID_UNKNOWN : kFirstItemID + it->second;
}

bool TQLHalyardContextVariables::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  FNameIndex.clear();
  return LoadItems(element);
}

void TQLHalyardContextVariables::ItemLoaded(const TQLHalyardContextVariable& item, int index) {
  FNameIndex[LowerCase(item.GetName())] = index;
}

// Finds a variable without regard to case and returns null when there is none. Of several
// variables with the same name it returns the last, since ItemLoaded overwrites the entry.
std::shared_ptr<IHalyardContextVariable> TQLHalyardContextVariables::GetVariableByName(const String& name) const {
  auto it = FNameIndex.find(LowerCase(name));
  return it == FNameIndex.end() ? nullptr : Item(it->second);
}

// Variables are not members under their own names, unlike agent properties. A script has to call
// getvariablebyname, or use an index.
DISPID TQLHalyardContextVariables::GetOtherIDOfName(const String& name) {
  return LowerCase(name) == u"getvariablebyname" ? kGetVariableByNameID : DISPID_UNKNOWN;
}

bool TQLHalyardContextVariables::InvokeOther(DISPID id, Variant& result, const std::vector<Variant>& args) {
  if (id != kGetVariableByNameID) return false;
  // Has to stand before args[0] is read, as indexing an empty argument vector is undefined.
  CheckArgCount(args, 1);
  auto found = GetVariableByName(args[0].AsString());
  // An unknown name is not a failed call: the method still returns true, with a result made from a
  // null pointer.
  result = Node(std::dynamic_pointer_cast<IDispatch>(found));
  return true;
}

// The list's member functions are defined in this source file and not in the header, so other
// files can link only against the instances made here. A list of a new item type needs its own
// line.
template class TFHalyardContextList<TQLHalyardContextFile>;
template class TFHalyardContextList<TQLHalyardContextIssue>;
template class TFHalyardContextList<TQLHalyardContextChangeSet>;
template class TFHalyardContextList<TQLHalyardContextBuildRepo>;
template class TFHalyardContextList<TQLHalyardContextAgentProperty>;
template class TFHalyardContextList<TQLHalyardContextVariable>;

// ---- change sets

namespace {
const TMember<TQLHalyardContextChangeSet> kChangeSetMembers[] = {
    {u"repochangesetid", [](const TQLHalyardContextChangeSet& n) { return Variant(n.GetRepoChangeSetID()); }},
    {u"comment", [](const TQLHalyardContextChangeSet& n) { return Variant(n.GetComment()); }},
    {u"created", [](const TQLHalyardContextChangeSet& n) { return Variant::Date(n.GetCreated()); }},
    {u"repository",
     [](const TQLHalyardContextChangeSet& n) { return Node(std::dynamic_pointer_cast<IDispatch>(n.GetRepository())); }},
    {u"branch",
     [](const TQLHalyardContextChangeSet& n) { return Node(std::dynamic_pointer_cast<IDispatch>(n.GetBranch())); }},
    {u"files",
     [](const TQLHalyardContextChangeSet& n) { return Node(std::dynamic_pointer_cast<IDispatch>(n.GetFiles())); }},
    {u"issues",
     [](const TQLHalyardContextChangeSet& n) { return Node(std::dynamic_pointer_cast<IDispatch>(n.GetIssues())); }},
    {u"triggeredbuild", [](const TQLHalyardContextChangeSet& n) { return Variant(n.GetTriggeredBuild()); }},
};
}  // namespace

// The child nodes are created at once, so LoadFromElement can use them without a null check, and a
// change set whose XML lacks a branch still has a branch object, with its fields unset.
TQLHalyardContextChangeSet::TQLHalyardContextChangeSet(ContextMinorVersion minorVersion)
    : TFHalyardContextBase(minorVersion),
      FFiles(std::make_shared<TQLHalyardContextFiles>(minorVersion)),
      FIssues(std::make_shared<TQLHalyardContextIssues>(minorVersion)),
      FRepository(std::make_shared<TQLHalyardContextRepository>(minorVersion)),
      FBranch(std::make_shared<TQLHalyardContextBranch>(minorVersion)),
      FUser(std::make_shared<TQLHalyardContextUser>(minorVersion)) {}

bool TQLHalyardContextChangeSet::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  FRepoChangeSetID = Text(element, u"repo-changeset-id");
  // The comment is taken from a CDATA section and nowhere else; one written as plain text comes
  // out empty.
  FComment = CData(element, u"comment");
  // Some servers wrote the comment under a misspelt name.
  if (FComment.empty()) FComment = CData(element, u"commment");
  FTriggeredBuild = Boolean(element, u"triggered-build");
  FCreated = DateTime(element, u"created");
  // For an element that is missing, Child gives an empty node, and the child object then returns
  // false and stays as constructed. The results are ignored because a change set without files or
  // issues is still valid.
  FFiles->LoadFromElement(Child(element, u"files"));
  FIssues->LoadFromElement(Child(element, u"issues"));
  FBranch->LoadFromElement(Child(element, u"branch"));
  FRepository->LoadFromElement(Child(element, u"repository"));
  FUser->LoadFromElement(Child(element, u"changeset-user"));
  return true;
}

DISPID TQLHalyardContextChangeSet::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextChangeSet>(kChangeSetMembers, name);
}

bool TQLHalyardContextChangeSet::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextChangeSet>(kChangeSetMembers, *this, id, result);
}

// ---- project and version

namespace {
const TMember<TQLHalyardContextProject> kProjectMembers[] = {
    {u"id", [](const TQLHalyardContextProject& n) { return Variant(n.GetID()); }},
    {u"name", [](const TQLHalyardContextProject& n) { return Variant(n.GetName()); }},
    {u"slug", [](const TQLHalyardContextProject& n) { return Variant(n.GetSlug()); }},
};
}  // namespace

bool TQLHalyardContextProject::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  FID = Text(element, u"id");
  FName = Text(element, u"name");
  FSlug = Text(element, u"slug");
  return true;
}

DISPID TQLHalyardContextProject::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextProject>(kProjectMembers, name);
}

bool TQLHalyardContextProject::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextProject>(kProjectMembers, *this, id, result);
}

namespace {
const TMember<TQLHalyardContextVersionDotNet> kDotNetMembers[] = {
    {u"major", [](const TQLHalyardContextVersionDotNet& n) { return Variant(n.GetMajor()); }},
    {u"minor", [](const TQLHalyardContextVersionDotNet& n) { return Variant(n.GetMinor()); }},
    {u"build", [](const TQLHalyardContextVersionDotNet& n) { return Variant(n.GetBuild()); }},
    {u"revision", [](const TQLHalyardContextVersionDotNet& n) { return Variant(n.GetRevision()); }},
};
const TMember<TQLHalyardContextVersionWindows> kWindowsMembers[] = {
    {u"major", [](const TQLHalyardContextVersionWindows& n) { return Variant(n.GetMajor()); }},
    {u"minor", [](const TQLHalyardContextVersionWindows& n) { return Variant(n.GetMinor()); }},
    {u"release", [](const TQLHalyardContextVersionWindows& n) { return Variant(n.GetRelease()); }},
    {u"build", [](const TQLHalyardContextVersionWindows& n) { return Variant(n.GetBuild()); }},
};
const TMember<TQLHalyardContextVersion> kVersionMembers[] = {
    {u"dotnet",
     [](const TQLHalyardContextVersion& n) { return Node(std::dynamic_pointer_cast<IDispatch>(n.GetDotNet())); }},
    {u"windows",
     [](const TQLHalyardContextVersion& n) { return Node(std::dynamic_pointer_cast<IDispatch>(n.GetWindows())); }},
};
}  // namespace

void TQLHalyardContextVersionDotNet::Init(int major, int minor, int build, int revision) {
  FMajor = major;
  FMinor = minor;
  FBuild = build;
  FRevision = revision;
}

DISPID TQLHalyardContextVersionDotNet::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextVersionDotNet>(kDotNetMembers, name);
}

bool TQLHalyardContextVersionDotNet::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextVersionDotNet>(kDotNetMembers, *this, id, result);
}

void TQLHalyardContextVersionWindows::Init(int major, int minor, int release, int build) {
  FMajor = major;
  FMinor = minor;
  FRelease = release;
  FBuild = build;
}

DISPID TQLHalyardContextVersionWindows::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextVersionWindows>(kWindowsMembers, name);
}

bool TQLHalyardContextVersionWindows::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextVersionWindows>(kWindowsMembers, *this, id, result);
}

TQLHalyardContextVersion::TQLHalyardContextVersion(ContextMinorVersion minorVersion)
    : TFHalyardContextBase(minorVersion),
      FDotNet(std::make_shared<TQLHalyardContextVersionDotNet>(minorVersion)),
      FWindows(std::make_shared<TQLHalyardContextVersionWindows>(minorVersion)) {}

// Splits the text at its dots and gives the same four numbers to both views. "5.1" becomes 5, 1,
// 0, 0, and "1.2.beta" becomes 1, 2, 0, 0, as a part that is no number counts as 0. Text with more
// than four parts, such as "1.2.3.4.5", leaves all four at 0.
void TQLHalyardContextVersion::SetVersionString(const String& version) {
  int parts[4] = {0, 0, 0, 0};
  std::vector<String> pieces;
  size_t start = 0;
  // Adds one piece per pass and stops after the piece that has no dot behind it. There is thus at
  // least one piece, even for empty text, and "1..3" yields an empty middle piece that reads as 0.
  for (;;) {
    const size_t dot = version.find(u'.', start);
    pieces.push_back(version.substr(start, dot == String::npos ? String::npos : dot - start));
    if (dot == String::npos) break;
    start = dot + 1;
  }
  // Also guards the array, which has four places.
  if (pieces.size() <= 4)
    for (size_t i = 0; i < pieces.size(); ++i) parts[i] = StrToIntDef(pieces[i], 0);
  FDotNet->Init(parts[0], parts[1], parts[2], parts[3]);
  FWindows->Init(parts[0], parts[1], parts[2], parts[3]);
}

DISPID TQLHalyardContextVersion::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextVersion>(kVersionMembers, name);
}

bool TQLHalyardContextVersion::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextVersion>(kVersionMembers, *this, id, result);
}

// ---- build

namespace {
// These names are the script interface and are compared letter by letter, so a change of spelling
// here makes scripts that use the present one get DISPID_UNKNOWN.
const TMember<TQLHalyardContextBuild> kBuildMembers[] = {
    {u"id", [](const TQLHalyardContextBuild& n) { return Variant(n.GetID()); }},
    {u"buildnumber", [](const TQLHalyardContextBuild& n) { return Variant(n.GetBuildNumber()); }},
    {u"elasped", [](const TQLHalyardContextBuild& n) { return Variant(n.GetElasped()); }},
    {u"hasnewchnages", [](const TQLHalyardContextBuild& n) { return Variant(n.GetHasNewChanges()); }},
    {u"priority", [](const TQLHalyardContextBuild& n) { return Variant(n.GetPriority()); }},
    {u"startedat", [](const TQLHalyardContextBuild& n) { return Variant::Date(n.GetStartedAt()); }},
    {u"timeonqueue", [](const TQLHalyardContextBuild& n) { return Variant(n.GetTimeOnQueue()); }},
    {u"startedby", [](const TQLHalyardContextBuild& n) { return Variant(n.GetStartedBy()); }},
    {u"worlspacepath", [](const TQLHalyardContextBuild& n) { return Variant(n.GetWorkspacePath()); }},
    {u"changesets",
     [](const TQLHalyardContextBuild& n) { return Node(std::dynamic_pointer_cast<IDispatch>(n.GetChangesSet())); }},
    {u"project",
     [](const TQLHalyardContextBuild& n) { return Node(std::dynamic_pointer_cast<IDispatch>(n.GetProject())); }},
    {u"version",
     [](const TQLHalyardContextBuild& n) { return Node(std::dynamic_pointer_cast<IDispatch>(n.GetVersion())); }},
};
}  // namespace

TQLHalyardContextBuild::TQLHalyardContextBuild(ContextMinorVersion minorVersion)
    : TFHalyardContextBase(minorVersion),
      FChangeSets(std::make_shared<TQLHalyardContextChangeSets>(minorVersion)),
      FProject(std::make_shared<TQLHalyardContextProject>(minorVersion)),
      FVersion(std::make_shared<TQLHalyardContextVersion>(minorVersion)) {}

bool TQLHalyardContextBuild::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  // With -1 a missing or unreadable id stays distinct from a real 0. The durations below fall back
  // to 0 instead.
  FID = Integer(element, u"id", -1);
  FBuildNumber = Integer(element, u"build-number", -1);
  FVersion->SetVersionString(Text(element, u"version"));
  FElapsed = Integer(element, u"elapsed", 0);
  FHasNewChanges = Boolean(element, u"has-new-changes");
  FPriority = Text(element, u"priority");
  // A malformed start date raises at this point. The id, number and version read above stay, but
  // the project and the change sets are then not loaded.
  FStartedAt = DateTime(element, u"started-at");
  FTimeOnQueue = Integer(element, u"time-on-queue", 0);
  FStartedBy = Text(element, u"started-by");
  FWorkspacePath = Text(element, u"workspace-path");
  FProject->LoadFromElement(Child(element, u"project"));
  FChangeSets->LoadFromElement(Child(element, u"changesets"));
  return true;
}

DISPID TQLHalyardContextBuild::GetIDOfName(const String& name) {
  return MemberID<TQLHalyardContextBuild>(kBuildMembers, name);
}

bool TQLHalyardContextBuild::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContextBuild>(kBuildMembers, *this, id, result);
}

// ---- root

namespace {
const TMember<TQLHalyardContext> kRootMembers[] = {
    {u"build", [](const TQLHalyardContext& n) { return Node(std::dynamic_pointer_cast<IDispatch>(n.GetBuild())); }},
    {u"repos", [](const TQLHalyardContext& n) { return Node(std::dynamic_pointer_cast<IDispatch>(n.GetRepos())); }},
    {u"agentproperties",
     [](const TQLHalyardContext& n) { return Node(std::dynamic_pointer_cast<IDispatch>(n.GetAgentProperties())); }},
    {u"isrunningunderhalyard", [](const TQLHalyardContext& n) { return Variant(n.GetIsRunningUnderHalyard()); }},
};
}  // namespace

// Builds an empty tree, so the getters and scripts find nodes even when no context file was ever
// loaded. Loading later replaces those nodes whose elements are present.
TQLHalyardContext::TQLHalyardContext()
    : FBuild(std::make_shared<TQLHalyardContextBuild>(ContextMinorVersion::v0)),
      FRepos(std::make_shared<TQLHalyardContextBuildRepos>(ContextMinorVersion::v0)),
      FAgentProperties(std::make_shared<TQLHalyardContextAgentProperties>(ContextMinorVersion::v0)),
      FVariables(std::make_shared<TQLHalyardContextVariables>(ContextMinorVersion::v0)) {}

// True means that a file with a context root was found, not that its version was accepted. After a
// version mismatch the result is still true, but FFilename is empty and FErrors holds the reason.
bool TQLHalyardContext::LoadFromFile(const String& fileName) {
  TFileStatus status;
  // An empty name, a missing file and a directory end here, before the XML parser is involved.
  if (fileName.empty() || !CurrentFileSystem().Stat(ToUtf8(fileName), status) || !status.IsRegular()) return false;
  TXMLDocument document;
  if (!document.Load(fileName)) return false;
  // A file with another root element is no context: nothing changes, and no build counts as
  // started by the CI server because of it.
  const TXMLNode root = document.AsNode().SelectSingleNode(u"context");
  if (!root) return false;
  // Has to be set before the load, because LoadFromElement clears it again when the version does
  // not fit. Set afterwards, it would name a file whose content was refused.
  FFilename = fileName;
  LoadFromElement(root);
  return true;
}

bool TQLHalyardContext::LoadFromElement(const TXMLNode& element) {
  if (!element) return false;
  if (!element.HasAttribute(u"context-major-version")) {
    FFilename.clear();
    FErrors = u"Unknown contextVersion - possibly a halyard/quillon version mismatch";
    return false;
  }
  const String major = element.GetAttribute(u"context-major-version");
  // Compared as text, so "2.0" or "02" is refused just like another version. Both version checks
  // return before any node is replaced, which keeps the earlier tree.
  if (major != u"2") {
    FFilename.clear();
    FErrors = u"Expected Halyard Context version [2] but file is version [" + major + u"].";
    return false;
  }
  const ContextMinorVersion minor = ContextMinorVersionFromText(element.GetAttribute(u"context-minor-version"));
  // A context without content is accepted and leaves the nodes as they are.
  if (!element.HasChildNodes()) return true;
  // Each node is installed before it loads, so that what loaded before a failure stays.
  if (TXMLNode build = Child(element, u"build")) {
    // A new object takes the place of the old one instead of being loaded over it, so code that
    // still holds the previous build keeps it unchanged. If the XML has no build element, the
    // previous build stays in the tree.
    FBuild = std::make_shared<TQLHalyardContextBuild>(minor);
    FBuild->LoadFromElement(build);
  }
  if (TXMLNode repos = Child(element, u"build-repositories")) {
    FRepos = std::make_shared<TQLHalyardContextBuildRepos>(minor);
    FRepos->LoadFromElement(repos);
  }
  if (TXMLNode properties = Child(element, u"agent-properties")) {
    FAgentProperties = std::make_shared<TQLHalyardContextAgentProperties>(minor);
    FAgentProperties->LoadFromElement(properties);
  }
  if (TXMLNode variables = Child(element, u"variables")) {
    FVariables = std::make_shared<TQLHalyardContextVariables>(minor);
    FVariables->LoadFromElement(variables);
    // Without the attribute the flag keeps its earlier value. It is read after the variables, so a
    // variable that raises leaves the flag as it was.
    if (variables.HasAttribute(u"autoLoadVariables"))
      FAutoLoadVariables = Boolean(variables.GetAttribute(u"autoLoadVariables"));
  }
  return true;
}

DISPID TQLHalyardContext::GetIDOfName(const String& name) { return MemberID<TQLHalyardContext>(kRootMembers, name); }

bool TQLHalyardContext::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  return GetMember<TQLHalyardContext>(kRootMembers, *this, id, result);
}

// ---- the process-wide context

// Created without a lock: the first call comes from start-up, before any build thread exists.
IHalyardContextPtr HalyardContext() {
  // Callers share ownership of the one object. A call made after ShutDown finds the pointer empty
  // and creates a new context with nothing loaded.
  if (!gContext) gContext = std::make_shared<TQLHalyardContext>();
  return gContext;
}

namespace HalyardContextUnit {

void Register() {
  // Called for its effect: it makes sure that gContext is set before the pointer is handed over in
  // the next line.
  HalyardContext();
  // Scripts keep working with this same root when a file is loaded later, as loading swaps the
  // nodes inside it and not the root itself.
  CoreScriptingService()->RegisterGlobalObject(u"Halyard", gContext);
}

// Gives up this reference alone; the context lives on for as long as someone else still holds a
// pointer to it.
void ShutDown() { gContext.reset(); }

}  // namespace HalyardContextUnit

}  // namespace ql
