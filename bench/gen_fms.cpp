// Writes a large, clean FMS file for timing the checker: a header line, then
// entry lines (some numbered) with continuation lines, an upload line now and
// then, and comment lines, all of one length and ending in CR LF. The same
// arguments always give the same bytes.
//
//   gen_fms OUTPUT [MEGABYTES=200] [LINE_LENGTH=78]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Every random choice comes from this one sequence, so adding, dropping or moving a draw changes
// all the output after it. The state must never be zero, because the shifts and xors would then
// yield zero forever.
std::uint64_t state = 0x2545F4914F6CDD1DULL;

std::uint32_t next() {  // xorshift64*
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return static_cast<std::uint32_t>((state * 0x2545F4914F6CDD1DULL) >> 32);
}
unsigned below(unsigned n) {
  return next() % n;
}

const char* const kWords[] = {
    "Assorted", "card",   "games",     "for",  "two",  "to",   "four",     "players", "utility",
    "disk",     "editor", "shareware", "BBS",  "door", "ANSI", "graphics", "text",    "viewer",
    "packer",   "new",    "version",   "with", "docs", "and",  "source"};
const char* const kCodes[] = {"GAM", "UTL", "DOC", "COM", "GFX", "***"};
const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";

// Gives 1 to max characters; the length is drawn once, before the characters, and the -1 keeps the
// terminating NUL out of the choice.
std::string name_part(unsigned max) {
  std::string s;
  for (unsigned n = 1 + below(max); n > 0; --n) s += kNameChars[below(sizeof kNameChars - 1)];
  return s;
}

// Fills line from offset `from` up to `end` with words and blanks.
void words(std::string& line, std::size_t from, std::size_t end) {
  std::size_t at = from;
  for (;;) {
    // Stops at the first word that would not fit with a blank after it, or by a one in five chance
    // after each word placed. A from beyond end writes nothing.
    std::string w = kWords[below(sizeof kWords / sizeof kWords[0])];
    if (at + w.size() + 1 > end) break;
    line.replace(at, w.size(), w);
    at += w.size() + 1;
    if (below(5) == 0) break;
  }
}

// Overwrites fixed columns of a blank line, each replacement as long as what it replaces, so the
// length stays len. The longest name, "=" plus 8, a dot and 3, fills offsets 0 to 12.
std::string entry(std::size_t len) {
  std::string line(len, ' ');
  std::string name = below(8) == 0 ? "=" : "";
  name += name_part(8);
  if (below(6) != 0) name += "." + name_part(3);
  line.replace(0, name.size(), name);
  // The shift of 0, 6, 12 or 18 bits varies the digit count; the smallest bound is 38, so below
  // never divides by zero. Right-aligned, the last digit falls at offset 20.
  std::string size = std::to_string(below(10000000u >> (below(4) * 6)));
  line.replace(21 - size.size(), size.size(), size);
  char date[9];
  // Days stop at 28 so that the date exists in any month.
  std::snprintf(date, sizeof date, "%02u-%02u-%02u", 1 + below(12), 1 + below(28), below(100));
  line.replace(23, 8, date);
  std::size_t desc = 32;
  if (name[0] == '=') {
    std::string number = std::to_string(below(500));
    line.replace(33, number.size(), number);
    // Leaves one blank after the number: 321 fills offsets 33 to 35 and the words start at 37.
    desc = 34 + number.size();
  }
  words(line, desc, len - 4);
  line.replace(len - 3, 3, kCodes[below(sizeof kCodes / sizeof kCodes[0])]);
  return line;
}

std::string continuation(std::size_t len) {
  std::string line(len, ' ');
  if (below(10) == 0) {
    line.replace(2, 8, "Uploaded");
    words(line, 11, len - 4);
  } else {
    words(line, 2 + below(4), len - 4);
  }
  return line;
}

std::string comment(std::size_t len) {
  std::string line(len, ' ');
  line[0] = '*';
  words(line, 2, len - 4);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: gen_fms OUTPUT [MEGABYTES=200] [LINE_LENGTH=78]\n");
    return 2;
  }
  std::uint64_t bytes = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200) << 20;
  std::size_t len = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 78;
  // At 40 a three-digit number ends at offset 35, just clear of the code at 37. At 159 the line
  // and its LF make 160 characters, the most a reader's piece holds.
  if (len < 40 || len > 159) {
    std::fprintf(stderr, "gen_fms: line length must be 40 to 159\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::uint64_t written = 0;
  auto put = [&](std::string line) {
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
    written += line.size();
  };
  std::string head(len, ' ');
  head.replace(0, 30, "\\FMS CH(C:\\BBS\\FILES2.FMS) TOP");
  put(head);
  while (written < bytes) {
    unsigned roll = below(20);
    if (roll == 0) {
      put(comment(len));
      continue;
    }
    put(entry(len));
    // Size is tested only between groups, so the file can pass the target by up to four lines.
    for (unsigned n = below(4); n > 0; --n) put(continuation(len));
  }
  if (std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
