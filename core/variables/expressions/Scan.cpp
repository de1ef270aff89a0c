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
    __m256i hit = _mm256_cmpeq_epi16(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), one), percent);
    for (int k = 1; k < 4; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16 * k));
      hit = _mm256_or_si256(hit, _mm256_cmpeq_epi16(_mm256_or_si256(v, one), percent));
    }
    if (!_mm256_testz_si256(hit, hit)) return true;
    p += 64;
    n -= 64;
  }
  return ScanPlain(p, n);
}

__attribute__((target("avx512bw"))) bool ScanAvx512(const Char* p, size_t n) {
  const __m512i one = _mm512_set1_epi16(1);
  const __m512i percent = _mm512_set1_epi16(static_cast<short>(u'%'));
  // (unit | 1) ^ '%' is zero exactly for '$' and '%'; the unsigned minimum of eight vectors has
  // a zero lane when any of them has.
  while (n >= 256) {
    __m512i low = _mm512_ternarylogic_epi32(_mm512_loadu_si512(p), one, percent, 0x56);
    for (int k = 1; k < 8; ++k)
      low = _mm512_min_epu16(low, _mm512_ternarylogic_epi32(_mm512_loadu_si512(p + 32 * k), one, percent, 0x56));
    if (_mm512_testn_epi16_mask(low, low)) return true;
    p += 256;
    n -= 256;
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

using TScan = TReferenceScan;

TScan PickScan() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) return ScanAvx512;
  if (__builtin_cpu_supports("avx2")) return ScanAvx2;
#endif
  return ScanPlain;
}

}  // namespace

std::vector<TReferenceScan> AvailableReferenceScans() {
  std::vector<TReferenceScan> scans{ScanPlain};
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) scans.push_back(ScanAvx2);
  if (__builtin_cpu_supports("avx512bw")) scans.push_back(ScanAvx512);
#endif
  return scans;
}

bool MayHoldReference(StringView text) {
  static const TScan scan = PickScan();  // on first use: static initialisers may expand too
  return scan(text.data(), text.size());
}

}  // namespace ql
