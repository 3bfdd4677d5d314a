// The synthetic board: directories with their codes, and a chain of FMS
// files whose lines are drawn from a seeded generator.
#include "support/board.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace qx::test {
namespace {

// splitmix64: the same seed gives the same sequence on every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    // The state steps by a fixed constant before mixing, so a seed of 0 works too. Unsigned
    // overflow wraps and is intended here.
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0. Each call uses up one step of the shared sequence, so
  // adding, dropping or moving a draw changes what is generated after it.
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }

 private:
  std::uint64_t s_;
};

const char* const kWords[] = {
    "Assorted", "card",  "games",     "for",     "two",     "to",     "four",   "players",
    "utility",  "disk",  "editor",    "BBS",     "door",    "ANSI",   "viewer", "packer",
    "new",      "with",  "docs",      "and",     "source",  "fast",   "small",  "terminal",
    "program",  "fonts", "graphics",  "modem",   "scripts", "update", "patch",  "shareware",
    "chess",    "maze",  "adventure", "library", "C",       "Pascal", "tools",  "demo"};
const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";

// A three-letter code per index, never "***".
std::string code_name(std::size_t i) {
  std::string c(3, 'A');
  // The first letter stays within B to Y, so no generated code can equal the ZZZ that entry() uses
  // as unknown. Index 0 gives BAA and index 27 gives BBB; after 24 * 676 = 16224 codes they
  // repeat.
  c[0] = static_cast<char>('B' + (i / 676) % 24);
  c[1] = static_cast<char>('A' + (i / 26) % 26);
  c[2] = static_cast<char>('A' + i % 26);
  return c;
}

// Writes a whole file through stdio, or throws.
class Out {
 public:
  explicit Out(const std::string& path) : path_(path), f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) throw std::runtime_error("cannot write " + path);
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
  }
  ~Out() {
    // Reached with an open file only when close() was not called, as when put() throws; the result
    // of fclose is dropped because a destructor should not throw.
    if (f_) std::fclose(f_);
  }
  void put(const std::string& s) {
    if (std::fwrite(s.data(), 1, s.size(), f_) != s.size())
      throw std::runtime_error("write " + path_);
    bytes_ += s.size();
  }
  void close() {
    std::FILE* f = f_;
    // Cleared before fclose, so that the destructor does not close the file a second time if this
    // throws. Buffered data may fail to reach the disk only at this point, hence the check.
    f_ = nullptr;
    if (std::fclose(f) != 0) throw std::runtime_error("write " + path_);
  }
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::string path_;
  std::FILE* f_;
  std::uint64_t bytes_ = 0;
};

// Holds one random sequence and one running entry position for the whole board. Use an object for
// a single write(): the directories, codes and position are not reset afterwards.
class Generator {
 public:
  explicit Generator(const BoardPlan& plan) : plan_(plan), rng_(plan.seed), len_(plan.line_length) {
    if (len_ < 60) len_ = 60;
    if (len_ > 159) len_ = 159;
  }

  BoardSummary write(const std::string& dir) {
    BoardSummary sum;
    sum.reclen = static_cast<int>(len_ + 2);
    // Must come before the FMS files, because entry() picks from the codes collected here.
    make_dirs();
    write_dirfile(dir + "/QUILLDEX.DIR");
    write_config(dir + "/QUILLDEX.CFG");
    std::size_t files = plan_.files < 1 ? 1 : plan_.files > 50 ? 50 : plan_.files;
    for (std::size_t k = 0; k < files; ++k) {
      std::string name = "FILES" + std::to_string(k + 1) + ".FMS";
      bool top = k % 2 == 0;
      // The first files take the remainder, one entry each: 10 entries over 4 files give 3, 3, 2
      // and 2.
      std::size_t n = plan_.entries / files + (k < plan_.entries % files ? 1 : 0);
      std::string next = k + 1 < files ? "FILES" + std::to_string(k + 2) + ".FMS" : "";
      sum.fms_bytes += write_fms(dir + "/" + name, top, next, n, k == 0, sum);
      sum.fms_files.push_back(name);
      sum.top.push_back(top);
    }
    return sum;
  }

