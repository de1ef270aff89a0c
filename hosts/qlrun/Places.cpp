// Places put into words.
#include "hosts/qlrun/Places.h"

#include "base/Format.h"

namespace ql::qlrun {

namespace {

// Marks the column of the failure inside its Context text; ContextLines cuts it out and puts the
// caret there.
constexpr Char kCaretMark = u'\u2038';

String Printable(const String& text) {
  // One character goes out for each one in, so columns counted in the raw text still fit the
  // printed line.
  String out;
  for (Char c : text) out += c == u'\t' || c == u'\r' || c == u'\n' ? Char(u' ') : (c < 0x20 ? Char(u'?') : c);
  return out;
}

}  // namespace

String TPlaceNames::FileOf(TSourcePlace at) const {
  if (at.File == 0 || at.File == FProjectFile) return FShownName;
  const String name = SourceFileName(at.File);
  return name.empty() ? FShownName : name;
}

String TPlaceNames::Positioned(TSourcePlace at, const String& message) const {
  if (!at.Known()) return FileOf(at) + u": " + message;
  return Format(u"%s:%d:%d: %s", FileOf(at), at.Line, at.Column > 0 ? at.Column : 1, message);
}

String TPlaceNames::Prefix(TSourcePlace at) const { return at.Known() ? Positioned(at, String()) : String(); }

std::vector<String> ContextLines(const TProjectSyntaxError& failure) {
  const String& line = failure.LineText;
  if (!line.empty() && failure.At.Column >= 1) {
    const size_t column = static_cast<size_t>(failure.At.Column);
    // Columns count from 1, so column 5 gets 4 spaces. One past the end of a 10-character line, or
    // any column beyond that, gets 10, which puts the caret right after the text.
    return {u"    " + Printable(line),
            u"    " + String(column > line.size() + 1 ? line.size() : column - 1, u' ') + u"^"};
  }
  const size_t caret = failure.Context.find(kCaretMark);
  if (caret == String::npos) return {};
  String context = failure.Context;
  context.erase(caret, 1);
  // The mark's index is also the number of characters before it, hence the padding.
  return {u"    " + Printable(context), u"    " + String(caret, u' ') + u"^"};
}

}  // namespace ql::qlrun
