// The JSON writer.
#include "yaml/Writer.JSON.h"

#include <cmath>
#include <unordered_set>

#include "platform/rtl/SysUtils.h"
#include "yaml/Classes.h"
#include "yaml/StreamWriter.h"
#include "yaml/Utils.h"

namespace ql::yaml {

namespace {
using TSeen = std::unordered_set<const IYAMLValue*>;
}

// The options are cloned, so the caller's object stays apart from the writer's. FPrettyPrint is
// initialised from FOptions, which must therefore stay declared before it.
TJSONWriterImpl::TJSONWriterImpl(const PYAMLEmitOptions& options)
    : FOptions(options ? options->Clone() : std::make_shared<TYAMLEmitOptions>()),
      FPrettyPrint(FOptions->GetPrettyPrint()) {
  FStringBuilder.reserve(8192);
}

// Resets the counters for each call. FSeen and FWriter point at objects that live only during the
// call, so both are cleared on the normal path and on the exception path.
void TJSONWriterImpl::Run(TYAMLWriter& writer, const PYAMLValue& value) {
  TSeen seen;
  FSeen = &seen;
  FWriter = &writer;
  FIndentLevel = 0;
  FRepeated = 0;
  FRepeatDepth = 0;
  try {
    WriteValue(value);
  } catch (...) {
    FWriter = nullptr;
    FSeen = nullptr;
    throw;
  }
  FWriter = nullptr;
  FSeen = nullptr;
}

String TJSONWriterImpl::WriteToString(const PYAMLValue& value) {
  TYAMLStringWriter w;
  Run(w, value);
  return w.ToString();
}

void TJSONWriterImpl::WriteToStream(const PYAMLValue& value, TStream& stream) {
  TYAMLStreamWriter w(&stream, 8192, FOptions->GetEncoding().get(), FOptions->GetWriteBOM());
  Run(w, value);
  // Reached only after the whole value has been written; an exception from Run skips it.
  w.Close();
}

void TJSONWriterImpl::WriteToFile(const PYAMLValue& value, const String& fileName) {
  TYAMLStreamWriter w(fileName, 8192, FOptions->GetEncoding().get(), FOptions->GetWriteBOM());
  Run(w, value);
  w.Close();
}

// At depth 2 with an indent size of 2 this writes CR LF and four spaces; in compact mode it writes
// nothing.
void TJSONWriterImpl::NewLine(int depth) {
  if (!FPrettyPrint) return;
  FWriter->Write(u"\r\n");
  FWriter->Write(TYAMLCharUtils::SpaceStr(static_cast<int>(FOptions->GetIndentSize()) * depth));
}

void TJSONWriterImpl::WriteValue(const PYAMLValue& value) {
  // Counts the nodes written below a collection that was already written once. The repeated
  // collection itself is tested before FRepeatDepth rises, so it counts only when it lies inside
  // another repeated one.
  if (FRepeatDepth > 0 && ++FRepeated > kMaxRepeatedNodes)
    throw Exception(u"Too many aliased nodes to write as JSON (more than 1000000 repeated)");
  FStringBuilder.clear();
  switch (value->GetValueType()) {
    case vtNull: FWriter->Write(u"null"); return;
    case vtBoolean: FWriter->Write(value->AsBoolean() ? u"true" : u"false"); return;
    case vtInteger:
      // The number is converted before Write is called, so a failed conversion has put nothing out
      // and the text can still be written below.
      try {
        FWriter->Write(IntToStr(value->AsInteger()));
        return;
      } catch (const Exception&) {
        break;  // not a number after all: written as its text
      }
    case vtFloat:
      try {
        const double f = value->AsFloat();
        // JSON has no NaN or infinity.
        FWriter->Write(std::isfinite(f) ? YAMLFloatToStr(f) : String(u"null"));
        return;
      } catch (const Exception&) {
        break;
      }
    case vtTimestamp: FWriter->Write(u"\"" + value->GetRawValue() + u"\""); return;
    case vtSequence:
    case vtSet:
    case vtMapping: {
      auto& seen = *static_cast<TSeen*>(FSeen);
      // Pointers stay in the set until the call ends, so a second visit is noticed wherever the
      // node turns up again.
      const bool repeated = !seen.insert(value.get()).second;
      if (repeated) ++FRepeatDepth;
      const bool isMap = value->IsMapping();
      auto* map = isMap ? dynamic_cast<IYAMLMapping*>(value.get()) : nullptr;
      auto* own = dynamic_cast<TYAMLMapping*>(value.get());
      // A mapping without the IYAMLMapping interface counts as empty and comes out as {}, which
      // keeps map from being used while null.
      const int count = map ? map->GetCount() : isMap ? 0 : value->GetCount();
      FWriter->Write(isMap ? u"{" : u"[");
      ++FIndentLevel;
      for (int i = 0; i < count; ++i) {
        if (i > 0) FWriter->Write(u",");
        NewLine(FIndentLevel);
        if (isMap) {
          const String& key = map->GetKey(i);
          FStringBuilder.clear();
          FStringBuilder.push_back(u'"');
          TYAMLCharUtils::EscapeStringForJSON(key, FStringBuilder);
          FStringBuilder += FPrettyPrint ? u"\": " : u"\":";
          // The key must go out before WriteValue runs, because the nested call clears the same
          // FStringBuilder.
          FWriter->Write(FStringBuilder);
          WriteValue(own ? own->ValueAt(i) : map->GetValue(key));
        } else {
          WriteValue(value->GetNodes(i));
        }
      }
      --FIndentLevel;
      // An empty collection stays on one line as {} or [].
      if (count > 0) NewLine(FIndentLevel);
      FWriter->Write(isMap ? u"}" : u"]");
      if (repeated) --FRepeatDepth;
      return;
    }
    default: break;
  }
  // Strings end up here, and so do integers and floats whose conversion failed.
  FStringBuilder.clear();
  FStringBuilder.push_back(u'"');
  TYAMLCharUtils::EscapeStringForJSON(value->AsString(), FStringBuilder);
  FStringBuilder.push_back(u'"');
  FWriter->Write(FStringBuilder);
}

}  // namespace ql::yaml