 private:
  struct Dir {
    std::string name, desc;
    std::vector<std::string> codes;
  };

  std::string pad(std::string s) const {
    // Cuts as well as fills, so a longer string would lose its end.
    s.resize(len_, ' ');
    return s;
  }
  std::string crlf(std::string s) const { return s + "\r\n"; }

  // Words from offset from, ending before offset end.
  void words(std::string& line, std::size_t from, std::size_t end) {
    std::size_t at = from;
    for (;;) {
      std::string w = kWords[rng_.below(sizeof kWords / sizeof kWords[0])];
      // A word that does not fit ends the text without being written, so a start beyond end leaves
      // the line as it was. Replacing equal lengths keeps the line length fixed.
      if (at + w.size() > end) break;
      line.replace(at, w.size(), w);
      at += w.size() + 1;
      if (rng_.below(9) == 0) break;
    }
  }

  std::string name_part(unsigned max) {
    std::string s;
    // One to max characters; the sizeof below less 1 leaves out the terminating null.
    for (unsigned n = 1 + rng_.below(max); n > 0; --n)
      s += kNameChars[rng_.below(sizeof kNameChars - 1)];
    return s;
  }

  void make_dirs() {
    // At least two directories, since the shared code at the end needs dirs_[1].
    std::size_t d_count = plan_.dirs < 2 ? 2 : plan_.dirs;
    std::size_t next_code = 0;
    for (std::size_t d = 0; d < d_count; ++d) {
      Dir dir;
      dir.name = "AREA" + std::to_string(d + 1);
      dir.desc = "Files of area " + std::to_string(d + 1) + " - " + kWords[d % 40] + " and " +
                 kWords[(d * 7 + 3) % 40];
      // Two or three codes for each directory, numbered on across directories so that they differ
      // until code_name() repeats.
      for (unsigned c = 2 + rng_.below(2); c > 0; --c) {
        dir.codes.push_back(code_name(next_code));
        all_codes_.push_back(code_name(next_code));
        ++next_code;
      }
      dirs_.push_back(dir);
    }
    dirs_[1].codes.push_back(dirs_[0].codes[0]);  // one code listed by two directories
  }

  void write_dirfile(const std::string& path) {
    Out out(path);
    for (const Dir& d : dirs_) {
      std::string codes;
      for (const std::string& c : d.codes) codes += (codes.empty() ? "" : ",") + c;
      out.put("\"" + d.name + "\" \"" + codes + "\" \"" + d.desc + "\"\r\n");
    }
    out.close();
  }

  void write_config(const std::string& path) {
    Out out(path);
    out.put("FILES1.FMS\r\nQUILLDEX.DIR\r\n" + plan_.list_name + "\r\nSynthetic Board BBS\r\n");
    out.put(std::string(1, plan_.sorttype) + "\r\n" + std::string(1, plan_.revsort) + "\r\n");
    out.put("\r\n\r\n\r\n0,32767\r\n");
    out.close();
  }

