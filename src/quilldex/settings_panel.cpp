// The settings line.
#include "quilldex/settings_panel.h"

#include "screen/screen.h"
#include "textfile/ascii.h"

namespace qx {

// Writes three label and value pairs at fixed columns of row 1; a sort type other than A or a
// shows as Date, a reverse setting other than Y or y as No.
void show_settings(Screen& s, const Panel& settings, const Config& c) {
  struct Item {
    int col;
    const char* label;
    const char* value;
  } items[] = {
      {3, "sort type - ", upper_ascii(c.sorttype) == 'A' ? "Alpha" : "Date"},
      {30, "reverse sort - ", upper_ascii(c.revsort) == 'Y' ? "Yes" : "No"},
      {59, "auto ZIP - ", c.archiver.empty() ? "No" : "Yes"},
  };
  for (const Item& item : items) {
    s.goto_xy(item.col, 1);
    s.put_text(item.label);
    s.set_foreground(settings.hifg);
    s.put_text(item.value);
    // Set back so that the next label is not drawn in the value's colour.
    s.set_foreground(settings.fg);
  }
}

}  // namespace qx
