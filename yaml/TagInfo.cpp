// Tag information and its factory.
#include "yaml/TagInfo.h"

#include "platform/rtl/SysUtils.h"

namespace ql::yaml {

namespace {
// Sorts tag text into kinds by its opening characters and builds a record with the shown text, the
// resolved tag and those of handle, suffix and prefix that the kind has. ParseTag decides the kind
// and leaves most of the building to the Create methods, which callers can also use directly. The
// validity checks stand apart: neither ParseTag nor the Create methods call them.
constexpr const Char* kCorePrefix = u"tag:yaml.org,2002:";

bool IsHandleChar(Char c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}
}  // namespace

TYAMLTagInfo::TYAMLTagInfo(TYAMLTagType tagType, String originalText, String resolvedTag, String handle, String suffix,
                           String prefix)
    : FTagType(tagType),
      FOriginalText(std::move(originalText)),
      FResolvedTag(std::move(resolvedTag)),
      FHandle(std::move(handle)),
      FSuffix(std::move(suffix)),
      FPrefix(std::move(prefix)) {}

// The kind counts as well as the resolved tag, so a standard and a global tag with the same URI
// differ. Case is ignored, and null equals nothing.
bool TYAMLTagInfo::AreEqual(const PYAMLTagInfo& other) const {
  return other && other->GetTagType() == FTagType && SameText(other->GetResolvedTag(), FResolvedTag);
}

PYAMLTagInfo TYAMLTagInfoFactory::ParseTag(StringView tagText) {
  const String t = Trim(tagText);
  // A lone "!" has to be caught here, or it would become a local tag with an empty suffix.
  if (t.empty() || t == u"?" || t == u"!") return CreateUnresolvedTag(t);
  // More than 3 characters means that something stands between the brackets; "!<>" falls through
  // and becomes a local tag with the suffix "<>".
  if (t.size() > 3 && t.starts_with(u"!<") && t.back() == u'>') return CreateVerbatimTag(t.substr(2, t.size() - 3));
  // Must precede the test for a single "!", which would take "!!int" for a custom tag with the
  // handle "!!".
  if (t.starts_with(u"!!")) return CreateStandardTag(t.substr(2));
  if (t[0] == u'!') {
    const String rest = t.substr(1);
    const size_t bang = rest.find(u'!');
    if (bang == String::npos) return CreateLocalTag(rest);
    // bang counts within rest, one character behind t. For "!e!bar" it is 1, so the handle is the
    // first 3 characters and the suffix starts at 3. The prefix stays empty and the tag resolves
    // to its own text.
    return std::make_shared<TYAMLTagInfo>(ytCustom, t, t, t.substr(0, bang + 2), t.substr(bang + 2), String());
  }
  if (t.find(u':') != String::npos) return std::make_shared<TYAMLTagInfo>(ytGlobal, t, t, String(), String(), String());
  return CreateUnresolvedTag(t);
}

PYAMLTagInfo TYAMLTagInfoFactory::CreateFromText(StringView tagText, StringView) { return ParseTag(tagText); }

PYAMLTagInfo TYAMLTagInfoFactory::CreateStandardTag(const String& tagName) {
  return std::make_shared<TYAMLTagInfo>(ytStandard, u"!!" + tagName, kCorePrefix + tagName, u"!!", tagName,
                                        kCorePrefix);
}

PYAMLTagInfo TYAMLTagInfoFactory::CreateLocalTag(const String& tagName) {
  return std::make_shared<TYAMLTagInfo>(ytLocal, u"!" + tagName, u"!" + tagName, u"!", tagName, u"!");
}

PYAMLTagInfo TYAMLTagInfoFactory::CreateCustomTag(const String& handle, const String& suffix, const String& prefix) {
  return std::make_shared<TYAMLTagInfo>(ytCustom, handle + suffix, prefix + suffix, handle, suffix, prefix);
}

PYAMLTagInfo TYAMLTagInfoFactory::CreateVerbatimTag(const String& uri) {
  return std::make_shared<TYAMLTagInfo>(ytVerbatim, u"!<" + uri + u">", uri, String(), String(), String());
}

PYAMLTagInfo TYAMLTagInfoFactory::CreateUnresolvedTag(const String& originalText) {
  return std::make_shared<TYAMLTagInfo>(ytUnresolved, originalText, String(), String(), String(), String());
}

bool TYAMLTagInfoFactory::IsValidTagHandle(StringView handle) {
  if (handle == u"!!") return true;
  // A named handle needs at least one character between its marks, so "!" fails here.
  if (handle.size() < 3 || handle.front() != u'!' || handle.back() != u'!') return false;
  for (Char c : handle.substr(1, handle.size() - 2))
    if (!IsHandleChar(c)) return false;
  return true;
}

bool TYAMLTagInfoFactory::IsValidTagSuffix(StringView suffix) {
  if (suffix.empty()) return false;
  for (Char c : suffix) {
    const bool ok = IsHandleChar(c) || c == u'%' || c == u'.' || c == u'/' || c == u':' || c == u'@' || c == u'~';
    if (!ok) return false;
  }
  return true;
}

bool TYAMLTagInfoFactory::IsValidTagURI(StringView uri) { return !uri.empty() && uri.find(u':') != StringView::npos; }

// Orders standard before global before custom tags: the first kind that only one of the two has
// decides. Two tags of one kind, or two of the remaining kinds, are ordered by resolved tag
// without regard to case. Neither pointer may be null.
int TYAMLTagInfoFactory::CompareTagsByPriority(const PYAMLTagInfo& tag1, const PYAMLTagInfo& tag2) {
  const auto rank = [](const PYAMLTagInfo& t, TYAMLTagType type) { return t->GetTagType() == type; };
  for (TYAMLTagType type : {ytStandard, ytGlobal, ytCustom}) {
    const bool a = rank(tag1, type), b = rank(tag2, type);
    if (a != b) return a ? -1 : 1;
  }
  return CompareText(tag1->GetResolvedTag(), tag2->GetResolvedTag());
}

// The lookup is case-sensitive, and a name that is not in the table comes back unchanged.
String TYAMLTagInfoFactory::GetStandardTagType(StringView tagName) {
  struct Row {
    const Char* Name;
    const Char* Type;
  };
  static const Row kRows[] = {{u"str", u"string"},         {u"string", u"string"},   {u"int", u"integer"},
                              {u"integer", u"integer"},    {u"float", u"float"},     {u"real", u"float"},
                              {u"bool", u"boolean"},       {u"boolean", u"boolean"}, {u"null", u"null"},
                              {u"seq", u"sequence"},       {u"map", u"mapping"},     {u"set", u"set"},
                              {u"timestamp", u"timestamp"}};
  for (const Row& r : kRows)
    if (tagName == r.Name) return r.Type;
  return String(tagName);
}

}  // namespace ql::yaml
