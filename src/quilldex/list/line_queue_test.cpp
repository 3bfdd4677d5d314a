// The master list's queue of output lines.
#include "quilldex/list/line_queue.h"

#include <gtest/gtest.h>

#include "screen/screen.h"
#include "support/support.h"

namespace qx {
namespace {

TEST(LineQueue, LinesWaitForTheBudgetAndKeepTheirOrder) {
  test::ScratchDir dir;
  Screen screen;
  StatusPanel status(screen, Panel{});
  TextWriter out;
  out.attach(test::create_for_writing(dir.file("L")));
  ASSERT_TRUE(out.is_open());
  {
    LineQueue q(out, status, 10);
    q.add("abc\n", true);
    q.add("de\n", false);
    out.sync();
    EXPECT_EQ(test::read_file(dir.file("L")), "");  // 7 bytes of 10: held
    q.add("fgh\n", false);                          // past the budget: written out
    out.sync();
    EXPECT_EQ(test::read_file(dir.file("L")), "abc\r\nde\r\nfgh\r\n");
    q.add("i\n", false);
    q.flush();
    LineQueue one(out, status, 1);  // a budget of one byte writes every line at once
    one.add("j\n", false);
    out.sync();
    EXPECT_EQ(test::read_file(dir.file("L")), "abc\r\nde\r\nfgh\r\ni\r\nj\r\n");
    // Within a large budget the lines pass on to the writer a staging
    // block at a time.
    LineQueue big(out, status, 1u << 20);
    const std::string line(99, 'x');
    for (std::size_t queued = 0; queued <= kLineStaging; queued += 100) big.add(line + "\n", false);
    out.sync();
    EXPECT_GT(test::read_file(dir.file("L")).size(), 20 + kLineStaging);
  }
  ASSERT_TRUE(out.close());
}

// A flush for want of memory after an entry line blanks the scale row; one
// after a continuation line leaves the panel alone.
TEST(LineQueue, OnlyAFlushAfterAnEntryLineBlanksTheStatusRow) {
  test::ScratchDir dir;
  Screen screen;
  StatusPanel status(screen, Panel{});
  TextWriter out;
  out.attach(test::create_for_writing(dir.file("L")));
  screen.goto_xy(1, 1);
  screen.put_text("scale");
  LineQueue q(out, status, 4);
  q.add("  continuation\n", false);
  EXPECT_EQ(screen.cell(1, 1).ch, 's');
  q.add("ENTRY\n", true);
  EXPECT_EQ(screen.cell(1, 1).ch, ' ');
  ASSERT_TRUE(out.close());
}

}  // namespace
}  // namespace qx
