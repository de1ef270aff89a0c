// Format: message texts with the placeholder syntax the system's messages use.
//
//   %[index:][-][width][.precision]type    type: d u x X s f e g n m p c;  %% is a percent sign
// width and precision may be '*' (taken from the arguments). %x prints upper-case hex; %d and %x
// with a precision pad with zeros to that many digits; %s with a precision cuts to that length.
// A placeholder that does not fit its argument raises EConvertError
// "Format '<format>' invalid or incompatible with argument".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>

#include "base/Text.h"

namespace ql {

// One argument of Format; built implicitly from numbers, texts and pointers.
class FormatArg {
 public:
  enum class Kind { Int, UInt, Float, Text, Pointer };

  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char> &&
                                          !std::is_same_v<T, bool>,
                                      int> = 0>
  FormatArg(T v) : kind_(Kind::Int), i_(v) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, char16_t> &&
                                          !std::is_same_v<T, bool>,
                                      int> = 0>
  FormatArg(T v) : kind_(Kind::UInt), u_(v) {}
  FormatArg(bool v) : kind_(Kind::Int), i_(v ? 1 : 0) {}
  FormatArg(double v) : kind_(Kind::Float), f_(v) {}
  FormatArg(float v) : kind_(Kind::Float), f_(v) {}
  FormatArg(long double v) : kind_(Kind::Float), f_(static_cast<double>(v)) {}
  FormatArg(char16_t c) : kind_(Kind::Text), s_(&c1_, 1), c1_(c) {}
  FormatArg(const String& s) : kind_(Kind::Text), s_(s) {}
  FormatArg(StringView s) : kind_(Kind::Text), s_(s) {}
  FormatArg(const Char* s) : kind_(Kind::Text), s_(s ? StringView(s) : StringView()) {}
  FormatArg(const void* p) : kind_(Kind::Pointer), u_(reinterpret_cast<uintptr_t>(p)) {}
  FormatArg(const FormatArg& other);

  Kind kind() const { return kind_; }
  int64_t AsInt() const { return i_; }
  uint64_t AsUInt() const { return u_; }
  double AsFloat() const { return f_; }
  StringView AsText() const { return s_; }

 private:
  Kind kind_;
  union {
    int64_t i_;
    uint64_t u_;
    double f_;
  };
  StringView s_;
  Char c1_ = 0;
};

String FormatList(StringView format, std::span<const FormatArg> args);

inline String Format(StringView format) { return FormatList(format, {}); }

template <class... A>
String Format(StringView format, const A&... args) {
  const FormatArg list[] = {FormatArg(args)...};
  return FormatList(format, std::span<const FormatArg>(list, sizeof...(A)));
}

}  // namespace ql
