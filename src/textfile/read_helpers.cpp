// Opening and block copying shared by the DOS text readers.
#include "textfile/read_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textfile/dos_path.h"

namespace qx {

int open_existing_for_reading(std::string_view dos_path, FileKind kind) {
  std::string host = resolve_existing(dos_path);
  if (kind == FileKind::kRegular) return open_regular(host, O_RDONLY);
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

std::string open_failure_reason(std::string_view dos_path, int err, const EnvLookup& env) {
  std::string drive = drive_failure_reason(dos_path, err, env);
  if (!drive.empty()) return drive;
  if (err == EINVAL) return "not a regular file";
  return std::strerror(err);
}

// avail bounds the block copies, which only the SSE2 form makes.
std::size_t copy_plain(char* dst, const char* p, std::size_t limit,
                       [[maybe_unused]] std::size_t avail) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), sub = _mm_set1_epi8(0x1A);
  for (; i < limit && avail - i >= 16; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                               _mm_cmpeq_epi8(v, sub));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask) {
      std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
      return at < limit ? at : limit;
    }
  }
  if (i >= limit) return limit;
#endif
  for (; i < limit; ++i) {
    if (is_text_special(p[i])) return i;
    dst[i] = p[i];
  }
  return limit;
}

PieceStep piece_step(char* piece, std::size_t& n, const char* p, std::size_t limit,
                     std::size_t avail, std::size_t& consumed) {
  std::size_t take = copy_plain(piece + n, p, limit, avail);
  n += take;
  consumed = take;
  if (take == limit) return PieceStep::kMore;  // piece full, or the bytes ran out
  char c = p[take];
  if (c == '\n') {
    piece[n++] = '\n';
    ++consumed;
    return PieceStep::kLine;
  }
  if (c == '\r') {
    // Dropped. A full piece stops before a CR (the caller's loop ends), and
    // the next read drops it. CR LF, the usual line end, is taken at once.
    if (take + 1 < avail && p[take + 1] == '\n') {
      piece[n++] = '\n';
      consumed += 2;
      return PieceStep::kLine;
    }
    ++consumed;
    return PieceStep::kMore;
  }
  return PieceStep::kEnd;  // 0x1A: the position stays on it
}

}  // namespace qx
