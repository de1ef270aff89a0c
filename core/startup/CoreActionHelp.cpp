/*
 * Attaches help texts to properties of the core's action classes, each text keyed by a class's
 * StaticClassInfo and the property's name. The names are plain strings that the compiler does not
 * compare with the classes, so renaming a property means changing its entry here as well. Nothing
 * is declared until DeclareCoreActionHelp is called.
 */
#include "core/startup/CoreActionHelp.h"

#include "core/actions/Base.h"
#include "core/actions/ExecuteBaseAction.h"
#include "core/actions/MultiExecAction.h"
#include "core/actions/RunProg.h"
#include "core/builtinactions/IfThenAction.h"
#include "core/builtinactions/ParallelGroupAction.h"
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
  // RegisterProgramActions in CoreActions.cpp declares the format of this same property, also as
  // one name=value pair a line; keep the two texts in agreement.
  DeclarePropertyHelps(
      TQLExecuteAbstractAction::StaticClassInfo(),
      {{u"EnvironmentVariables", u"Environment overrides for the program, one name=value pair a line."}});
  DeclarePropertyHelps(
      TCustomRunProgramAction::StaticClassInfo(),
      {{u"InputFile", u"File fed to the program's standard input"},
       {u"OutputCodePage",
        u"Code page of the program's output: 1 the OEM default, 0 ANSI, 65001 UTF-8, any other value that code page"},
       {u"RedirectStdErr", u"Capture standard error together with standard output"},
       {u"ReturnCodeToCheck", u"Value compared with the exit code"},
       {u"ReturnCodeComparator", u"The comparison of the exit code with the value"}});
  // Operator, Value1 and Value2 are described for the first term alone, whereas TermJoiner and
  // ShortCircuitEvaluation concern how several terms work together.
  DeclarePropertyHelps(TQLIfThenAction::StaticClassInfo(),
                       {{u"LHSValues", u"The left list itself"},
                        {u"RHSValues", u"The right list itself"},
                        {u"Operator", u"Operator of the first term"},
                        {u"Value1", u"Left text of the first term"},
                        {u"Value2", u"Right text of the first term"},
                        {u"TermJoiner", u"How the terms combine"},
                        {u"ShortCircuitEvaluation", u"Stop at the first term that decides the result"},
                        {u"ResultInLogTitle", u"Append the result to the action's log title"}});
  // The two delay entries describe one setting in two units: 3000 in ThreadStartDelayMs reads as 3
  // in ThreadStartDelay. By the MaxThreads text a limit of 1 still means 2, so running children
  // singly is described under DisableAsync instead.
  DeclarePropertyHelps(
      TQLParallelGroupAction::StaticClassInfo(),
      {{u"DisableAsync", u"Run the children one after the other"},
       {u"ThreadStartDelay", u"The start delay in whole seconds (`ThreadStartDelayMs` divided by 1000)"},
       {u"ThreadStartDelayMs", u"Pause in milliseconds after each thread start of the first batch"},
       {u"LimitThreads", u"Run at most `MaxThreads` children at a time"},
       {u"MaxThreads", u"The limit; a value below 2 is taken as 2"}});
}

}  // namespace ql
