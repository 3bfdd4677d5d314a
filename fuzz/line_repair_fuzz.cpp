// Fuzzes the repairs of --fix over a chain of files (the parts of the input
// between 0x1E bytes): the number of lines stays, a line left for a person
// keeps its bytes, padding adds blanks and nothing else, every other line
// gets the chain's length, and the repairs run again over their own output
// change nothing; and what --check is told of each line beforehand agrees.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fms/line_lengths.h"
#include "fms/line_repair.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

using namespace qx::fms;

bool is_code(std::string_view c) {
  return c == "GAM" || c == "DOC" || c == "***";
}

std::string without_blanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> files = qx::fuzz::split_fields(input);
  if (files.size() > 4) files.resize(4);

  std::vector<FileDraft> drafts;
  LengthTally tally;
  for (std::string_view f : files) {
    drafts.push_back(draft_file(f));
    add_lengths(drafts.back(), tally);
  }
  const std::size_t length = tally.usual();
  std::vector<FileRepair> repairs;
  for (const FileDraft& d : drafts) repairs.push_back(finish_file(d, length, is_code));

  LengthTally again_tally;
  std::vector<FileDraft> again;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileDraft& d = drafts[i];
    const FileRepair& r = repairs[i];
    CHECK(r.changed == (r.bytes != files[i]));
    again.push_back(draft_file(r.bytes));
    const FileDraft& a = again.back();
    add_lengths(a, again_tally);
    CHECK(a.lines.size() == d.lines.size());
    CHECK(a.tail == d.tail);
    CHECK(!a.had_mark);
    std::size_t person = 0;
    for (std::size_t k = 0; k < d.lines.size(); ++k) {
      const bool left = person < r.needs_person.size() &&
                        r.needs_person[person].line == static_cast<std::int64_t>(k + 1);
      // What --check is told of the line agrees with what the fix does.
      const LineOutlook o = line_outlook(d.lines[k].original, d.lines[k].first_line, is_code);
      CHECK(fix_makes_right(o, length) == !left);
      if (left) {
        ++person;
        CHECK(a.lines[k].original == d.lines[k].original);
        continue;
      }
      CHECK(d.lines[k].needs_person.empty());
      CHECK(a.lines[k].end_is_crlf);
      CHECK(without_blanks(a.lines[k].text) == without_blanks(d.lines[k].text));
      CHECK(a.lines[k].text.size() == length);
    }
    CHECK(person == r.needs_person.size());
  }
  // Run again over its own output, the fix has nothing to do.
  CHECK(again_tally.usual() == length);
  for (std::size_t i = 0; i < again.size(); ++i) {
    const FileRepair second = finish_file(again[i], length, is_code);
    CHECK(!second.changed);
    CHECK(second.bytes == repairs[i].bytes);
    CHECK(second.needs_person.size() == repairs[i].needs_person.size());
  }
  return 0;
}
