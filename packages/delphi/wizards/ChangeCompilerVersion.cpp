// The change-compiler-version wizard's work.
#include "packages/delphi/wizards/ChangeCompilerVersion.h"

#include "packages/delphi/resources/ResourceCompiler.h"

namespace ql::delphipack {

// Moves a project's actions to another compiler release: it collects the compile and resource
// actions, has a release chosen, writes it into each action through a published property and marks
// the project as modified.
QL_DEFINE_CLASS(TDelphiChangeCompilerVersionWizard, TObject) {}

namespace {

// The compile action is reached through its published property, so that its setter's own work
// on a release change (variables, name space) runs as it does everywhere else.
void SetOrdinalProperty(const TObjectRef& target, StringView property, int value) {
  auto* object = static_cast<TObject*>(target.get());
  if (!object) return;
  const TPropInfo* info = object->ClassInfo().FindProperty(property);
  // A null target, an unknown property name or a read-only property is passed over without an
  // error.
  if (info && info->IsWritable()) info->SetOrdinal(*object, value);
}

}  // namespace

TChangeVersionTargets CollectVersionTargets() {
  TChangeVersionTargets targets;
  const TClassRef compile = TCoreWizardService::GetActionClass(u"TDelphiCompilerAction");
  // Without a specific compile action class the list stays empty, and the resource actions are
  // still collected.
  if (compile && compile != BaseObjectClass()) targets.DelphiActions = TCoreWizardService::GetActionsOfType(compile);
  targets.ResourceActions = TCoreWizardService::GetActionsOfType(&TBorlandResourceCompilerAction::StaticClassInfo());
  return targets;
}

std::vector<std::pair<String, TCompilerVersion>> VersionChoices() {
  std::vector<std::pair<String, TCompilerVersion>> choices;
  for (int i = 0; i < kCompilerVersionCount; ++i) {
    const auto version = static_cast<TCompilerVersion>(i);
    // Leaves 26 of the 31 releases. List positions then differ from ordinals (Delphi 2005 is at 5
    // but has ordinal 10), so each text is paired with its release.
    if (!IsCBuilder(version)) choices.emplace_back(CompilerVersionString(version), version);
  }
  return choices;
}

void ApplyCompilerVersion(const TChangeVersionTargets& targets, TCompilerVersion version) {
  // Returns before the project is marked, so a call without targets does not leave it modified.
  if (targets.Empty()) return;
  for (const TObjectRef& action : targets.DelphiActions) SetOrdinalProperty(action, u"DelphiVersion", Ord(version));
  for (const TObjectRef& action : targets.ResourceActions) SetOrdinalProperty(action, u"CompilerVersion", Ord(version));
  TCoreWizardService::MarkSelectedProjectAsModified();
}

void TDelphiChangeCompilerVersionWizard::Execute() {
  const TChangeVersionTargets targets = CollectVersionTargets();
  TCompilerVersion version = kLastCompilerVersion;
  // With no targets, ChooseVersion is not called at all; when it returns false, nothing is
  // changed.
  if (targets.Empty() || !ChooseVersion(targets, version)) return;
  ApplyCompilerVersion(targets, version);
}

}  // namespace ql::delphipack
