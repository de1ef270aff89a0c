// The project text writer: one block per object, properties sorted by name, children nested two
// blanks deeper; and the escaping of values.
#include "core/project/dsl/DSLWriter.h"

#include <bit>
#include <initializer_list>
#include <unordered_map>

#include "core/foundation/Crypto.h"
#include "core/reflection/Rtti.h"
#include "core/project/dsl/DSLLexer.h"
#include "core/project/dsl/DSLOpaqueObject.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "core/serialization/Common.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

bool IsEscapable(Char c) { return c == u'\\' || c == u'"' || c == u'+' || c == u'=' || c == u'>'; }

// A NUL is written as backslash and digit zero, so that no reader takes it for the end of the text.
constexpr Char kNulEscape = u'0';

// The first unescaping pass: two backslashes become one and backslash-zero a NUL, in one scan from
// the left, so that an escaped backslash before a zero stays a backslash and a zero.
void DropBackslashEscapes(String& s, size_t r) {
  size_t w = r;
  const size_t n = s.size();
  while (r < n) {
    if (s[r] == u'\\' && r + 1 < n && (s[r + 1] == u'\\' || s[r + 1] == kNulEscape)) {
      s[w++] = s[r + 1] == u'\\' ? u'\\' : Char(0);
      r += 2;
    } else {
      s[w++] = s[r++];
    }
  }
  s.resize(w);
}

// Replaces every backslash followed by `c` with `c`, left to right, without rescanning what was
// put in. The text only shrinks, so it is done in place.
void DropEscapes(String& s, Char c) {
  size_t r = s.find(u'\\');
  if (r == String::npos) return;
  size_t w = r;
  const size_t n = s.size();
  while (r < n) {
    if (s[r] == u'\\' && r + 1 < n && s[r + 1] == c) {
      s[w++] = c;
      r += 2;
    } else {
      s[w++] = s[r++];
    }
  }
  s.resize(w);
}

bool IsKeyword(StringView text) {
  if (text.size() < 3 || text.size() > 11) return false;
  for (StringView k : {u"project", u"begin", u"beginscript", u"end", u"endscript"})
    if (k.size() == text.size() && SameText(k, text)) return true;
  return false;
}

// Lines of a value: split at CR LF, CR or LF. `broken[i]` tells whether line i was followed by a
// line break. A value ending with a line break of any kind gets a last empty line: without it the
// reader would drop that break, and the text saved again after loading would differ.
void SplitValueLines(StringView text, std::vector<String>& lines, std::vector<bool>& broken) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    broken.push_back(true);
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  lines.emplace_back(text.substr(start));
  broken.push_back(false);
}


