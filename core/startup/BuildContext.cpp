// Loading the CI server's build context for a run.
#include "core/startup/BuildContext.h"

#include "core/integration/HalyardContextImpl.h"
#include "core/variables/TriggerFiles.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

// The checks run from cheapest to most specific, and each failure returns at once with Error
// filled in and Variables still empty.
TBuildContextLoad LoadBuildContext(const String& fileName) {
  TBuildContextLoad result;
  TFileStatus status;
  // A directory passes Stat but not IsRegular, so it too is reported as not existing.
  if (!CurrentFileSystem().Stat(ToUtf8(fileName), status) || !status.IsRegular()) {
    result.Error = u"The build-context file " + fileName + u" does not exist";
    return result;
  }
  const IHalyardContextPtr context = HalyardContext();
  try {
    if (!context->LoadFromFile(fileName)) {
      result.Error = u"The build-context file " + fileName + u" is not XML with the root element \"context\"";
      return result;
    }
  } catch (const Exception& e) {
    result.Error = u"The build-context file " + fileName + u" cannot be read : " + e.Message();
    return result;
  }
  // A file can load without error and still be refused here; the reason then comes from the
  // context itself.
  if (!context->GetIsRunningUnderHalyard()) {
    result.Error = u"The build-context file " + fileName + u" cannot be used : " + context->GetErrors();
    return result;
  }
  // Set only after every check has passed, so a refused file leaves the previous name and trigger
  // files in place.
  GHalyardContextFile = fileName;
  TriggerFiles()->LoadFromHalyardContext(context);
  if (context->GetAutoLoadVariables()) {
    const auto variables = context->GetVariables();
    // Null entries are skipped, so Variables may end up shorter than GetCount.
    for (int i = 0; i < variables->GetCount(); ++i)
      if (auto variable = variables->GetVariable(i))
        result.Variables.emplace_back(variable->GetName(), variable->GetValue());
  }
  return result;
}

}  // namespace ql
