/*
 * Keeps names in a vector that Push scans in full before appending, and lets CreateStack obtain a
 * stack through the container binding that RegisterAntiRecursionStackTypes makes.
 */
#include "core/engine/AntiRecursionStack.h"

#include "core/appservices/ioc/IoC.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

bool TQLAntiRecursionStack::Push(const String& name) {
  for (const String& held : FStack)
    if (SameText(held, name)) return false;
  FStack.push_back(name);
  return true;
}

String TQLAntiRecursionStack::Pop() {
  if (FStack.empty()) return String();
  // Moves the text out before pop_back destroys the element.
  String top = std::move(FStack.back());
  FStack.pop_back();
  return top;
}

IQLAntiRecursionStackPtr TAntiRecursionStack::CreateStack() { return TCoreIoC::Resolve<IQLAntiRecursionStack>(); }

void RegisterAntiRecursionStackTypes() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<IQLAntiRecursionStack, TQLAntiRecursionStack>(false); });
}

}  // namespace ql
