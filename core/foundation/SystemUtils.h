// GUID text, floating-point masking, raw interface references, colours, processor affinity,
// computer name and IP address.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"

namespace ql {

// Class operations only. Thread-safe.
class TSystemUtils {
 public:
  TSystemUtils() = delete;

  // "{8-4-4-4-12}" in upper-case hexadecimal, from a random (version 4) GUID.
  static String NewGUIDString();
  // Masks every floating-point exception (x87 control word 0x133F, and the SSE unit likewise).
  static void TurnOffFloatingPointExceptions();

  // Keeps one extra reference of the interface alive and returns its raw pointer, for code that
  // holds interfaces as plain pointers. ReleaseIUnknown drops one such reference.
  template <class T>
  static T* ReferenceIUnknown(const std::shared_ptr<T>& intf) {
    AddRawReference(std::static_pointer_cast<const void>(std::shared_ptr<const T>(intf)));
    return intf.get();
  }
  static void ReleaseIUnknown(const void* intf);
  // The shared reference behind a raw pointer handed out by ReferenceIUnknown; null when none.
  template <class T>
  static std::shared_ptr<T> RawIUnknown(T* intf) {
    std::shared_ptr<const void> held = FindRawReference(intf);
    return held ? std::shared_ptr<T>(held, intf) : nullptr;
  }

  // A colour value (0x00BBGGRR, or a system colour 0x80000000 | index) as RGB; the no-colour
  // value 0x1FFFFFFF gives 0xFFFFFFFF and the default colour 0x20000000 gives 0xFF000000.
  static uint32_t GetRGBColor(int32_t color);

  // Points the reference at the invalid address 1, then frees what it held.
  template <class T>
  static void FreeAndInvalidate(T*& obj) {
    T* held = obj;
    obj = reinterpret_cast<T*>(static_cast<uintptr_t>(1));
    delete held;
  }

  // The processors this process may run on (bit n = CPU n, the first 64); 0 when unreadable.
  static uint64_t GetSystemProcessorAffinity();
  // The host name up to its first dot, at most 15 characters.
  static String GetComputerName();
  // The first IPv4 address of the host name, dotted; "Unable to detect." on any failure.
  static String GetIPAddress();

 private:
  static void AddRawReference(std::shared_ptr<const void> held);
  static std::shared_ptr<const void> FindRawReference(const void* intf);
};

}  // namespace ql
