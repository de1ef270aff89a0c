// The handler a vtable names for a pure virtual function, defined in each library and program that
// links the core, hidden there. Without it every such vtable slot is a symbol the loader resolves
// at start (20,000 of them in the core alone); with a local definition the linker fills them in
// as plain relative relocations. It does what the C++ runtime's own does.
#include <cstdio>
#include <exception>

extern "C" __attribute__((visibility("hidden"), noreturn)) void __cxa_pure_virtual() {
  std::fputs("pure virtual method called\n", stderr);
  std::terminate();
}
