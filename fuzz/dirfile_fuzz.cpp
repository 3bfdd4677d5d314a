// Fuzzes the directory file reader and the code list built from it: the
// directories must not depend on where the reader's buffer refills, every
// field must be free of the quotes that delimit it, and the code list must
// hold each code of the directories once, found at its own position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "fuzz_check.h"
#include "fuzz_codes.h"
#include "quilldex/setup/dirfile.h"
#include "textfile/text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t buffer = 1 + data[0] % 200;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  qx::TextReader small(buffer);
  small.open_memory(bytes);
  qx::DirectoryList dirs = qx::parse_dirfile(small);
  qx::TextReader whole;
  whole.open_memory(bytes);
  qx::DirectoryList again = qx::parse_dirfile(whole);

  // Pieces of the text: no directory comes from anything else.
  qx::TextReader count(4096);
  count.open_memory(bytes);
  std::size_t pieces = 0;
  while (!count.read_piece().empty()) ++pieces;
  CHECK(dirs.size() <= pieces);
  CHECK(dirs.size() == again.size());

  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const qx::Directory& d = dirs[i];
    CHECK(d.name == again[i].name && d.desc == again[i].desc && d.codes == again[i].codes);
    CHECK(!d.name.empty());
    CHECK(d.name.find('"') == std::string::npos && d.desc.find('"') == std::string::npos);
    CHECK(d.desc.find('\n') == std::string::npos);
    CHECK(d.name.size() < qx::TextReader::kPieceMax && d.desc.size() < qx::TextReader::kPieceMax);
    CHECK(d.codes.size() <= qx::kMaxCodes);
    for (const std::string& c : d.codes) {
      CHECK(!c.empty() && c != qx::kEndCode);
      CHECK(c.find_first_of(", \"") == std::string::npos);
    }
  }

  qx::CodeList codes = qx::build_codes(dirs);
  std::unordered_set<std::string> listed;
  for (const qx::Directory& d : dirs) listed.insert(d.codes.begin(), d.codes.end());
  CHECK(codes.size() == listed.size());
  for (std::size_t k = 0; k < codes.size(); ++k) {
    CHECK(listed.count(codes[k].code) == 1);
    int want = codes[k].code == qx::kNoCode ? -1 : static_cast<int>(k);
    CHECK(qx::fuzz::find_code(codes[k].code, codes) == want);
  }
  // Building again from the same directories gives the same list.
  qx::CodeList rebuilt = qx::build_codes(dirs);
  CHECK(rebuilt.size() == codes.size());
  for (std::size_t k = 0; k < codes.size(); ++k) CHECK(rebuilt[k].code == codes[k].code);
  // Any three bytes of the input as a code: found only where listed.
  if (bytes.size() >= 3) {
    std::string_view probe = bytes.substr(bytes.size() - 3);
    int k = qx::fuzz::find_code(probe, codes);
    if (k >= 0)
      CHECK(codes[static_cast<std::size_t>(k)].code == probe && probe != qx::kNoCode);
    else
      CHECK(probe == qx::kNoCode || listed.count(std::string(probe)) == 0);
  }
  return 0;
}
