// Writes a synthetic board for timing quilldex: QUILLDEX.CFG, QUILLDEX.DIR
// and a chain of FMS files, from the generator the tests use. The same
// arguments always give the same bytes.
//
//   gen_board DIR ENTRIES [DIRS=12] [FILES=6] [LINE_LENGTH=78] [SEED=1] [SORT=A]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "support/board.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 8) {
    std::fprintf(stderr,
                 "usage: gen_board DIR ENTRIES [DIRS=12] [FILES=6] [LINE_LENGTH=78] [SEED=1] "
                 "[SORT=A]\n");
    return 2;
  }
  qx::test::BoardPlan plan;
  plan.entries = std::strtoull(argv[2], nullptr, 10);
  plan.dirs = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 12;
  plan.files = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 6;
  plan.line_length = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 78;
  plan.seed = argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 1;
  plan.sorttype = argc > 7 ? argv[7][0] : 'A';
  ::mkdir(argv[1], 0755);
  try {
    qx::test::BoardSummary sum = qx::test::write_board(plan, argv[1]);
    std::printf("%zu entry lines (%zu listed) in %zu files, %llu bytes, record length %d\n",
                sum.entry_lines, sum.listed, sum.fms_files.size(),
                static_cast<unsigned long long>(sum.fms_bytes), sum.reclen);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_board: %s\n", e.what());
    return 1;
  }
  return 0;
}
