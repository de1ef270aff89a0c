// ExpandExpression against a namespace chain of four levels: (a) 1 KB without references against
// copying it, (b) one %VAR% reference, (c) 200 characters with five references and a member
// call, (d) a reference chain of depth 10; (c) again with a project of three property sets and two
// file sets behind the root, as in a running build, and references to those objects; (e) a text
// that only the syntax-tree engine takes (a reference inside an argument), with a nested chain.
#include <benchmark/benchmark.h>

#include "core/project/Project.h"
#include "core/startup/CoreModules.h"
#include "core/variables/Namespace.h"
#include "core/variables/filesets/Service.h"
#include "core/variables/propertysets/Objects.h"
#include "core/variables/Variable.h"
#include "core/variables/expressions/Expander.h"

namespace {

using namespace ql;

struct TChain {
  std::shared_ptr<TVariableNamespace> local;
  TChain() {
    RegisterVariableTypes();
    RegisterVariableNamespaceTypes();
    RegisterExpressionExpander();
    const TVariableScope scopes[] = {vtSystem, vtProject, vtParameters, vtLocal};
    std::shared_ptr<TVariableNamespace> parent;
    int level = 0;
    for (TVariableScope scope : scopes) {
      auto ns = std::make_shared<TVariableNamespace>();
      ns->SetName(FromAscii("Level" + std::to_string(level)));
      ns->SetNameSpaceScope(scope);
      if (parent) ns->SetParentNamespace(parent);
      for (int i = 0; i < 30; ++i) Add(ns, FromAscii("V" + std::to_string(level) + "_" + std::to_string(i)), u"value");
      parent = ns;
      ++level;
    }
    local = parent;
    Add(parent, u"VAR", u"value");
    Add(parent, u"Text", u"Hello world");
    for (int i = 0; i < 10; ++i)
      Add(parent, FromAscii("C" + std::to_string(i)), FromAscii("%C" + std::to_string(i + 1) + "%"));
    Add(parent, u"C10", u"end");
    Add(parent, u"Five", u"5");
  }
  static void Add(const std::shared_ptr<TVariableNamespace>& ns, const String& name, const String& value) {
    ns->AddVariable(name, u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(value);
  }
};

TChain& Chain() {
  static TChain chain;
  return chain;
}

std::shared_ptr<TQLProject> Project() {
  static const std::shared_ptr<TQLProject> project = [] {
    Chain();  // the variable types come first
    RegisterFileSetTypes();
    InitializeCoreModules();  // the action classes
    RegisterProjectTypes();
    auto p = TQLProject::Create();
    p->SetName(u"Bench");
    for (const char16_t* name : {u"Version", u"Company", u"Product"}) {
      auto set = std::make_shared<TQLWin32VersionInfoPropertySet>();
      set->Set_Name(name);
      p->GetProjectObjectList()->AddObject(set);
    }
    for (const char16_t* name : {u"Sources", u"Headers"}) {
      auto fs = std::make_shared<TQLFileSetObject>();
      fs->Set_Name(name);
      p->GetProjectObjectList()->AddObject(fs);
    }
    return p;
  }();
  return project;
}

void Run(benchmark::State& state, const String& text, const ISerializablePtr& project = nullptr) {
  auto& c = Chain();
  for (auto _ : state) benchmark::DoNotOptimize(TExpressionExpander::ExpandExpression(project, c.local, text, true));
}

void BM_CopyText1K(benchmark::State& state) {
  const String text(1024, u'x');
  for (auto _ : state) {
    String copy = text;
    benchmark::DoNotOptimize(copy);
  }
}
void BM_NoReference1K(benchmark::State& state) { Run(state, String(1024, u'x')); }
void BM_OneReference(benchmark::State& state) { Run(state, u"%VAR%"); }
String FiveReferencesAndCall() {
  String text = u"Build %VAR% from %V3_1% into %V3_2% with %V3_3% at %Text.SubString(1,5)% - ";
  while (text.size() < 200) text += u'x';
  return text;
}
void BM_FiveReferencesAndCall(benchmark::State& state) { Run(state, FiveReferencesAndCall()); }
void BM_FiveReferencesAndCallWithProject(benchmark::State& state) { Run(state, FiveReferencesAndCall(), Project()); }
void BM_ChainDepth10(benchmark::State& state) { Run(state, u"%C0%"); }
void BM_EngineArgumentAndChain(benchmark::State& state) { Run(state, u"%Text.SubString(%Five%,3)% and %C5%"); }

BENCHMARK(BM_CopyText1K);
BENCHMARK(BM_NoReference1K);
BENCHMARK(BM_OneReference);
BENCHMARK(BM_FiveReferencesAndCall);
BENCHMARK(BM_FiveReferencesAndCallWithProject);
// Root objects: the project, a property set and a file set, each with a member.
void BM_ProjectObjects(benchmark::State& state) {
  Run(state, u"%QL.Name% %Version.MajorVersion% %Sources.Count%", Project());
}
BENCHMARK(BM_ProjectObjects);
BENCHMARK(BM_ChainDepth10);
BENCHMARK(BM_EngineArgumentAndChain);

}  // namespace

BENCHMARK_MAIN();
