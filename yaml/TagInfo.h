// Parsed YAML tags (standard "!!x", local "!x", named handles "!h!x", verbatim "!<uri>", global
// URIs) and the factory that makes them. Tag information never changes once made.
#pragma once

#include "yaml/YAML.h"

namespace ql::yaml {

// Holds the parts of one parsed tag and declares the static factory that makes such records, from
// text or from ready parts. The kind decides which parts are filled; the others are empty strings.
// A record has no setters, so several holders can share one.
class TYAMLTagInfo : public IYAMLTagInfo {
 public:
  TYAMLTagInfo(TYAMLTagType tagType, String originalText, String resolvedTag, String handle, String suffix,
               String prefix);
  TYAMLTagType GetTagType() const override { return FTagType; }
  const String& GetOriginalText() const override { return FOriginalText; }
  const String& GetResolvedTag() const override { return FResolvedTag; }
  const String& GetHandle() const override { return FHandle; }
  const String& GetSuffix() const override { return FSuffix; }
  const String& GetPrefix() const override { return FPrefix; }
  bool IsStandardTag() const override { return FTagType == ytStandard; }
  bool IsGlobalTag() const override { return FTagType == ytGlobal; }
  bool IsLocalTag() const override { return FTagType == ytLocal; }
  bool IsCustomTag() const override { return FTagType == ytCustom; }
  bool IsVerbatimTag() const override { return FTagType == ytVerbatim; }
  bool IsUnresolved() const override { return FTagType == ytUnresolved; }
  bool AreEqual(const PYAMLTagInfo& other) const override;
  // Prefers the text as written, so a custom tag shows its handle rather than the URI it resolves
  // to.
  String ToString() const override { return FOriginalText.empty() ? FResolvedTag : FOriginalText; }

 private:
  TYAMLTagType FTagType;
  String FOriginalText;
  // The factory leaves this empty for unresolved tags; for "!!int" it is "tag:yaml.org,2002:int".
  String FResolvedTag;
  // Includes the exclamation marks, as in "!!", "!" or "!e!".
  String FHandle;
  String FSuffix;
  // Put before the suffix, this gives the resolved tag. It is empty for a custom tag from
  // ParseTag, which sees only the text.
  String FPrefix;
};

class TYAMLTagInfoFactory {
 public:
  TYAMLTagInfoFactory() = delete;
  static PYAMLTagInfo ParseTag(StringView tagText);
  static PYAMLTagInfo CreateFromText(StringView tagText, StringView resolvedURI);
  static PYAMLTagInfo CreateStandardTag(const String& tagName);
  static PYAMLTagInfo CreateLocalTag(const String& tagName);
  static PYAMLTagInfo CreateCustomTag(const String& handle, const String& suffix, const String& prefix);
  static PYAMLTagInfo CreateVerbatimTag(const String& uri);
  static PYAMLTagInfo CreateUnresolvedTag(const String& originalText);
  static bool IsValidTagHandle(StringView handle);
  static bool IsValidTagSuffix(StringView suffix);
  static bool IsValidTagURI(StringView uri);
  // A negative result puts tag1 first, a positive one tag2.
  static int CompareTagsByPriority(const PYAMLTagInfo& tag1, const PYAMLTagInfo& tag2);
  static String GetStandardTagType(StringView tagName);
};

}  // namespace ql::yaml