// Script lines: split at CR LF, CR or LF; a text ending with a line break gives a last empty line.
std::vector<String> SplitLines(StringView text) {
  std::vector<String> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

String DslListText(const TStringList& list) {
  String text;
  for (int i = 0; i < list.Count(); ++i) {
    text += list[i];
    text += u"\r\n";
  }
  return text;
}

class TDSLWriter final : public IDSLWriter, public ICustomPropertyWriter {
 public:
  void WriteToFile(const std::shared_ptr<ISerializable>& project, const String& fileName,
                   const TEncoding* encoding) override {
    // Built whole first: a failed write leaves an existing file as it was.
    TMemoryStream memory;
    WriteToStream(project, memory, encoding);
    CurrentFileSystem().ReplaceFile(ToUtf8(fileName), std::string_view(reinterpret_cast<const char*>(memory.Memory()),
                                                                       static_cast<size_t>(memory.Size())));
  }

  void WriteToStream(const std::shared_ptr<ISerializable>& project, TStream& stream,
                     const TEncoding* encoding) override {
    if (!project) throw EArgumentException(u"No project to write");
    FCryptoAlgorithm = ProjectCryptoAlgorithm(*project);
    FStream = &stream;
    FEncoding = encoding ? encoding : GetDefaultFileEncoding();
    FIndent = 0;
    FBuffer.clear();
    struct Done {
      TDSLWriter* self;
      ~Done() {
        // What was formed before a failure still reaches the stream, as when writing line by line.
        try {
          self->Flush();
        } catch (...) {
        }
        self->FStream = nullptr;
        self->FEncoding = nullptr;
      }
    } done{this};
    FStream->WriteBytes(FEncoding->GetPreamble());
    WriteObject(*project, true);
    Flush();
  }

  void WriteProperty(const String& name, TCustomPropType, const String& value) override {
    if (value.empty()) return;
    WriteValue(u"as." + LowerCase(name), value);
  }

 private:
  static constexpr size_t kFlushAt = 1 << 16;

  void Flush() {
    if (FBuffer.empty() || !FStream) return;
    if constexpr (std::endian::native == std::endian::little) {
      // UTF-16LE is the buffer's own layout.
      if (FEncoding == TEncoding::Unicode()) {
        FStream->WriteBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size() * sizeof(Char)));
        FBuffer.clear();
        return;
      }
    }
    FStream->WriteBytes(FEncoding->GetBytes(FBuffer));
    FBuffer.clear();
  }

  void Indent(int extra = 0) { FBuffer.append(static_cast<size_t>(FIndent + extra), u' '); }
  void EndLine() {
    FBuffer += u"\r\n";
    if (FBuffer.size() >= kFlushAt) Flush();
  }
  void Line(StringView text) {
    Indent();
    FBuffer += text;
    EndLine();
  }
  void RaiseIndent() { FIndent += 2; }
  void LowerIndent() { FIndent = FIndent >= 2 ? FIndent - 2 : 0; }

  void WriteObject(ISerializable& object, bool root) {
    object.SetObjectStates(TObjectStates{osWriting});
    struct ClearStates {
      ISerializable& o;
      ~ClearStates() { o.SetObjectStates(TObjectStates()); }
    } clear{object};

    TObject* impl = object.GetImplementation();
    const String typeName = GetSerializeName(*impl);
    if (typeName.empty()) throw Exception(u"No serializationType for " + impl->ClassName());
    try {
      Line(typeName);
      Line(u"begin");
      RaiseIndent();
      try {
        if (auto* opaque = dynamic_cast<TDSLOpaqueObject*>(impl)) {
          WriteRawProperties(*opaque);
        } else {
          WriteProperties(*impl, GetObjectTypeInfo(*impl));
          if (auto* custom = dynamic_cast<ICustomPropertyObject*>(impl)) custom->WriteProperties(*this);
        }
        object.GetChildren([this](const ISerializablePtr& child) {
          if (child) WriteObject(*child, false);
        });
        for (const auto& kept : OpaqueChildrenOf(&object)) WriteObject(*kept, false);
      } catch (...) {
        WriteEnd(root);
        throw;
      }
      WriteEnd(root);
    } catch (const std::exception& e) {
      throw Exception(typeName + u": " + FromUtf8(e.what()));
    }
  }

  void WriteEnd(bool root) {
    LowerIndent();
    if (root) {
      FBuffer += u"end";
    } else {
      Line(u"end");
    }
  }

  struct WrittenProp {
    const TPropInfo* prop;
    String name;  // lower case
  };

  // The readable and writable properties of a stored type, with their written names.
  const std::vector<WrittenProp>& WrittenProps(const TRttiCacheItem& info) {
    auto it = FProps.find(&info);
    if (it != FProps.end()) return it->second;
    std::vector<WrittenProp> list;
    for (const TPropInfo* p : info.props)
      if (p->IsReadable() && p->IsWritable()) list.push_back({p, LowerCase(p->Name())});
    return FProps.emplace(&info, std::move(list)).first->second;
  }

  void WriteProperties(TObject& object, const TRttiCacheItem& info) {
    for (const WrittenProp& w : WrittenProps(info)) {
      const TPropInfo* p = w.prop;
      // Properties written only on demand are never asked for by this writer.
      if (!p->IsStored(object) || p->IsSerializeIfForced()) continue;
      String text;
      switch (p->Kind()) {
        case TPropKind::Integer:
        case TPropKind::Int64:
        case TPropKind::Char:
        case TPropKind::Enumeration:
          if (p->IsDefaultValue(object)) continue;
          text = GetPropAsString(object, p);
          if (IsBoolType(p->EnumType())) text = LowerCase(text);
          break;
        case TPropKind::Set:
        case TPropKind::Float:
        case TPropKind::DateTime: text = GetPropAsString(object, p); break;
        case TPropKind::String:
          text = p->GetString(object);
          if (p->IsEncrypted() && !text.empty()) {
            text = p->EncryptionKey().empty()
                       ? TCryptoUtils::EncryptString(FCryptoAlgorithm, text)
                       : TCryptoUtils::EncryptStringWithKey(FCryptoAlgorithm, text, p->EncryptionKey());
          }
          break;
        case TPropKind::Strings:
          if (const TStringList* list = p->GetStrings(object)) text = DslListText(*list);
          break;
        case TPropKind::Script: WriteScript(w.name, p->GetString(object)); continue;
        default: continue;  // variants, objects and interfaces are not stored as text
      }
      if (text.empty()) continue;
      WriteValue(w.name, text);
    }
  }

  void WriteRawProperties(const TDSLOpaqueObject& object) {
    for (const TDSLRawProperty& p : object.RawProperties()) {
      if (p.IsScript)
        WriteScript(p.Name, p.Value);
      else if (!p.Value.empty())
        WriteValue(p.Name, p.Value);
    }
  }

  void WriteValue(const String& name, StringView value) {
    bool plain = true;
    for (Char c : value) {
      if (IsEscapable(c) || c == 0 || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
        plain = false;
        break;
      }
    }
    if (plain && !IsKeyword(value)) {
      // The common case: written as it stands.
      Indent();
      FBuffer += name;
      FBuffer += u" = ";
      FBuffer += value;
      EndLine();
      return;
    }
    const String escaped = EscapeString(value);
    Indent();
    FBuffer += name;
    FBuffer += u" = ";
    if (escaped.find_first_of(u"\r\n") != String::npos) {
      std::vector<String> lines;
      std::vector<bool> broken;
      SplitValueLines(escaped, lines, broken);
      const int column = FIndent + static_cast<int>(name.size()) + 3;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) FBuffer.append(static_cast<size_t>(column), u' ');
        FBuffer += u'"';
        FBuffer += lines[i];
        FBuffer += u'"';
        if (broken[i]) FBuffer += u" +";
        EndLine();
      }
      return;
    }
    if (escaped.find_first_of(u" \t") != String::npos || IsKeyword(escaped)) {
      FBuffer += u'"';
      FBuffer += escaped;
      FBuffer += u'"';
    } else {
      FBuffer += escaped;
    }
    EndLine();
  }

  void WriteScript(const String& name, StringView script) {
    const String text = Trim(script);
    if (text.empty()) return;
    // A script block would end at that word and the rest of the file would not read; a value line
    // holds any text and reads back into the same property.
    if (HoldsEndScriptWord(text)) {
      WriteValue(name, text);
      return;
    }
    Indent();
    FBuffer += name;
    FBuffer += u" >";
    EndLine();
    Line(u"beginscript");
    for (const String& line : SplitLines(text)) {
      Indent(2);
      // The reader empties a line of blanks; writing it so keeps a second save the same.
      if (line.find_first_not_of(u' ') != String::npos) FBuffer += line;
      EndLine();
    }
    Line(u"endscript");
  }

  TStream* FStream = nullptr;
  int FIndent = 0;
  const TEncoding* FEncoding = nullptr;
  TCryptoAlgorithm FCryptoAlgorithm = TCryptoAlgorithm::Blowfish;
  String FBuffer;
  std::unordered_map<const TRttiCacheItem*, std::vector<WrittenProp>> FProps;
};

}  // namespace

