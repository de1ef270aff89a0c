// For tests and the fuzz target: one expansion through the facade (direct way first) and the
// same expansion through the syntax-tree engine alone, as outcomes that can be compared.
#pragma once

#include "base/Exception.h"
#include "core/variables/AntiRecursion.h"
#include "core/variables/expressions/Engine.h"
#include "core/variables/expressions/Expander.h"
#include "core/variables/expressions/Resolver.h"
#include "core/variables/expressions/RootDescriptors.h"

namespace ql::exptest {

struct TOutcome {
  String text;
  String error;
  bool failed = false;
  bool operator==(const TOutcome&) const = default;
};

template <class F>
TOutcome Capture(F&& f) {
  TOutcome o;
  try {
    o.text = f();
  } catch (const Exception& e) {
    o.failed = true;
    o.error = e.Message();
  }
  return o;
}

// Which form: plain, masked (Safe...), defaults, or with options (which may be none).
enum class TForm { Plain, Masked, Defaults, WithOptions };

inline TOutcome ThroughFacade(TForm form, const IQuillsightParserOptionsPtr& options, const ISerializablePtr& project,
                              const IVariableNameSpacePtr& ns, const String& text, bool raise) {
  return Capture([&] {
    switch (form) {
      case TForm::Masked: return TExpressionExpander::SafeExpandExpression(project, ns, text, raise);
      case TForm::Defaults: return TExpressionExpander::ExpandExpressionDefault(project, ns, text, raise);
      case TForm::WithOptions:
        if (options) return TExpressionExpander::ExpandExpressionWithOptions(options, project, ns, text, raise);
        [[fallthrough]];
      case TForm::Plain: break;
    }
    return TExpressionExpander::ExpandExpression(project, ns, text, raise);
  });
}

// The engine as the facade drives it, without the direct way: a result whose text fails to
// compute is an expansion error.
inline TOutcome ThroughEngineAlone(TForm form, const IQuillsightParserOptionsPtr& options,
                                   const ISerializablePtr& project, const IVariableNameSpacePtr& ns, const String& text,
                                   bool raise) {
  return Capture([&] {
    const bool mask = form == TForm::Masked, defaults = form == TForm::Defaults;
    if (defaults && text.empty()) return String();
    auto root = TRootDescriptorFactory::For_Runtime(project);
    auto guard = std::make_shared<TVariableAntiRecursion>();
    TExpressionEngine engine(form == TForm::WithOptions ? options : nullptr,
                             std::make_shared<TQuillsightResolver>(ns, root, mask), ns, root, guard, mask);
    const IDescriptorPtr d =
        defaults ? engine.ExpandExpressionDefaults(text, guard, raise) : engine.ExpandExpression(text, guard, raise);
    if (!d) return String();
    try {
      return d->ToString();
    } catch (const Exception& e) {
      if (raise) throw EInvalidExpressionException(e.Message());
      return String();
    }
  });
}

}  // namespace ql::exptest
