// The settings panel's one row: what the configuration chose for the sort,
// its direction and the archiver, each at its own column.
#pragma once

#include "quilldex/records.h"
#include "screen/panel.h"

namespace qx {

class Screen;

// The settings line on row 1 of the current window (the settings panel's
// interior): labels in the current colour, values in the panel's hifg.
void show_settings(Screen& s, const Panel& settings, const Config& c);

}  // namespace qx
