// FMS chain resolution: header words, the 50-file limit and the record length.
#include "quilldex/scan/chain.h"

#include <gtest/gtest.h>

#include "quilldex/fatal_error.h"
#include "support/workdir.h"

namespace qx {
namespace {

using test::write_file;

// A line of the given text filled with blanks to 56 characters, CR LF.
std::string line56(std::string text) {
  text.resize(56, ' ');
  return text + "\r\n";
}

const std::string kEntry = line56("GAMES12.ZIP       345  01-15-93 Assorted card games  GAM");

struct ChainTest : ::testing::Test {
  test::InScratchDir wd;
  FmsChain tab;
  std::int16_t reclen = 0;

  void resolve(std::string_view start) {
    ResolvedChain chain = resolve_chain(start);
    tab = chain.files;
    reclen = chain.reclen;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const FmsFile& e : tab) out.push_back(e.path);
    return out;
  }
  std::vector<bool> tops() const {
    std::vector<bool> out;
    for (const FmsFile& e : tab) out.push_back(e.topflag);
    return out;
  }
};

TEST_F(ChainTest, FileWithoutHeaderIsAChainOfOne) {
  write_file(wd.file("A.FMS"), kEntry + kEntry);
  resolve("A.FMS");
  EXPECT_EQ(paths(), std::vector<std::string>{"A.FMS"});
  EXPECT_EQ(tops(), std::vector<bool>{false});
  EXPECT_EQ(reclen, 58);  // 56 characters, CR and LF
}

TEST_F(ChainTest, TopWithoutSuccessor) {
  write_file(wd.file("A.FMS"), line56("\\FMS TOP") + kEntry);
  resolve("A.FMS");
  EXPECT_EQ(paths(), std::vector<std::string>{"A.FMS"});
  EXPECT_EQ(tops(), std::vector<bool>{true});
}

TEST_F(ChainTest, LastChWordNamesTheNextFile) {
  write_file(wd.file("A.FMS"), line56("\\FMS CH(X.FMS) CH(B.FMS)"));
  write_file(wd.file("B.FMS"), kEntry);
  resolve("A.FMS");
  EXPECT_EQ(paths(), (std::vector<std::string>{"A.FMS", "B.FMS"}));
}

TEST_F(ChainTest, OnlyTheMiddleFileIsTop) {
  write_file(wd.file("A.FMS"), line56("\\FMS CH(B.FMS)"));
  write_file(wd.file("B.FMS"), line56("\\FMS TOP CH(C.FMS)"));
  write_file(wd.file("C.FMS"), line56("\\FMS top ch(D.FMS)"));
  resolve("A.FMS");
  EXPECT_EQ(paths(), (std::vector<std::string>{"A.FMS", "B.FMS", "C.FMS"}));
  EXPECT_EQ(tops(), (std::vector<bool>{false, true, false}));
}

TEST_F(ChainTest, LoopFillsTheTable) {
  write_file(wd.file("A.FMS"), line56("\\FMS CH(B.FMS)"));
  write_file(wd.file("B.FMS"), line56("\\FMS TOP CH(A.FMS)"));
  resolve("A.FMS");
  ASSERT_EQ(tab.size(), kMaxChain);
  for (std::size_t i = 0; i < tab.size(); ++i) {
    EXPECT_EQ(tab[i].path, i % 2 ? "B.FMS" : "A.FMS") << i;
    EXPECT_EQ(tab[i].topflag, i % 2 == 1) << i;
  }
}

TEST_F(ChainTest, RecordLengthFromTheFirstFileOnly) {
  write_file(wd.file("A.FMS"), "\\FMS CH(B.FMS)\r\n");
  write_file(wd.file("B.FMS"), kEntry);
  resolve("A.FMS");
  EXPECT_EQ(tab.size(), 2u);
  EXPECT_EQ(reclen, 16);

  // From B.FMS on, its own first line gives the length.
  resolve("B.FMS");
  EXPECT_EQ(reclen, 58);
}

TEST_F(ChainTest, TableIsRefilled) {
  write_file(wd.file("A.FMS"), kEntry);
  write_file(wd.file("B.FMS"), line56("\\FMS CH(A.FMS)"));
  resolve("B.FMS");
  ASSERT_EQ(tab.size(), 2u);
  resolve("A.FMS");
  EXPECT_EQ(paths(), std::vector<std::string>{"A.FMS"});
}

// A chained file that cannot be opened is reported with the file whose
// CH( word names it; the first file is the configuration's, and has none.
TEST_F(ChainTest, UnopenableFilesAreFatal) {
  struct Case {
    std::string header;  // of A.FMS
    std::string start;   // the first file
    std::string path;    // that fails
    std::string reason;
  };
  const Case cases[] = {
      {"\\FMS CH()", "A.FMS", "", "No such file or directory (named by CH( in A.FMS)"},
      {"\\FMS CH(", "A.FMS", "", "No such file or directory (named by CH( in A.FMS)"},
      {"\\FMS CH(MISSING.FMS)", "A.FMS", "MISSING.FMS",
       "No such file or directory (named by CH( in A.FMS)"},
      {"\\FMS CH(A.FMS)", "NONE.FMS", "NONE.FMS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    write_file(wd.file("A.FMS"), line56(c.header));
    try {
      resolve(c.start);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, "Unable to open FMS file");
      EXPECT_EQ(e.argument, c.path);
      EXPECT_EQ(e.err, ENOENT);
      EXPECT_EQ(e.reason, c.reason);
    }
  }
}

// A file saved with a byte-order mark in front: its header is still a
// header, and the record length is that of the line without the mark.
TEST_F(ChainTest, ByteOrderMarkInFrontOfAHeaderIsNoPartOfIt) {
  write_file(wd.file("A.FMS"), "\xEF\xBB\xBF" + line56("\\FMS TOP CH(B.FMS)") + kEntry);
  write_file(wd.file("B.FMS"), "\xEF\xBB\xBF" + line56("\\FMS") + kEntry);
  resolve("A.FMS");
  EXPECT_EQ(paths(), (std::vector<std::string>{"A.FMS", "B.FMS"}));
  EXPECT_EQ(tops(), (std::vector<bool>{true, false}));
  EXPECT_EQ(reclen, 58);
}

}  // namespace
}  // namespace qx
