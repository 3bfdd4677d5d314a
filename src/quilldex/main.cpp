// quilldex: builds the Master List of Download Files from the FMS
// catalogues, showing its progress in three framed panels. The run is a
// fixed sequence of phases; any failure ends it through fatal_error.
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "quilldex/archive/archiver.h"
#include "quilldex/fatal.h"
#include "quilldex/fatal_error.h"
#include "quilldex/list/master_list.h"
#include "quilldex/records.h"
#include "quilldex/scan/chain.h"
#include "quilldex/scan/scan.h"
#include "quilldex/setup/config.h"
#include "quilldex/setup/dirfile.h"
#include "screen/panel.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace {

// Kept inside the banner's 74 columns: a full row would scroll away.
constexpr char kBanner[] = "  QUILLDEX version 2.60 - builds the Master List of Download Files";

// No argument: QUILLDEX.CFG here; one: that path, kept whole however long.
bool parse_command_line(int argc, char** argv, std::string& config_path) {
  if (argc > 2) return false;
  config_path = argc == 2 ? argv[1] : "QUILLDEX.CFG";
  return true;
}

int usage_error() {
  std::fputs("\nInvalid command line\n\n", stderr);
  std::fputs("Usage: QUILLDEX <config file>\n", stderr);
  return 1;
}

// The whole screen, light grey on black.
void clear_screen() {
  qx::Screen& s = qx::the_screen();
  s.set_attr(7);
  s.set_window(1, 1, qx::kScreenCols, qx::kScreenRows);
  s.clear_window();
}

void show_banner(const qx::Panel& banner) {
  qx::the_screen().set_attr(qx::normal_attr(banner));
  qx::the_screen().put_text(kBanner);
}

}  // namespace

int main(int argc, char** argv) {
  std::string config_path;  // 1
  if (!parse_command_line(argc, argv, config_path)) return usage_error();

  qx::Terminal terminal;  // shows the screen when standard output is a terminal
  qx::Panel banner, status, settings;
  qx::Config config;
  try {
    int colour = qx::setup_panels(banner, status, settings);  // 2
    qx::show_cursor(0);                                       // 3
    clear_screen();                                           // 4
    if (colour == 1) qx::draw_backdrop('.', 7, 1);            // 5
    qx::draw_panel(banner);                                   // 6
    show_banner(banner);                                      // 7
    qx::draw_panel(settings);                                 // 8
    qx::read_config(config_path, config, settings);           // 9
    qx::draw_panel(status);                                   // 10

    qx::DirectoryList dirs;
    qx::CodeList codes;
    qx::read_dirfile(config.dirfile, dirs, status);  // 11
    qx::build_codes(dirs, codes);                    // 12
    qx::create_tempfiles(codes, status);             // 13
    qx::FmsChain chain;
    std::int16_t reclen = 0;
    qx::resolve_chain(config.fmsfile, chain, reclen);  // 14
    qx::ScanTotals totals = qx::scan_catalogue(chain, codes, status, config.listfile,
                                               config.rangelo, config.rangehi);  // 15
    qx::write_master_list(dirs, codes, config, reclen, totals.files, totals.bytes, chain,
                          status);                                                             // 16
    if (!config.archiver.empty()) qx::archive_list(config.archiver, config.listfile, status);  // 17

    clear_screen();  // 18
    qx::show_cursor(1);
  } catch (const qx::FatalError& e) {
    qx::fatal_error(e);
  } catch (const std::bad_alloc&) {
    // The phases name the record they could not allocate where they can;
    // anything else that runs out of memory still ends through fatal_error.
    qx::fatal_error(qx::FatalError{"Unable to allocate", "memory", ENOMEM});
  }
  return 0;
}
