// quilldex: builds the Master List of Download Files from the FMS
// catalogues, showing its progress in three framed panels. The run is a
// fixed sequence of phases; any failure ends it through fatal_error, and a
// terminating signal ends it cleanly (termination.h).
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "quilldex/archiver.h"
#include "quilldex/chain.h"
#include "quilldex/config.h"
#include "quilldex/dir_lock.h"
#include "quilldex/dirfile.h"
#include "quilldex/fatal.h"
#include "quilldex/fatal_error.h"
#include "quilldex/list_replacement.h"
#include "quilldex/master_list.h"
#include "quilldex/records.h"
#include "quilldex/scan.h"
#include "quilldex/termination.h"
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

void show_banner(const qx::panel& banner) {
  qx::the_screen().set_attr(qx::normal_attr(banner));
  qx::the_screen().put_text(kBanner);
}

// Every file the run reads, for the check that the list is none of them.
std::vector<qx::NamedInput> run_inputs(const std::string& config_path, const qx::cfg& config,
                                       const qx::fmstab& chain) {
  std::vector<qx::NamedInput> inputs{{"config", config_path}, {"directory", config.dirfile}};
  for (const qx::fmsentry& f : chain) inputs.emplace_back("FMS", f.path);
  inputs.emplace_back("header", config.headerfile);
  inputs.emplace_back("footer", config.footerfile);
  return inputs;
}

// The phases in order. Every failure arrives here as a FatalError; on its
// way the objects that hold the lock, the new list file and the archiver
// have undone what they must. The status to exit with is returned.
int run(const std::string& config_path) {
  qx::panel banner, status, settings;
  qx::cfg config;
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
    // One run per working directory, from before anything is created.
    qx::DirLock lock;

    qx::dnode_list dirs;
    qx::cnode_list codes;
    qx::read_dirfile(config.dirfile, dirs, status);  // 11
    qx::build_codes(dirs, codes);                    // 12
    // The chain is known before any file is made, so a list path that names
    // an input is refused before anything is written.
    qx::fmstab chain;
    std::int16_t reclen = 0;
    qx::resolve_chain(config.fmsfile, chain, reclen);  // 14
    qx::refuse_list_among_inputs(config.listfile, run_inputs(config_path, config, chain));
    qx::create_tempfiles(codes, status);  // 13
    qx::scan_totals totals = qx::scan_catalogue(chain, codes, status, config.listfile,
                                                config.rangelo, config.rangehi);  // 15
    qx::write_master_list(dirs, codes, config, reclen, totals.files, totals.bytes, chain,
                          status);                                                             // 16
    if (!config.archiver.empty()) qx::archive_list(config.archiver, config.listfile, status);  // 17

    clear_screen();  // 18
    qx::show_cursor(1);
  } catch (const qx::FatalError& e) {
    return qx::fatal_error(e);
  } catch (const std::bad_alloc&) {
    // The phases name the record they could not allocate where they can;
    // anything else that runs out of memory still ends through fatal_error.
    return qx::fatal_error(qx::FatalError{"Unable to allocate", "memory", ENOMEM});
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string config_path;  // 1
  if (!parse_command_line(argc, argv, config_path)) return usage_error();

  qx::Terminal terminal;       // shows the screen when standard output is a terminal
  qx::TerminationGuard guard;  // after the terminal: its handler runs last
  return run(config_path);
}
