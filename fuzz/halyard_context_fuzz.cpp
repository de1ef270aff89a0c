// Fuzz target: the CI server's context XML loaded into the build context, then every script member
// of the tree read. A crash, hang, sanitizer report or an exception outside the system's family is
// a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Exception.h"
#include "core/foundation/XML.h"
#include "core/integration/HalyardContextImpl.h"

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "halyard_context_fuzz: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  abort();
}

// Reads every member a node answers, and the nodes below it, to a small depth.
void Walk(const std::shared_ptr<ql::IDispatch>& node, int depth) {
  using namespace ql;
  if (!node || depth > 6) return;
  static const char16_t* const kNames[] = {u"build",
                                           u"repos",
                                           u"agentproperties",
                                           u"isrunningunderhalyard",
                                           u"id",
                                           u"buildnumber",
                                           u"startedat",
                                           u"changesets",
                                           u"project",
                                           u"version",
                                           u"dotnet",
                                           u"windows",
                                           u"major",
                                           u"comment",
                                           u"created",
                                           u"files",
                                           u"issues",
                                           u"branch",
                                           u"repository",
                                           u"date",
                                           u"value",
                                           u"name",
                                           u"count",
                                           u"0",
                                           u"1",
                                           u"2",
                                           u"getvariablebyname"};
  for (const char16_t* name : kNames) {
    std::vector<DISPID> ids;
    if (node->GetIDsOfNames({name}, ids) != S_OK || ids.empty() || ids[0] == DISPID_UNKNOWN) continue;
    Variant result;
    std::vector<Variant> args;
    if (String(name) == u"getvariablebyname") args.emplace_back(String(u"path"));
    TExcepInfo info;
    unsigned argErr = 0;
    node->Invoke(ids[0], DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result, &info, &argErr);
    if (result.VarType() == varDispatch) Walk(result.AsDispatch(), depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql;
  const std::string input(reinterpret_cast<const char*>(data), size);
  TXMLDocument document;
  if (!document.LoadBytes(input)) return 0;
  auto context = std::make_shared<TQLHalyardContext>();
  try {
    context->LoadFromElement(document.AsNode().SelectSingleNode(u"context"));
  } catch (const Exception&) {
    // a faulty element ends the load; what came before stays and is read below
  } catch (const std::exception& e) {
    Finding("the load raised an exception outside the system's family", input + "\n" + e.what());
  }
  try {
    Walk(context, 0);
  } catch (const std::exception& e) {
    Finding("reading a member raised", input + "\n" + e.what());
  }
  return 0;
}
