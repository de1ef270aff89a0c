// One project text read twice: once with the targets kept as their checked text
// (TDSLLexer::SkipCheckedBlock) and made when asked for, once with every target read by the parser
// at load. Shared by kept_block_fuzz and its seeds' ctest (Stepping.Target.KeptBlock_test.cpp).
#pragma once

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

#include "base/Exception.h"
#include "core/engine/Stepping.Target.h"
#include "core/foundation/Utils.h"
#include "core/interfaces/Project.h"
#include "core/interfaces/Targets.h"
#include "core/project/ProjectIO.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "core/project/Project.h"
#include "core/startup/CoreActions.h"
#include "core/variables/Namespace.h"
#include "core/variables/TargetParamValues.h"
#include "core/variables/Variable.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace ql::kept {

// The classes a project text names, for a program that has registered none (the fuzz target):
// the project's, the variables', the targets' and the core's action types.
inline void EnsureTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterVariableTypes();
    RegisterVariableNamespaceTypes();
    RegisterProjectTypes();
    RegisterTargetParamValueTypes();
    RegisterCoreActions();
  });
}

inline std::string Worded(const std::vector<TLoadWarning>& warnings) {
  std::string out;
  for (const TLoadWarning& w : warnings) out += "  " + ToUtf8(w.Worded()) + "\n";
  return out;
}

inline std::string Failure(const char* phase, const std::exception& e) {
  if (const auto* parse = dynamic_cast<const EProjectParseError*>(&e)) {
    std::string out = std::string(phase) + " error";
    for (const auto& error : parse->Errors())
      out += " " + std::to_string(error.At.Line) + ":" + std::to_string(error.At.Column) + " " + ToUtf8(error.Reason);
    return out + "\n";
  }
  if (const auto* own = dynamic_cast<const Exception*>(&e))
    return std::string(phase) + " " + ToUtf8(own->Message()) + "\n";
  return std::string(phase) + " " + e.what() + "\n";
}

// What the load gave, every tree made: its failure (and when it came), the warnings of the load
// and of each target, and the saved text.
inline std::string ReadOneWay(const std::string& bytes, bool kept) {
  const bool was = FastPathsOn();
  SetFastPathsOn(kept);
  struct Restore {
    bool On;
    ~Restore() { SetFastPathsOn(On); }
  } restore{was};
  std::string out;
  ISerializablePtr loaded;
  try {
    TBytes input(bytes.begin(), bytes.end());
    TBytesStream stream(input);
    TDSLProjectReader reader(cCurrentProjectFileVersion);
    loaded = reader.LoadFromStream(stream);
    out += "load warnings\n" + Worded(reader.GetLoadWarnings());
  } catch (const std::exception& e) {
    return Failure("load", e);
  }
  const auto project = std::dynamic_pointer_cast<IQLProject>(loaded);
  if (!project) return out + "no project\n";
  const ITargetCollectionPtr targets = project->GetActionLists();
  for (int i = 0; targets && i < targets->GetCount(); ++i) {
    const ITargetPtr target = targets->GetListByIndex(i);
    out += "target " + ToUtf8(target->GetListName()) + "\n";
    try {
      target->GetRootAction();
    } catch (const std::exception& e) {
      // Only the kept way can fail here: the check let through a block the parser refuses.
      return out + Failure("make", e);
    }
    out += Worded(target->TakeLoadWarnings());
  }
  try {
    TMemoryStream saved;
    TDSLProjectWriter().WriteToStream(loaded, saved, TEncoding::UTF8(), false);
    const TBytes& text = saved.Bytes();
    out += "saved\n" + std::string(text.begin(), text.end());
  } catch (const std::exception& e) {
    out += Failure("save", e);
  }
  return out;
}

// Ids made at load ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}") numbered in the order they come.
inline std::string NumberedIds(const std::string& text) {
  static constexpr int kGroups[] = {8, 4, 4, 4, 12};
  auto idAt = [&](size_t at) {
    if (text[at] != '{') return false;
    size_t p = at + 1;
    for (int g = 0; g < 5; ++g) {
      for (int i = 0; i < kGroups[g]; ++i, ++p)
        if (p >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[p]))) return false;
      if (p >= text.size() || text[p] != (g < 4 ? '-' : '}')) return false;
      ++p;
    }
    return true;
  };
  std::vector<std::string> seen;
  std::string out;
  for (size_t at = 0; at < text.size();) {
    if (idAt(at)) {
      const std::string id = text.substr(at, 38);
      auto found = std::find(seen.begin(), seen.end(), id);
      if (found == seen.end()) found = seen.insert(seen.end(), id);
      out += "{id-" + std::to_string(found - seen.begin()) + "}";
      at += 38;
    } else {
      out += text[at++];
    }
  }
  return out;
}

// Empty when both ways read the text alike; else both outcomes.
inline std::string KeptAndReadDiffer(const std::string& bytes) {
  const std::string kept = NumberedIds(ReadOneWay(bytes, true));
  const std::string read = NumberedIds(ReadOneWay(bytes, false));
  if (kept == read) return std::string();
  return "kept:\n" + kept + "\nread at load:\n" + read;
}

}  // namespace ql::kept