  // mm-dd-yy of a day number: the board's uploads grow older toward the
  // start of the chain, with some scatter.
  std::string date(std::size_t position) {
    // A calendar of twelve years of twelve 28-day months, so each day number is a valid date. With
    // 2000 entries, position 1000 gives 2016, which without scatter is 01-01-94.
    std::size_t span = 12 * 336;
    std::size_t t = plan_.entries ? position * span / plan_.entries : 0;
    t += rng_.below(60);
    if (t >= span) t = span - 1;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u-%02u-%02u", static_cast<unsigned>(1 + (t % 336) / 28),
                  static_cast<unsigned>(1 + t % 28), static_cast<unsigned>((88 + t / 336) % 100));
    return buf;
  }

  // An entry line and whether quilldex takes it.
  std::string entry(std::size_t position, bool first_of_board, bool& listed) {
    std::string line(len_, ' ');
    // One roll decides both kind and code: 0 to 2 give ***, 3 gives ZZZ and 90 to 99 a numbered
    // entry. A numbered entry therefore always has a known code.
    unsigned roll = rng_.below(100);
    bool numbered = roll >= 90;
    std::string name;
    if (first_of_board) {
      name = "MASTER.ZIP";  // the list's own archive: never listed
    } else {
      name = (numbered ? "=" : "") + name_part(8);
      if (rng_.below(6) != 0) name += "." + name_part(3);
    }
    line.replace(0, name.size(), name);
    std::string size = std::to_string(rng_.next() % (10000000u >> (rng_.below(4) * 5)));
    // Right-aligned to end at offset 20. A size has at most 7 digits and a name at most 13
    // characters, so the two cannot meet.
    line.replace(21 - size.size(), size.size(), size);
    line.replace(23, 8, date(position));
    std::size_t desc = 32;
    bool in_range = true;
    if (numbered) {
      int number = static_cast<int>(rng_.below(2000));
      // The extra 1 makes even 0 negative: 0 becomes -1.
      if (rng_.below(10) == 0) number = -number - 1;  // outside the default range
      in_range = number >= 0;
      std::string text = std::to_string(number);
      line.replace(33, text.size(), text);
      // Leaves one blank after the number: 7 stands at offset 33 and the words start at 35.
      desc = 34 + text.size();
    }
    words(line, desc + (rng_.below(8) == 0 ? 40 : 0), len_ - 4);  // now and then a short one
    std::string code;
    bool known = true;
    if (roll < 3) {
      code = "***", known = false;
    } else if (roll < 4) {
      code = "ZZZ", known = false;  // no directory lists it
    } else {
      code = all_codes_[rng_.below(static_cast<unsigned>(all_codes_.size()))];
      if (rng_.below(8) == 0) code = dirs_[0].codes[0];  // the shared code is a busy one
    }
    // The code fills the last three columns. Words end before len_ - 4 + 1, which keeps a blank in
    // front of it.
    line.replace(len_ - 3, 3, code);
    listed = known && in_range && !first_of_board;
    return line;
  }

  // Each form leaves the first column blank, unlike entry and comment lines, which start there.
  std::string continuation() {
    std::string line(len_, ' ');
    unsigned roll = rng_.below(20);
    if (roll < 3) {
      line.replace(2, 8, "Uploaded");
      line.replace(11, 2, "by");
      words(line, 14, len_ - 4);
    } else if (roll == 3) {
      // blanks only: an empty line in the list
    } else {
      words(line, 1 + rng_.below(4), len_ - 4);
    }
    return line;
  }

  std::string comment() {
    std::string line(len_, ' ');
    line[0] = rng_.below(4) == 0 ? '\\' : '*';
    line.replace(2, 4, "----");
    words(line, 7, len_ - 4);
    return line;
  }

  std::uint64_t write_fms(const std::string& path, bool top, const std::string& next, std::size_t n,
                          bool first_file, BoardSummary& sum) {
    Out out(path);
    std::string head = "\\FMS";
    if (!next.empty()) head += " CH(" + next + ")";
    if (top) head += " TOP";
    out.put(crlf(pad(head)));
    if (rng_.below(2) == 0) out.put(crlf(comment()));
    for (std::size_t i = 0; i < n; ++i) {
      if (rng_.below(25) == 0) out.put(crlf(comment()));
      bool listed = false;
      std::string e = entry(position_++, first_file && i == 0, listed);
      // One to four continuation lines, drawn before anything is written, so the draws come in the
      // same order for TOP and non-TOP files; only their place around the entry differs.
      std::vector<std::string> more(1 + rng_.below(4));
      for (std::string& m : more) m = continuation();
      if (!top)
        for (const std::string& m : more) out.put(crlf(m));
      out.put(crlf(e));
      if (top)
        for (const std::string& m : more) out.put(crlf(m));
      ++sum.entry_lines;
      if (listed) ++sum.listed;
    }
    out.close();
    return out.bytes();
  }

  BoardPlan plan_;
  Rng rng_;
  std::size_t len_;
  std::vector<Dir> dirs_;
  std::vector<std::string> all_codes_;
  // Runs on across the files, so that dates advance along the whole chain.
  std::size_t position_ = 0;
};

}  // namespace

BoardSummary write_board(const BoardPlan& plan, const std::string& dir) {
  return Generator(plan).write(dir);
}

}  // namespace qx::test
