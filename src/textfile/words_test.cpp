// The word cursor against strtok's rule written out plainly: texts of every
// length around the 16-byte blocks it scans, delimiters at every place, one
// or two delimiters per word, and a field cut from a longer line, whose
// bytes after the cut are never part of a word.
#include "textfile/words.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qx {
namespace {

// strtok: delimiters before a word skipped, the one that ends it consumed.
struct Reference {
  std::string_view s;
  std::size_t pos = 0;
  std::string_view next(char d1, char d2) {
    auto delim = [&](char c) { return c == d1 || c == d2; };
    while (pos < s.size() && delim(s[pos])) ++pos;
    std::size_t b = pos;
    while (pos < s.size() && !delim(s[pos])) ++pos;
    std::string_view w = s.substr(b, pos - b);
    if (pos < s.size()) ++pos;
    return w;
  }
};

TEST(Words, TakesTheWordsStrtokTakes) {
  std::mt19937 rng(5);
  const char alphabet[] = {' ', '.', '-', 'a', '7', 'Z', '\0'};
  const char delims[][2] = {{' ', ' '}, {' ', '.'}, {' ', '-'}, {'-', '-'}, {'.', ' '}};
  for (int round = 0; round < 4000; ++round) {
    std::size_t len = rng() % 72;
    std::string text;
    for (std::size_t i = 0; i < len; ++i) text += alphabet[rng() % sizeof alphabet];
    if (round % 3 == 0 && len > 0) text[rng() % len] = 'x';  // a long word now and then
    if (round % 5 == 0) text = std::string(len, 'q') + " " + text;
    // The whole text, and a field of it that ends before the text does.
    std::size_t end = text.empty() ? 0 : rng() % (text.size() + 1);
    for (bool field : {false, true}) {
      SCOPED_TRACE("text \"" + text + "\"" + (field ? ", field of " + std::to_string(end) : ""));
      Words w = field ? Words(text, end) : Words(text);
      Reference ref{std::string_view(text).substr(0, field ? end : text.size())};
      for (int k = 0; k < 12; ++k) {
        const char* d = delims[rng() % std::size(delims)];
        std::string_view want = ref.next(d[0], d[1]);
        std::string_view got = w.next(d[0], d[1]);
        ASSERT_EQ(got, want) << "word " << k;
        if (!want.empty()) {
          ASSERT_EQ(got.data(), want.data()) << "word " << k;
        }
      }
    }
  }
}

TEST(Words, FieldEndingInsideAWordCutsIt) {
  std::string line = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 123";
  Words w(line, 5);
  EXPECT_EQ(w.next(' ', '.'), "ABCDE");
  EXPECT_EQ(w.next(' ', '.'), "");
  Words v(line, 100);  // an end past the text is the text's end
  EXPECT_EQ(v.next(' '), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(v.next(' '), "123");
  EXPECT_EQ(v.next(' '), "");
}

}  // namespace
}  // namespace qx
