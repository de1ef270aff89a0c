// The string-list wrapper and its iterator, and the text and colour helpers.
#include "packages/subversion/utils/XPStrings.h"

namespace ql::svnpack {

TIStrings::TIStrings(TStringList* strings, bool owned) : FStrings(strings), FOwned(owned) {}

// The list is freed only when owned; otherwise its creator must keep it alive as long as this
// object is used.
TIStrings::~TIStrings() {
  if (FOwned) delete FStrings;
}

// FCurrent is the index of the item last returned, -1 before the first and Count after the last. A
// failed call parks it at Count, so that Previous then gives the last item.
bool TIStrings::Next(String& item) {
  if (FCurrent + 1 >= FStrings->Count()) {
    FCurrent = FStrings->Count();
    return false;
  }
  item = (*FStrings)[++FCurrent];
  return true;
}

// Mirrors Next: failure parks the position at -1, from where Next gives the first item.
bool TIStrings::Previous(String& item) {
  if (FCurrent - 1 < 0) {
    FCurrent = -1;
    return false;
  }
  item = (*FStrings)[--FCurrent];
  return true;
}

IXPStringsPtr CreateXPStrings(bool sorted, bool duplicates) {
  auto* list = new TStringList();
  list->SetSorted(sorted);
  list->SetDuplicates(duplicates ? dupAccept : dupIgnore);
  return std::make_shared<TIStrings>(list, true);
}

IXPStringsPtr CreateXPStrings(TStringList* strings, bool owned) { return std::make_shared<TIStrings>(strings, owned); }

String UnixToDOS(const String& text) {
  String result;
  result.reserve(text.size());
  for (Char c : text) {
    if (c == u'\n') result += u'\r';
    result += c;
  }
  return result;
}

void ResyncString(String& text) {
  const size_t zero = text.find(Char(0));
  if (zero != String::npos) text.resize(zero);
}

namespace {
// f gets one 8-bit channel at a time, and the top byte is carried over unchanged. Integer division
// truncates: Darker takes 200 by 25 percent to 150, Lighter takes 200 by 50 percent to 227.
uint32_t MapChannels(uint32_t colour, int (*f)(int value, int percent), int percent) {
  uint32_t result = colour & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int v = static_cast<int>((colour >> shift) & 0xFF);
    result |= static_cast<uint32_t>(f(v, percent) & 0xFF) << shift;
  }
  return result;
}
}  // namespace

uint32_t Darker(uint32_t colour, int percent) {
  return MapChannels(
      colour, [](int v, int p) { return v - v * p / 100; }, percent);
}

uint32_t Lighter(uint32_t colour, int percent) {
  return MapChannels(
      colour, [](int v, int p) { return v + (255 - v) * p / 100; }, percent);
}

}  // namespace ql::svnpack
