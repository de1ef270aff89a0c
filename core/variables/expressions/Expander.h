// The one entry point through which the system expands a text: each call builds its own root
// descriptor, resolver, engine and parser over the given project and namespace.
#pragma once

#include "core/variables/expressions/Engine.h"
#include "core/variables/expressions/Scan.h"

namespace ql {

using IExpressionExpanderOptions = IQuillsightParserOptions;
using IExpressionExpanderOptionsPtr = IQuillsightParserOptionsPtr;

// Class operations only; keeps no state, so calls may run concurrently (the namespaces lock
// themselves; a guard must not be shared between threads). `project` may be none.
class TExpressionExpander {
 public:
  TExpressionExpander() = delete;

  // Plain text is answered here, inline: most property texts hold no reference.
  static String ExpandExpression(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                 const String& text, bool raise) {
    if (nameSpace && !MayHoldReference(text)) return text;
    return ExpandExpression(project, nameSpace, text, nullptr, raise);
  }
  static String ExpandExpression(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                 const String& text, const IVariableAntiRecursionPtr& guard, bool raise);
  // Every variable yields its default value; the empty text never touches the namespace.
  static String ExpandExpressionDefault(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                        const String& text, bool raise) {
    if (!MayHoldReference(text)) return text;
    return ExpandExpressionDefault(project, nameSpace, text, nullptr, raise);
  }
  static String ExpandExpressionDefault(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                        const String& text, const IVariableAntiRecursionPtr& guard, bool raise);
  // The expander a namespace reset is handed: defaults or values against the project, while it lives.
  // A text without references comes back as it is (a reset may take such a text without the call).
  struct TProjectExpander {
    std::weak_ptr<ISerializable> Project;
    String operator()(bool isDefault, const IVariableNameSpacePtr& nameSpace, const IVariableAntiRecursionPtr& guard,
                      const String& value, bool raise) const {
      const ISerializablePtr root = Project.lock();
      return isDefault ? ExpandExpressionDefault(root, nameSpace, value, guard, raise)
                       : ExpandExpression(root, nameSpace, value, guard, raise);
    }
  };
  static TVariableExpanderFunc ExpanderFor(std::weak_ptr<ISerializable> project) {
    return TProjectExpander{std::move(project)};
  }
  // Password variables come out masked: the form for texts that are shown or logged.
  static String SafeExpandExpression(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                     const String& text, bool raise) {
    if (nameSpace && !MayHoldReference(text)) return text;
    return SafeExpandExpression(project, nameSpace, text, nullptr, raise);
  }
  static String SafeExpandExpression(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                     const String& text, const IVariableAntiRecursionPtr& guard, bool raise);
  // For a caller that tried the plain way itself (TDirectExpansion::TryExpandPlain) and was
  // declined: the rest of ExpandExpression (or SafeExpandExpression when `mask`), without a second
  // plain attempt. A caller with a namespace can so leave the project unasked for plain texts.
  static String ExpandDeclinedPlain(const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                    const String& text, bool raise, bool mask);
  static IExpressionExpanderOptionsPtr CreateOptions();
  static String ExpandExpressionWithOptions(const IExpressionExpanderOptionsPtr& options,
                                            const ISerializablePtr& project, const IVariableNameSpacePtr& nameSpace,
                                            const String& text, bool raise);
};

// Installs the expander as the namespaces' expand callback (core start-up, tests).
void RegisterExpressionExpander();

}  // namespace ql
