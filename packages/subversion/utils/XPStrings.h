// A string list behind an interface, with a two-way iterator over its items; and the small text
// and colour helpers the pages use.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/Classes.h"

namespace ql::svnpack {

class IXPForwardIterator {
 public:
  virtual ~IXPForwardIterator() = default;
  virtual void Start() = 0;  // before the first item
  virtual bool Next(String& item) = 0;
};

class IXPReverseIterator {
 public:
  virtual ~IXPReverseIterator() = default;
  virtual void Finish() = 0;  // after the last item
  virtual bool Previous(String& item) = 0;
};

class IXPDualIterator : public IXPForwardIterator, public IXPReverseIterator {};

class IXPStrings {
 public:
  virtual ~IXPStrings() = default;
  virtual IXPDualIterator& GetIterator() = 0;
  virtual TStringList& GetStrings() = 0;
};
using IXPStringsPtr = std::shared_ptr<IXPStrings>;

// Thread-safety: none.
class TIStrings final : public IXPStrings, public IXPDualIterator {
 public:
  TIStrings(TStringList* strings, bool owned);
  ~TIStrings() override;
  IXPDualIterator& GetIterator() override { return *this; }
  TStringList& GetStrings() override { return *FStrings; }
  void Start() override { FCurrent = -1; }
  void Finish() override { FCurrent = FStrings->Count(); }
  bool Next(String& item) override;
  bool Previous(String& item) override;

 private:
  TStringList* FStrings;
  bool FOwned;
  int FCurrent = -1;
};

IXPStringsPtr CreateXPStrings(bool sorted, bool duplicates);
IXPStringsPtr CreateXPStrings(TStringList* strings, bool owned);

// A carriage return before every line feed.
String UnixToDOS(const String& text);
// The text up to its first zero character.
void ResyncString(String& text);

// Colours as 0x00BBGGRR. Darker lowers each of red, green and blue by percent of its value,
// Lighter raises each by percent of its distance to 255.
uint32_t Darker(uint32_t colour, int percent);
uint32_t Lighter(uint32_t colour, int percent);
inline uint32_t SlightlyDark(uint32_t c) { return Darker(c, 25); }
inline uint32_t Dark(uint32_t c) { return Darker(c, 50); }
inline uint32_t VeryDark(uint32_t c) { return Darker(c, 75); }
inline uint32_t SlightlyLight(uint32_t c) { return Lighter(c, 25); }
inline uint32_t Light(uint32_t c) { return Lighter(c, 50); }
inline uint32_t VeryLight(uint32_t c) { return Lighter(c, 75); }

}  // namespace ql::svnpack
