// The expression expander facade and its registration with the variable namespaces.
#include "core/variables/expressions/Expander.h"
#include "core/variables/AntiRecursion.h"

#include "core/variables/Namespace.h"
#include "core/variables/expressions/DirectExpansion.h"
#include "core/variables/expressions/Parser.h"
#include "core/variables/expressions/Scan.h"
#include "core/variables/expressions/Resolver.h"
#include "core/variables/expressions/RootDescriptors.h"
#include "core/variables/expressions/VariableValue.h"

namespace ql {
namespace {

IVariableAntiRecursionPtr NewExpansionGuard() { return std::make_shared<TVariableAntiRecursion>(); }

// The full engine of one top-level expansion, built only when the direct way needs it.
class TLazyEngine {
 public:
  TLazyEngine(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace, IVariableAntiRecursionPtr& guard,
              bool mask, const IExpressionEngineOptionsPtr& options)
      : FProject(project), FNameSpace(nameSpace), FGuard(guard), FMask(mask), FOptions(options) {}

  // Asks the providers for the one member first: building the root costs more than most
  // expansions. Where they cannot tell, the built root answers.
  TRootLookupResult RootMember(StringView name, IDescriptorPtr& member) {
    const TRootLookupResult found = TRootDescriptorFactory::FindRootMember(FProject, name, member);
    if (found != TRootLookupResult::Unknown) return found;
    return Root()->TryGetMember(name, member) ? TRootLookupResult::Found : TRootLookupResult::Absent;
  }
  // Fills the caller's empty guard slot first: the engine and the direct way share one guard.
  TExpressionEngine& Engine() {
    if (!FEngine) {
      if (!FGuard) FGuard = NewExpansionGuard();
      auto resolver = std::make_shared<TQuillsightResolver>(FNameSpace, Root(), FMask);
      FEngine = std::make_unique<TExpressionEngine>(FOptions, resolver, FNameSpace, Root(), FGuard, FMask);
    }
    return *FEngine;
  }

