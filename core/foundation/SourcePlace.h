// Where something stands in a project file: the loader sets it on what it makes, messages and
// checks carry it, hosts print it.
#pragma once

#include <cstdint>

#include "base/Text.h"

namespace ql {

// 1-based; a line of 0 means none. The file is an index into the process's table of project
// files (0: the file is not known), so a place copies as three integers.
struct TSourcePlace {
  int32_t Line = 0;
  int32_t Column = 0;
  uint32_t File = 0;
  bool Known() const { return Line > 0; }
};

// The index of a file name in the table, added on first use; names are kept for the process's
// life, so an index never dangles. Thread-safe.
uint32_t SourceFileIndex(const String& fileName);
// The name of an index; empty for 0 or an index never given out.
String SourceFileName(uint32_t file);

// The place `line` and `column` (1-based) of a text whose first line stands at `first`, its lines
// indented by first.Column - 1 blanks in the file.
TSourcePlace PlaceWithin(TSourcePlace first, int32_t line, int32_t column);

}  // namespace ql