String EscapeString(StringView value) {
  size_t extra = 0;
  for (Char c : value) extra += IsEscapable(c) || c == 0 ? 1 : 0;
  String out;
  out.reserve(value.size() + extra);
  for (Char c : value) {
    if (c == 0) {
      out += u'\\';
      out += kNulEscape;
      continue;
    }
    if (IsEscapable(c)) out += u'\\';
    out += c;
  }
  return out;
}

String UnEscapeString(StringView value) {
  String s;
  UnEscapeString(value, s);
  return s;
}

void UnEscapeString(StringView value, String& out) {
  // Into the buffer kept from value to value; only a view into that buffer needs the overlap
  // checks of an assignment.
  if (value.data() >= out.data() && value.data() <= out.data() + out.size()) {
    out.assign(value);
  } else {
    out.clear();
    out.append(value.data(), value.size());
  }
  const Char* const begin = value.data();
  const size_t first = static_cast<size_t>(dsl_detail::FindUnit(begin, begin + value.size(), u'\\') - begin);
  if (first == value.size()) return;
  // Pass by pass, in this order, as older files were read: backslash, backslash, quote gives a
  // lone quote (the first pass leaves backslash-quote, the second takes it).
  DropBackslashEscapes(out, first);
  for (Char c : {u'"', u'+', u'=', u'>'}) DropEscapes(out, c);
}

TCryptoAlgorithm ProjectCryptoAlgorithm(ISerializable& project) {
  TObject* impl = project.GetImplementation();
  if (!impl) return TCryptoAlgorithm::Blowfish;
  const TPropInfo* p = impl->ClassInfo().FindProperty(u"CryptoLevel");
  if (!p || !p->IsOrdinal()) return TCryptoAlgorithm::Blowfish;
  return p->GetOrdinal(*impl) == static_cast<int64_t>(TCryptoAlgorithm::AES256) ? TCryptoAlgorithm::AES256
                                                                                : TCryptoAlgorithm::Blowfish;
}

std::shared_ptr<IDSLWriter> TDSLWriterFactory::CreateWriter() { return std::make_shared<TDSLWriter>(); }

}  // namespace ql
