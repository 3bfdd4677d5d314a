// Whole runs of clean lines judged straight in the reader's buffer.
//
// Most lines of a catalogue are right, and all have the first line's length,
// so they lie at a fixed stride. A run is taken when every line ends with LF
// (or CR LF) exactly at its stride, passes the column check in place, and no
// other byte of the run is at or below 0x1A, which one vector count over the
// run tells. Anything else stops the run; the piece-by-piece check takes the
// line from there.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "quillvet/quillvet.h"

namespace qx::vet {
namespace {

// Bytes counted at once: 255 blocks of 16, so no byte of the counter wraps.
constexpr std::size_t kCountBytes = 255 * 16;

// The bytes of p[0..n) at or below 0x1A (LF, CR, 0x1A and the control bytes
// below it), 16 at a time; n <= kCountBytes.
std::size_t low_bytes_by_16(const char* p, std::size_t n) {
  std::size_t count = 0, i = 0;
#if defined(__SSE2__)
  const __m128i sub = _mm_set1_epi8(0x1A);
  __m128i tally = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    tally = _mm_sub_epi8(tally, _mm_cmpeq_epi8(_mm_min_epu8(v, sub), v));
  }
  __m128i sums = _mm_sad_epu8(tally, _mm_setzero_si128());
  count = static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
          static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
#endif
  for (; i < n; ++i) count += static_cast<unsigned char>(p[i]) <= 0x1A;
  return count;
}

#if defined(__x86_64__) && defined(__GNUC__)
// 0xFF in the last 32 of 64 bytes: the 32 loaded from offset r mark their
// last r.
constexpr std::array<unsigned char, 64> kLastBytes = [] {
  std::array<unsigned char, 64> a{};
  for (std::size_t i = 32; i < a.size(); ++i) a[i] = 0xFF;
  return a;
}();

// 0xFF in each byte of the 32 at p that is at or below 0x1A.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i low_in(const char* p) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1A)), v);
}

// The same on processors with 256-bit compares, for 32 <= n <= kCountBytes:
// 64 bytes a step, then the last 32 at most, through one load that ends at
// byte n with the bytes already counted masked off.
[[gnu::target("avx2")]] std::size_t low_bytes_by_32(const char* p, std::size_t n) {
  __m256i tally = _mm256_setzero_si256(), other = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    tally = _mm256_sub_epi8(tally, low_in(p + i));
    other = _mm256_sub_epi8(other, low_in(p + i + 32));
  }
  if (i + 32 <= n) {
    tally = _mm256_sub_epi8(tally, low_in(p + i));
    i += 32;
  }
  if (i < n) {
    __m256i last =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLastBytes.data() + (n - i)));
    other = _mm256_sub_epi8(other, _mm256_and_si256(low_in(p + n - 32), last));
  }
  __m256i zero = _mm256_setzero_si256();
  __m256i sums = _mm256_add_epi64(_mm256_sad_epu8(tally, zero), _mm256_sad_epu8(other, zero));
  __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<std::size_t>(_mm_cvtsi128_si64(pair)) +
         static_cast<std::size_t>(_mm_extract_epi64(pair, 1));
}
#endif

std::size_t low_bytes(const char* p, std::size_t n, [[maybe_unused]] bool wide) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (wide) return low_bytes_by_32(p, n);
#endif
  return low_bytes_by_16(p, n);
}

}  // namespace

CleanRun clean_run(std::string_view raw, std::size_t reference, bool wide) {
  CleanRun run;
  // The line end must lie past the examined offsets (so that a CR in place
  // of the LF changes nothing the column check sees) and within one piece.
  if (reference <= fms::kExaminedWidth || reference > TextReader::kPieceMax ||
      raw.size() < reference) {
    return run;
  }
  const char* p = raw.data();
  std::size_t stride, ends;  // raw bytes of a line, and of its line end
  if (p[reference - 1] == '\n') {
    stride = reference;
    ends = 1;
  } else if (p[reference - 1] == '\r') {
    stride = reference + 1;
    ends = 2;
  } else {
    return run;
  }
  std::size_t whole = raw.size() / stride;
  while (run.lines < whole) {
    const char* first = p + run.bytes;
    std::size_t want = std::min(whole - run.lines, kCountBytes / stride);
    std::size_t n = 0;
    if (ends == 2) {
      std::uint16_t crlf, end;  // CR LF as two bytes in memory order
      std::memcpy(&crlf, "\r\n", 2);
      for (const char* q = first + stride - 2; n < want; ++n, q += stride) {
        std::memcpy(&end, q, 2);
        if (end != crlf) break;
      }
    } else {
      for (const char* q = first + stride - 1; n < want && *q == '\n'; ++n, q += stride) {
      }
    }
    n = fms::count_passing(first, stride, n, wide);
    // The line ends counted are all there are; on a miss, half as many
    // lines are tried, down to none.
    while (n > 0 && low_bytes(first, n * stride, wide) != n * ends) n /= 2;
    run.lines += n;
    run.bytes += n * stride;
    if (n < want) break;
  }
  return run;
}

}  // namespace qx::vet