 private:
  const IRootDescriptorPtr& Root() {
    if (!FRoot) FRoot = TRootDescriptorFactory::For_Runtime(FProject);
    return FRoot;
  }
  const ISerializablePtr& FProject;
  const IVariableNameSpacePtr& FNameSpace;
  IVariableAntiRecursionPtr& FGuard;
  bool FMask;
  const IExpressionEngineOptionsPtr& FOptions;
  IRootDescriptorPtr FRoot;
  std::unique_ptr<TExpressionEngine> FEngine;
};

// Runs one evaluation, reporting its failure as the engine reports a failed expansion: raised as
// EInvalidExpressionException, or the empty text.
template <class F>
String Evaluated(bool raise, F&& evaluate) {
  String error;
  try {
    return evaluate();
  } catch (const Exception& e) {
    error = e.Message();
  } catch (const std::exception& e) {
    error = FromUtf8(e.what());
  }
  if (raise) throw EInvalidExpressionException(error);
  return String();
}

// The expansion of a text that may hold references; kept out of line so that the common plain
// text pays for none of its set-up.
[[gnu::noinline]] String ExpandReferences(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                          const String& text, const IVariableAntiRecursionPtr& givenGuard, bool raise,
                                          bool mask, bool defaults, const IExpressionEngineOptionsPtr& options) {
  // Its text is its own, also when it runs inside another expansion.
  const TSeparateExpansion separate;
  // The guard is made when a nested expansion or the engine needs it.
  IVariableAntiRecursionPtr guard = givenGuard;
  TLazyEngine full(project, nameSpace, guard, mask, options);

  // Most texts take the direct way; it declines, before reading any value, whatever it cannot
  // give exactly as the engine would.
  TDirectExpansion::TSettings settings;
  settings.NameSpace = nameSpace.get();
  settings.Guard = &guard;
  settings.MaskPasswords = mask;
  settings.Defaults = defaults;
  settings.Percent = !options || !options->GetIgnorePercentExpressions();
  settings.Dollar = !options || !options->GetIgnoreDollarExpressions();
  TDirectExpansion direct(
      std::move(settings), [&full](StringView name, IDescriptorPtr& member) { return full.RootMember(name, member); },
      [&full, defaults](const String& value) { return full.Engine().ExpandNested(value, defaults); });
  String out;
  bool declined = false;
  String expanded = Evaluated(raise, [&] {
    declined = !direct.TryExpand(text, out);
    return std::move(out);
  });
  if (!declined) return expanded;  // moved out, not copied

  TExpressionEngine& engine = full.Engine();
  const IDescriptorPtr d =
      defaults ? engine.ExpandExpressionDefaults(text, guard, raise) : engine.ExpandExpression(text, guard, raise);
  // A member call or an object computes its text when read: its failure is reported like every
  // other one, instead of escaping to whoever asked for the text.
  return d ? Evaluated(raise, [&] { return d->ToString(); }) : String();
}

inline String Standard(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace, const String& text,
                       const IVariableAntiRecursionPtr& givenGuard, bool raise, bool mask, bool defaults,
                       const IExpressionEngineOptionsPtr& options = nullptr) {
  if (!defaults && !nameSpace) AssertionFailed("Need a variable namespace", __FILE__, __LINE__);
  // A text without '%' or '$' holds no reference in either form: it stands as it is.
  if (!MayHoldReference(text)) return text;
  if (!defaults && !options && nameSpace) {
    String out;
    if (TDirectExpansion::TryExpandPlain(*nameSpace, text, out)) return out;
  }
  return ExpandReferences(project, nameSpace, text, givenGuard, raise, mask, defaults, options);
}

String NamespaceHook(bool isDefault, const IVariableNameSpacePtr& nameSpace, const IVariableAntiRecursionPtr& guard,
                     const String& value, bool raise) {
  const ISerializablePtr project = nameSpace ? nameSpace->GetProject() : nullptr;
  return isDefault ? TExpressionExpander::ExpandExpressionDefault(project, nameSpace, value, guard, raise)
                   : TExpressionExpander::ExpandExpression(project, nameSpace, value, guard, raise);
}

}  // namespace

String TExpressionExpander::ExpandExpression(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                             const String& text, const IVariableAntiRecursionPtr& guard, bool raise) {
  return Standard(project, nameSpace, text, guard, raise, false, false);
}

String TExpressionExpander::ExpandExpressionDefault(const ISerializablePtr& project,
                                                    const IVariableNameSpacePtr& nameSpace, const String& text,
                                                    const IVariableAntiRecursionPtr& guard, bool raise) {
  if (text.empty()) return String();
  return Standard(project, nameSpace, text, guard, raise, false, true);
}

String TExpressionExpander::SafeExpandExpression(const ISerializablePtr& project,
                                                 const IVariableNameSpacePtr& nameSpace, const String& text,
                                                 const IVariableAntiRecursionPtr& guard, bool raise) {
  return Standard(project, nameSpace, text, guard, raise, true, false);
}

String TExpressionExpander::ExpandDeclinedPlain(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                                const String& text, bool raise, bool mask) {
  if (!nameSpace) AssertionFailed("Need a variable namespace", __FILE__, __LINE__);
  return ExpandReferences(project, nameSpace, text, nullptr, raise, mask, false, nullptr);
}

IExpressionExpanderOptionsPtr TExpressionExpander::CreateOptions() {
  return std::make_shared<TQuillsightParserOptions>();
}

String TExpressionExpander::ExpandExpressionWithOptions(const IExpressionExpanderOptionsPtr& options,
                                                        const ISerializablePtr& project,
                                                        const IVariableNameSpacePtr& nameSpace, const String& text,
                                                        bool raise) {
  QL_ASSERT(options);
  return Standard(project, nameSpace, text, NewExpansionGuard(), raise, false, false, options);
}

void RegisterExpressionExpander() { TVariableNamespace::SetExpressionExpander(&NamespaceHook); }

}  // namespace ql
