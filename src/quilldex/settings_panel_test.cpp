// The settings line: a value for every setting character, and its colours.
#include "quilldex/settings_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"

namespace qx {
namespace {

class SettingsLine : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.reset();
    screen.set_video_mode(3);
    settings = setup_panels(screen.video_mode()).settings;
    draw_panel(screen, settings);
  }

  std::string row_text() const {
    std::string t;
    for (int c = 3; c <= 76; ++c) t += char(screen.cell(c, 21).ch);
    return t;
  }
  // Attribute of the window's column col on row 1.
  std::uint8_t attr_at(int col) const { return screen.cell(col + 2, 21).attr; }

  Screen screen;
  Panel settings;
};

TEST_F(SettingsLine, ValuesByCharacter) {
  struct Case {
    int sorttype, revsort;
    const char* archiver;
    const char *sort, *reverse, *zip;
  } cases[] = {
      {'A', 'N', "", "Alpha", "No", "No"}, {'a', 'y', "PKZIP", "Alpha", "Yes", "Yes"},
      {'D', 'Y', "", "Date", "Yes", "No"}, {'X', 'X', "", "Date", "No", "No"},
      {-1, -1, "", "Date", "No", "No"},    {0xE1, 0xD9, "", "Date", "No", "No"},
  };
  for (const auto& c : cases) {
    SetUp();
    Config conf;
    conf.sorttype = c.sorttype;
    conf.revsort = c.revsort;
    conf.archiver = c.archiver;
    show_settings(screen, settings, conf);
    std::string want(74, ' ');
    auto put = [&](int col, std::string s) { want.replace(col - 1, s.size(), s); };
    put(3, std::string("sort type - ") + c.sort);
    put(30, std::string("reverse sort - ") + c.reverse);
    put(59, std::string("auto ZIP - ") + c.zip);
    EXPECT_EQ(row_text(), want) << c.sorttype << " " << c.revsort;
  }
}

TEST_F(SettingsLine, LabelsInNormalColoursValuesInHighlightForeground) {
  Config conf;
  conf.sorttype = 'a';
  conf.revsort = 'n';
  show_settings(screen, settings, conf);
  EXPECT_EQ(attr_at(3), 0x20);   // "s" of the label: black on green
  EXPECT_EQ(attr_at(15), 0x2F);  // "A" of Alpha: white on green
  EXPECT_EQ(attr_at(19), 0x2F);
  EXPECT_EQ(attr_at(20), 0x20);  // blank after the value
  EXPECT_EQ(attr_at(45), 0x2F);  // "N" of No
  EXPECT_EQ(attr_at(70), 0x2F);  // "N" of auto ZIP's No
  EXPECT_EQ(screen.attr(), 0x20);
}

}  // namespace
}  // namespace qx
