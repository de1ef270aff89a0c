// The table of project files that places name.
#include "core/foundation/SourcePlace.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace ql {

namespace {

struct TFileTable {
  std::mutex Lock;
  std::deque<String> Names;  // index - 1; a deque keeps the strings where they are as it grows
  std::unordered_map<String, uint32_t> Indexes;
};

TFileTable& Table() {
  static auto* const table = new TFileTable();  // reachable, never freed: places outlive statics
  return *table;
}

}  // namespace

uint32_t SourceFileIndex(const String& fileName) {
  if (fileName.empty()) return 0;
  TFileTable& table = Table();
  std::lock_guard<std::mutex> lock(table.Lock);
  auto [found, added] = table.Indexes.emplace(fileName, static_cast<uint32_t>(table.Names.size() + 1));
  if (added) table.Names.push_back(fileName);
  return found->second;
}

String SourceFileName(uint32_t file) {
  if (file == 0) return String();
  TFileTable& table = Table();
  std::lock_guard<std::mutex> lock(table.Lock);
  return file <= table.Names.size() ? table.Names[file - 1] : String();
}

TSourcePlace PlaceWithin(TSourcePlace first, int32_t line, int32_t column) {
  if (!first.Known() || line <= 0) return first;
  const int32_t indent = first.Column > 1 ? first.Column - 1 : 0;
  return {first.Line + line - 1, (column > 0 ? column : 1) + indent, first.File};
}

}  // namespace ql
