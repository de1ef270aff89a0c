// The reference scan. Every property text of every action passes here, most of them without any
// reference, so it uses the widest vector unit the machine has.
#include "core/variables/expressions/Scan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ql {
namespace {

// '$' (0x24) and '%' (0x25) differ in the lowest bit only: one compare finds both.
bool ScanPlain(const Char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if ((p[i] | 1) == u'%') return true;
  return false;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool ScanAvx2(const Char* p, size_t n) {
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i percent = _mm256_set1_epi16(static_cast<short>(u'%'));
  while (n >= 64) {  // four vectors a round, one test
    __m256i hit =
        _mm256_cmpeq_epi16(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), one), percent);
    for (int k = 1; k < 4; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16 * k));
      hit = _mm256_or_si256(hit, _mm256_cmpeq_epi16(_mm256_or_si256(v, one), percent));
    }
    if (!_mm256_testz_si256(hit, hit)) return true;
    p += 64;
    n -= 64;
  }
  // Values and property texts are mostly shorter than a round: one vector at a time.
  while (n >= 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hit = _mm256_cmpeq_epi16(_mm256_or_si256(v, one), percent);
    if (!_mm256_testz_si256(hit, hit)) return true;
    p += 16;
    n -= 16;
  }
  return ScanPlain(p, n);
}

__attribute__((target("avx512bw"))) inline __m512i Marks(const Char* p, __m512i one, __m512i percent) {
  return _mm512_ternarylogic_epi32(_mm512_loadu_si512(p), one, percent, 0x56);
}

__attribute__((target("avx512bw"))) bool ScanAvx512(const Char* p, size_t n) {
  const __m512i one = _mm512_set1_epi16(1);
  const __m512i percent = _mm512_set1_epi16(static_cast<short>(u'%'));
  // (unit | 1) ^ '%' is zero exactly for '$' and '%'. The unsigned minimum over many vectors has
  // a zero lane when any of them has; it is taken as a tree and tested once per 1024 units.
  while (n >= 256) {
    __m512i low = _mm512_set1_epi16(-1);
    const size_t rounds = n >= 1024 ? 4 : n / 256;
    for (size_t r = 0; r < rounds; ++r, p += 256, n -= 256) {
      const __m512i a = _mm512_min_epu16(Marks(p, one, percent), Marks(p + 32, one, percent));
      const __m512i b = _mm512_min_epu16(Marks(p + 64, one, percent), Marks(p + 96, one, percent));
      const __m512i c = _mm512_min_epu16(Marks(p + 128, one, percent), Marks(p + 160, one, percent));
      const __m512i d = _mm512_min_epu16(Marks(p + 192, one, percent), Marks(p + 224, one, percent));
      low = _mm512_min_epu16(low, _mm512_min_epu16(_mm512_min_epu16(a, b), _mm512_min_epu16(c, d)));
    }
    if (_mm512_testn_epi16_mask(low, low)) return true;
  }
  if (n == 0) return false;
  // The rest in masked loads: no read past the text.
  while (n > 0) {
    const size_t take = n < 32 ? n : 32;
    const __mmask32 valid = take == 32 ? ~__mmask32(0) : (__mmask32(1) << take) - 1;
    const __m512i v = _mm512_maskz_loadu_epi16(valid, p);
    if (_mm512_mask_cmpeq_epi16_mask(valid, _mm512_or_si512(v, one), percent)) return true;
    p += take;
    n -= take;
  }
  return false;
}

#endif

// The variant of MayHoldReference taken for this machine, chosen once when the library is loaded.
template <TReferenceScan Scan>
bool ScanView(StringView text) {
  return Scan(text.data(), text.size());
}
using TViewScan = bool (*)(StringView);

}  // namespace

namespace {
bool IsNameStart(Char c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsNameChar(Char c) { return IsNameStart(c) || (c >= u'0' && c <= u'9'); }
}  // namespace

void ForEachDottedReference(StringView text,
                            const std::function<void(size_t at, StringView name, StringView reference)>& found) {
  for (size_t at = text.find(u'%'); at != StringView::npos; at = text.find(u'%', at)) {
    if (at + 1 < text.size() && text[at + 1] == u'%') {
      at += 2;
      continue;
    }
    const size_t close = text.find(u'%', at + 1);
    if (close == StringView::npos) return;
    size_t p = at + 1;
    if (p < close && text[p] == u'!') ++p;
    const size_t nameStart = p;
    if (p < close && IsNameStart(text[p]))
      while (p < close && IsNameChar(text[p])) ++p;
    if (p > nameStart && p + 1 < close && text[p] == u'.' && IsNameStart(text[p + 1]))
      found(at, text.substr(nameStart, p - nameStart), text.substr(at, close - at + 1));
    at = close + 1;
  }
}

std::vector<TReferenceScan> AvailableReferenceScans() {
  std::vector<TReferenceScan> scans{ScanPlain};
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) scans.push_back(ScanAvx2);
  if (__builtin_cpu_supports("avx512bw")) scans.push_back(ScanAvx512);
#endif
  return scans;
}

}  // namespace ql

// Runs while the library is relocated, before any constructor and before sanitizers start.
extern "C" {
__attribute__((no_sanitize("address", "thread", "undefined"))) ql::TViewScan ql_pick_reference_scan() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) return ql::ScanView<ql::ScanAvx512>;
  if (__builtin_cpu_supports("avx2")) return ql::ScanView<ql::ScanAvx2>;
#endif
  return ql::ScanView<ql::ScanPlain>;
}
}

namespace ql {

bool MayHoldReference(StringView text) __attribute__((ifunc("ql_pick_reference_scan")));

}  // namespace ql
