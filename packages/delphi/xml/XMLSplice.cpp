// Byte-keeping writes of changed element texts.
#include "packages/delphi/xml/XMLSplice.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace ql::delphipack {

namespace {

// Replaces the texts of chosen elements directly in the original bytes, by pairing the document's
// elements with the tags a light scan finds. ScanTags records byte positions in document order,
// and SpliceElementTexts numbers the document's elements per name in the same order, so the third
// "b" element belongs to the third "b" tag. The edits are gathered by tag index and applied to a
// copy from back to front. Each refusal returns before the output is assigned, which lets the
// caller fall back to another writer.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Positions are offsets into the text given to ScanTags, after any byte-order mark. In "<a>x</a>"
// Start is 0, ContentStart 3 and ContentEnd 4. ContentEnd stays 0 for an empty tag, which has no
// end tag to set it.
struct TTag {
  std::string Name;
  size_t Start = 0;         // the '<'
  size_t ContentStart = 0;  // after the '>' (for an empty tag: its "/>")
  size_t ContentEnd = 0;    // the "</" of the end tag
  bool Empty = false;
};

// Every start tag in document order; false on anything the scan does not follow.
bool ScanTags(std::string_view text, std::vector<TTag>& tags) {
  // Indexes stay valid while tags grows; pointers into the vector would not survive a
  // reallocation.
  std::vector<size_t> open;  // indexes into tags of the elements not yet closed
  size_t p = 0;
  // Moves p just behind the next end marker; when there is none, p stays and the scan gives up.
  auto skipTo = [&](std::string_view end) {
    const size_t at = text.find(end, p);
    if (at == std::string_view::npos) return false;
    p = at + end.size();
    return true;
  };
  while ((p = text.find('<', p)) != std::string_view::npos) {
    const std::string_view rest = text.substr(p);
    if (rest.starts_with("<!--")) {
      if (!skipTo("-->")) return false;
    } else if (rest.starts_with("<![CDATA[")) {
      if (!skipTo("]]>")) return false;
    } else if (rest.starts_with("<?")) {
      if (!skipTo("?>")) return false;
    } else if (rest.starts_with("<!")) {
      const size_t close = text.find('>', p);
      if (close == std::string_view::npos || text.substr(p, close - p).find('[') != std::string_view::npos)
        return false;  // an internal subset may declare entities: not ours to follow
      p = close + 1;
    } else if (rest.starts_with("</")) {
      if (open.empty()) return false;
      // The end tag is matched by nesting alone: it closes the innermost element still open.
      tags[open.back()].ContentEnd = p;
      open.pop_back();
      if (!skipTo(">")) return false;
    } else {
      TTag tag;
      tag.Start = p++;
      const size_t nameStart = p;
      while (p < text.size() && !std::strchr(" \t\r\n/>", text[p])) ++p;
      tag.Name = std::string(text.substr(nameStart, p - nameStart));
      // While a quote is open a '>' is part of the attribute value, so <b x='>'> ends at its
      // second '>'.
      char quote = 0;
      for (; p < text.size(); ++p) {
        const char c = text[p];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (p >= text.size()) return false;
      // Here p is on the '>'. For "<b/>" the byte before it is the '/', at offset 2, and
      // ContentStart points there so that both closing bytes can be replaced.
      tag.Empty = text[p - 1] == '/';
      tag.ContentStart = tag.Empty ? p - 1 : p + 1;
      ++p;
      tags.push_back(tag);
      if (!tag.Empty) open.push_back(tags.size() - 1);
    }
  }
  // An element left open would have no ContentEnd, so the scan counts only if all were closed.
  return open.empty();
}

// Working byte by byte is sound for UTF-8, where the bytes of a multi-byte character are all 0x80
// or above and cannot equal '&', '<' or '>'.
std::string Escaped(const String& text) {
  std::string out;
  for (char c : ToUtf8(text)) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

}  // namespace

bool SpliceElementTexts(const std::string& original, const TXMLDocument& doc,
                        const std::vector<std::pair<TXMLNode, String>>& changes, std::string& out) {
  std::string_view text(original);
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  // UTF-16 marks: the scan looks for single-byte markup and could not read such text.
  if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')))
    return false;
  if (text.starts_with("<?xml")) {
    const std::string_view decl = text.substr(0, text.find("?>"));
    const size_t enc = decl.find("encoding");
    // A declaration that names no encoding passes, since XML without a mark or a named encoding is
    // UTF-8.
    if (enc != std::string_view::npos) {
      std::string value(decl.substr(enc));
      std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
      if (value.find("utf-8") == std::string::npos) return false;
    }
  }
  std::vector<TTag> tags;
  if (!ScanTags(text, tags)) return false;
  // The DOM's elements in document order, numbered per name, as the scan numbers the tags.
  std::map<_xmlNode*, std::pair<std::string, int>> ordinals;
  std::map<std::string, int> counts;
  for (const TXMLNode& node : doc.AsNode().SelectNodes(u"//*")) {
    const std::string name = ToUtf8(node.NodeName());
    // Keyed by the underlying node, so a TXMLNode obtained from a different query still finds its
    // entry. The first element of a name gets ordinal 0.
    ordinals[node.Handle()] = {name, counts[name]++};
  }
  std::map<std::string, std::vector<size_t>> tagsByName;
  for (size_t i = 0; i < tags.size(); ++i) tagsByName[tags[i].Name].push_back(i);
  std::map<size_t, String> edits;  // tag index -> new text; a later change of one element wins
  for (const auto& [node, value] : changes) {
    const auto found = ordinals.find(node.Handle());
    if (found == ordinals.end()) return false;
    // Replacing the content would wipe out child elements or comments, so an element with anything
    // but text inside is declined.
    for (const TXMLNode& child : node.ChildNodes())
      if (child.NodeType() != TXMLNodeType::Text) return false;
    const auto& list = tagsByName[found->second.first];
    const size_t ordinal = static_cast<size_t>(found->second.second);
    // Were the scan and the document to disagree on how many elements bear this name, the ordinal
    // could point at the wrong tag.
    if (ordinal >= list.size() || list.size() != static_cast<size_t>(counts[found->second.first])) return false;
    edits[list[ordinal]] = value;
  }
  std::string result(text);
  // From the last tag to the first: a replacement shifts only the bytes behind it, so the offsets
  // of the edits still to come stay right.
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    const TTag& tag = tags[it->first];
    if (tag.Empty) {
      // "<Name .../>" becomes "<Name ...>text</Name>".
      result.replace(tag.ContentStart, 2, ">" + Escaped(it->second) + "</" + tag.Name + ">");
    } else {
      result.replace(tag.ContentStart, tag.ContentEnd - tag.ContentStart, Escaped(it->second));
    }
  }
  out = std::move(result);
  return true;
}

}  // namespace ql::delphipack
