// The interpreter's shared parts: the late-bound calls and the scope rules that its set-up and
// names (Interpreter.cpp), objects and procedures (Interpreter.Objects.cpp) and expressions and
// statements (Interpreter.Statements.cpp) all use.
#pragma once

#include "platform/activescript/vbscript/Interpreter.h"

namespace ql::vbs::detail {

// An argument left out: the late-bound calls pass it on as such.
inline constexpr HRESULT kParamNotFound = DISP_E_PARAMNOTFOUND;

// The run-time error of a failed late-bound call.
[[noreturn]] void RaiseFromResult(HRESULT hr, const TExcepInfo& info, const String& name);
std::vector<Variant> ToVariants(const std::vector<Value>& args);
Value DispInvoke(IDispatch& d, DISPID id, uint16_t flags, const std::vector<Value>& args, const String& name);
// The script class instance a value holds; null for any other value.
ClassInst* AsClass(const Value& v);
// The frame whose scope new names land in: the procedure, or the global level.
Frame* ScopeFrame(Frame& f);

}  // namespace ql::vbs::detail
