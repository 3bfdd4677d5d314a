// The usual line of a DOS text file taken in one pass, for the text reader
// (text_reader.h): with at least 161 bytes at hand, the
// first LF, CR or 0x1A among the first 160 ends a line with LF or CR LF.
// Lines of any other kind go the general way (read_helpers.h), which is
// also the only way on processors without the vector compares used here.
#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qx {

// p holds at least 161 readable bytes. When they begin with a line of at
// most 159 characters ending in LF or CR LF, copies its characters and an
// LF to piece (room for 176 bytes), sets length to the piece's length and
// returns the raw bytes the line takes; otherwise returns 0.
inline std::size_t take_whole_line(const char* p, char* piece, std::size_t& length) {
#if defined(__SSE2__)
  const __m128i sub = _mm_set1_epi8(0x1A);
  for (std::size_t i = 0; i < 160; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(piece + i), v);
    // Bytes up to 0x1A first (one compare), then exactly LF, CR or 0x1A.
    if (!_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, sub), v))) continue;
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                            _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                               _mm_cmpeq_epi8(v, sub));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (!mask) continue;  // a tab or another control byte
    std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
    std::size_t end;  // raw bytes of the line end
    if (p[at] == '\n') {
      end = 1;
    } else if (p[at] == '\r' && p[at + 1] == '\n') {
      end = 2;
    } else {
      return 0;
    }
    piece[at] = '\n';
    length = at + 1;
    return at + end;
  }
#else
  (void)p;
  (void)piece;
  (void)length;
#endif
  return 0;
}

}  // namespace qx
