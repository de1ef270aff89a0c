// Fuzz target: the expression expander over arbitrary UTF-8 input against a real namespace chain
// with plain, chained, self-referencing, password and member-rich variables.
// Any crash, hang, sanitizer report or escaping exception other than the expansion error is a finding.
#include <cstddef>
#include <cstdint>

#include "core/variables/Namespace.h"
#include "core/variables/Variable.h"
#include "core/variables/expressions/Expander.h"

namespace {

using namespace ql;

std::shared_ptr<TVariableNamespace> Chain() {
  RegisterVariableTypes();
  RegisterVariableNamespaceTypes();
  RegisterExpressionExpander();
  auto make = [](const String& name, TVariableScope scope, const IVariableNameSpacePtr& parent) {
    auto ns = std::make_shared<TVariableNamespace>();
    ns->SetName(name);
    ns->SetNameSpaceScope(scope);
    if (parent) ns->SetParentNamespace(parent);
    return ns;
  };
  auto system = make(u"System", vtSystem, nullptr);
  auto project = make(u"Project", vtProject, system);
  auto local = make(u"Local", vtLocal, project);
  auto add = [](const std::shared_ptr<TVariableNamespace>& ns, const String& name, TVariableType type,
                const String& value) {
    auto v = ns->AddVariable(name, u"", type, u"", type == btString || type == btPassword ? String() : value,
                             false, false, false, u"", u"");
    if (type == btString || type == btPassword) v->SetAsString(value);
  };
  add(local, u"A", btString, u"%B%");
  add(project, u"B", btString, u"x%C%y");
  add(system, u"C", btString, u"Hello");
  add(local, u"Self", btString, u"%Self%");
  add(local, u"M1", btString, u"%M2%");
  add(local, u"M2", btString, u"%M1%");
  add(local, u"N", btInteger, u"5");
  add(local, u"F", btDouble, u"2.5");
  add(local, u"D", btDateTime, u"45356.5");
  add(local, u"T", btBoolean, u"True");
  add(local, u"Pwd", btPassword, u"%A%");
  return local;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto local = Chain();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const String text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    switch (mode & 3) {
      case 0: TExpressionExpander::ExpandExpression(nullptr, local, text, true); break;
      case 1: TExpressionExpander::SafeExpandExpression(nullptr, local, text, false); break;
      case 2: TExpressionExpander::ExpandExpressionDefault(nullptr, local, text, true); break;
      default: {
        auto options = TExpressionExpander::CreateOptions();
        options->SetIgnorePercentExpressions(mode & 4);
        options->SetIgnoreDollarExpressions(mode & 8);
        TExpressionExpander::ExpandExpressionWithOptions(options, nullptr, local, text, false);
      }
    }
  } catch (const EInvalidExpressionException&) {
  }
  return 0;
}
