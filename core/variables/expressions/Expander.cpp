// The expression expander facade and its registration with the variable namespaces.
#include "core/variables/expressions/Expander.h"

#include "core/variables/Namespace.h"
#include "core/variables/expressions/Parser.h"
#include "core/variables/expressions/Scan.h"
#include "core/variables/expressions/Resolver.h"
#include "core/variables/expressions/RootDescriptors.h"

namespace ql {
namespace {

IVariableAntiRecursionPtr NewGuard() { return std::make_shared<TVariableAntiRecursion>(); }

String Standard(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace, const String& text,
                const IVariableAntiRecursionPtr& guard, bool raise, bool mask, bool defaults,
                const IExpressionEngineOptionsPtr& options = nullptr) {
  if (!defaults && !nameSpace) AssertionFailed("Need a variable namespace", __FILE__, __LINE__);
  // A text without '%' or '$' holds no reference in either form: it stands as it is.
  if (!MayHoldReference(text)) return text;
  const IRootDescriptorPtr root = TRootDescriptorFactory::For_Runtime(project);
  auto resolver = std::make_shared<TQuillsightResolver>(nameSpace, root, mask);
  const IVariableAntiRecursionPtr g = guard ? guard : NewGuard();
  TExpressionEngine engine(options, resolver, nameSpace, root, g, mask);
  const IDescriptorPtr d = defaults ? engine.ExpandExpressionDefaults(text, g, raise) : engine.ExpandExpression(text, g, raise);
  return d ? d->ToString() : String();
}

String NamespaceHook(bool isDefault, const IVariableNameSpacePtr& nameSpace, const IVariableAntiRecursionPtr& guard,
                     const String& value, bool raise) {
  const ISerializablePtr project = nameSpace ? nameSpace->GetProject() : nullptr;
  return isDefault ? TExpressionExpander::ExpandExpressionDefault(project, nameSpace, value, guard, raise)
                   : TExpressionExpander::ExpandExpression(project, nameSpace, value, guard, raise);
}

}  // namespace

String TExpressionExpander::ExpandExpression(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                             const String& text, bool raise) {
  return ExpandExpression(project, nameSpace, text, NewGuard(), raise);
}

String TExpressionExpander::ExpandExpression(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                             const String& text, const IVariableAntiRecursionPtr& guard, bool raise) {
  return Standard(project, nameSpace, text, guard, raise, false, false);
}

String TExpressionExpander::ExpandExpressionDefault(const ISerializablePtr& project,
                                                    const IVariableNameSpacePtr& nameSpace, const String& text,
                                                    bool raise) {
  return ExpandExpressionDefault(project, nameSpace, text, NewGuard(), raise);
}

String TExpressionExpander::ExpandExpressionDefault(const ISerializablePtr& project,
                                                    const IVariableNameSpacePtr& nameSpace, const String& text,
                                                    const IVariableAntiRecursionPtr& guard, bool raise) {
  if (text.empty()) return String();
  return Standard(project, nameSpace, text, guard, raise, false, true);
}

String TExpressionExpander::SafeExpandExpression(const ISerializablePtr& project,
                                                 const IVariableNameSpacePtr& nameSpace, const String& text,
                                                 bool raise) {
  return SafeExpandExpression(project, nameSpace, text, NewGuard(), raise);
}

String TExpressionExpander::SafeExpandExpression(const ISerializablePtr& project,
                                                 const IVariableNameSpacePtr& nameSpace, const String& text,
                                                 const IVariableAntiRecursionPtr& guard, bool raise) {
  return Standard(project, nameSpace, text, guard, raise, true, false);
}

IExpressionExpanderOptionsPtr TExpressionExpander::CreateOptions() {
  return std::make_shared<TQuillsightParserOptions>();
}

String TExpressionExpander::ExpandExpressionWithOptions(const IExpressionExpanderOptionsPtr& options,
                                                        const ISerializablePtr& project,
                                                        const IVariableNameSpacePtr& nameSpace, const String& text,
                                                        bool raise) {
  QL_ASSERT(options);
  return Standard(project, nameSpace, text, NewGuard(), raise, false, false, options);
}

void RegisterExpressionExpander() { TVariableNamespace::SetExpressionExpander(&NamespaceHook); }

}  // namespace ql
