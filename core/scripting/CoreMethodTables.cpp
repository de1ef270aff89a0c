// Method tables of core classes that scripts call by name.
#include "core/scripting/CoreMethodTables.h"

#include "core/actions/Base.h"
#include "core/appservices/options/Def.h"
#include "core/builtinactions/BaseIterator.h"
#include "core/builtinactions/RunTargetAction.h"
#include "core/process/CommandLine.Builder.h"
#include "core/reflection/MethodTable.h"
#include "core/variables/filesets/Filters.h"
#include "core/variables/filesets/Objects.h"
#include "core/variables/filesets/Patterns.h"

namespace ql {

// Binds the names that scripts use to C++ member functions, one Declare call per class. Each call
// passes a function that receives a builder for that class and adds a row per method: the script
// name, the member to call and, where given, the names of its parameters. Most rows bind the
// member directly; a lambda stands in where the C++ signature does not fit a script function. A
// method without a row here gets no script name from this function.
void DeclareCoreMethodTables() {
  TRttiMethodTables::Declare<TQLAction>([](TMethodTableBuilder<TQLAction>& m) {
    using T = TQLAction;
    m.Method(u"SendMessageFromScript", &T::SendMessageFromScript, {u"Arguments"});
    // The script function answers the expansion; the action hands it back through a parameter.
    m.Method(u"ExpandExpressionFromScript",
             [](T& action, const std::vector<Variant>& arguments) {
               // Starts out as an empty Variant, which is what the script receives if the action
               // assigns nothing. Binding the member directly would leave the script with an
               // output parameter to supply.
               Variant result;
               action.ExpandExpressionFromScript(arguments, result);
               return result;
             },
             {u"Arguments"});
    m.Method(u"SetLogTitle", &T::SetLogTitle, {u"Value"});
    m.Method(u"SetVariable", &T::SetVariable, {u"VariableName", u"Value"});
    m.Method(u"GetChildAction", &T::GetChildAction, {u"Index"});
    m.Method(u"GetParent", &T::GetParent);
    m.Method(u"SendProgress", &T::SendProgress, {u"StatusText", u"Progress"});
    m.Method(u"Sleep", &T::Sleep, {u"Milliseconds"});
    m.Method(u"Echo", &T::Echo, {u"Text"});
    m.Method(u"SendMetricInt", &T::SendMetricInt, {u"MetricCategory", u"Metric", u"IntValue", u"Singleton"});
    m.Method(u"SendMetricString", &T::SendMetricString, {u"MetricCategory", u"Metric", u"Value", u"Singleton"});
    m.Method(u"EncryptString", &T::EncryptString, {u"Value"});
    m.Method(u"DecryptString", &T::DecryptString, {u"Value"});
  });
  // Restarts a loop: its next run builds the sequence again. Iterator types register it by name.
  TRttiMethodTables::Declare<TQLBaseIterator>(
      [](TMethodTableBuilder<TQLBaseIterator>& m) { m.Method(u"Reset", &TQLBaseIterator::Reset); });
  TRttiMethodTables::Declare<TRunActionListAction>([](TMethodTableBuilder<TRunActionListAction>& m) {
    m.Method(u"SetActionListByName", &TRunActionListAction::SetActionListByName, {u"Name"});
  });
  TRttiMethodTables::Declare<TCommandLine>([](TMethodTableBuilder<TCommandLine>& m) {
    using T = TCommandLine;
    m.Method(u"AddArgument", &T::AddArgument, {u"Name", u"Value", u"Quoted"});
    m.Method(u"AddPasswordArgument", &T::AddPasswordArgument, {u"Name", u"Value", u"Quoted"});
    // Removal has two script names because a row is found by its name alone: RemoveArgument is
    // given the argument, RemoveArgument2 the argument's name. Reading is split in the same way,
    // with GetArgument going by index and GetArgumentByName by name.
    m.Method(u"RemoveArgument", &T::RemoveArgument, {u"Arg"});
    m.Method(u"RemoveArgument2", &T::RemoveArgument2, {u"ArgName"});
    m.Method(u"GetArgument", &T::GetArgument, {u"Index"});
    m.Method(u"GetArgumentByName", &T::GetArgumentByName, {u"Name"});
  });
  TRttiMethodTables::Declare<TQLFileSetObject>(
      [](TMethodTableBuilder<TQLFileSetObject>& m) { m.Method(u"GetFile", &TQLFileSetObject::GetFile, {u"Index"}); });
  // This table and the filter table below have the same shape, so a script handles both lists
  // alike: add, clear, delete by index, find the index of an item, and get an item by index. They
  // differ in the add row, where AddFilter names a FilterType parameter.
  TRttiMethodTables::Declare<TQLFileSetPatternList>([](TMethodTableBuilder<TQLFileSetPatternList>& m) {
    using T = TQLFileSetPatternList;
    m.Method(u"AddPattern", &T::AddPattern);
    m.Method(u"Clear", &T::Clear);
    m.Method(u"Delete", &T::Delete, {u"Index"});
    m.Method(u"IndexOf", &T::IndexOf, {u"Pattern"});
    m.Method(u"GetPattern", &T::GetPattern, {u"Index"});
  });
  TRttiMethodTables::Declare<TQLFileSetFilterList>([](TMethodTableBuilder<TQLFileSetFilterList>& m) {
    using T = TQLFileSetFilterList;
    m.Method(u"AddFilter", &T::AddFilter, {u"FilterType"});
    m.Method(u"Clear", &T::Clear);
    m.Method(u"Delete", &T::Delete, {u"Index"});
    m.Method(u"IndexOf", &T::IndexOf, {u"Filter"});
    m.Method(u"GetFilter", &T::GetFilter, {u"Index"});
  });
  TRttiMethodTables::Declare<TOptionsAPIGlobalWrapper>([](TMethodTableBuilder<TOptionsAPIGlobalWrapper>& m) {
    m.Method(u"GetOptionsObject", &TOptionsAPIGlobalWrapper::GetOptionsObject, {u"Name"});
  });
}

}  // namespace ql
