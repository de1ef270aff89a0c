// Fuzz target: the expression expander over arbitrary UTF-8 input against a real namespace chain
// with plain, chained, self-referencing, password, macro, formatted and member-rich variables.
// Any crash, hang, sanitizer report or escaping exception other than the expansion error is a
// finding, and so is any input where the expander (direct way first) and the syntax-tree engine
// alone give different texts or errors, with or without a project (property sets "Ver" and
// "Text", file sets "Files" and "Ver") behind the root, and with the bound on joined texts small
// enough to be met.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/project/Project.h"
#include "core/startup/CoreModules.h"
#include "core/variables/Namespace.h"
#include "core/variables/Variable.h"
#include "core/variables/expressions/ExpansionCheck.h"
#include "core/variables/filesets/Service.h"
#include "core/variables/propertysets/Objects.h"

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
    auto v = ns->AddVariable(name, u"", type, u"", type == btString || type == btPassword ? String() : value, false,
                             false, false, u"", u"");
    if (type == btString || type == btPassword) v->SetAsString(value);
    return v;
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
  add(local, u"Text", btString, u" Hello World ");
  add(local, u"Env", btString, u"%Local.Text% and $(Project.B)");
  add(local, u"Calls", btString, u"%Text.Trim.SubString(2,3)%|%Text.ToUpper%|%N%");
  add(local, u"Fmt", btString, u"v")->SetFormatString(u"<%s>");
  add(local, u"Mac", btString, u"%C%-%N%")->SetIsMacro(true);
  add(local, u"Bad", btString, u"50% of %C%");
  return local;
}

}  // namespace

std::shared_ptr<TQLProject> Project() {
  InitializeCoreModules();  // the action classes and the targets
  RegisterProjectTypes();
  RegisterFileSetTypes();
  auto project = TQLProject::Create();
  project->SetName(u"Fuzz\\Project");
  auto addSet = [&](const String& name) {
    auto set = std::make_shared<TQLWin32VersionInfoPropertySet>();
    set->Set_Name(name);
    project->GetProjectObjectList()->AddObject(set);
  };
  auto addFiles = [&](const String& name) {
    auto fs = std::make_shared<TQLFileSetObject>();
    fs->Set_Name(name);
    project->GetProjectObjectList()->AddObject(fs);
  };
  addSet(u"Ver");
  addSet(u"Text");  // a variable has that name too
  addFiles(u"Files");
  addFiles(u"Ver");  // hidden by the property set
  return project;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto local = Chain();
  static const auto fuzzProject = Project();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const String text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const bool raise = mode & 16;
  IExpressionExpanderOptionsPtr options;
  if ((mode & 3) == 3) {
    options = TExpressionExpander::CreateOptions();
    options->SetIgnorePercentExpressions(mode & 4);
    options->SetIgnoreDollarExpressions(mode & 8);
  }
  const ISerializablePtr project = (mode & 32) ? fuzzProject->AsSerializable() : nullptr;
  SetMaxExpansionLength((mode & 64) ? 16 : kMaxExpansionLength);
  using exptest::TForm;
  const TForm form = (mode & 3) == 1   ? TForm::Masked
                     : (mode & 3) == 2 ? TForm::Defaults
                     : (mode & 3) == 3 ? TForm::WithOptions
                                       : TForm::Plain;
  const auto facade = exptest::ThroughFacade(form, options, project, local, text, raise);
  const auto alone = exptest::ThroughEngineAlone(form, options, project, local, text, raise);
  if (facade.failed != alone.failed || facade.text != alone.text || facade.error != alone.error) {
    std::fprintf(stderr, "expander and engine differ (mode %d)\nexpander: %s%s\nengine:   %s%s\n", mode,
                 facade.failed ? "error " : "", ToUtf8(facade.failed ? facade.error : facade.text).c_str(),
                 alone.failed ? "error " : "", ToUtf8(alone.failed ? alone.error : alone.text).c_str());
    std::abort();
  }
  return 0;
}
