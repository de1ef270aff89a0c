#include "core/startup/CoreActionHelp.h"

#include "core/actions/Base.h"
#include "core/actions/ExecuteBaseAction.h"
#include "core/actions/MultiExecAction.h"
#include "core/startup/ActionReference.h"

namespace ql {

void DeclareCoreActionHelp() {
  DeclarePropertyHelp(TQLAction::StaticClassInfo(), u"ID",
                      u"The object id of the action (a GUID string); a new action is given a new one.");
  DeclarePropertyHelps(
      TQLMultiExecAction::StaticClassInfo(),
      {{u"ImpersonateUserName", u"The name of the user to run the program as (may hold variable references)."},
       {u"ImpersonateUseNetCredOnly", u"Use the user's credentials for network access only."},
       {u"ExpandImpersonationToken", u"Expand variable references inside the password before use."}});
  DeclarePropertyHelps(
      TQLExecuteAbstractAction::StaticClassInfo(),
      {{u"EnvironmentVariables", u"Environment overrides for the program, one name=value pair a line."}});
}

}  // namespace ql
