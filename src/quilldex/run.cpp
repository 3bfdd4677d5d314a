// The run: screen set-up, the phases in order, the report of a failure.
#include "quilldex/run.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "quilldex/archive/archiver.h"
#include "quilldex/dir_lock.h"
#include "quilldex/fatal_error.h"
#include "quilldex/outputs.h"
#include "quilldex/processors.h"
#include "quilldex/refused_outputs.h"
#include "quilldex/scan/chain.h"
#include "quilldex/settings_panel.h"
#include "quilldex/setup/config.h"
#include "quilldex/setup/dirfile.h"
#include "quilldex/status_panel.h"
#include "screen/colour.h"
#include "screen/panel.h"
#include "screen/screen.h"

namespace qx {
namespace {

// Kept inside the banner's 74 columns: a full row would scroll away.
constexpr char kBanner[] = "  QUILLDEX version 2.60 - builds the Master List of Download Files";

// The whole screen, light grey on black.
void clear_screen(Screen& s) {
  s.set_attr(kPlainAttr);
  s.set_window(1, 1, kScreenCols, kScreenRows);
  s.clear_window();
}

}  // namespace

void run_phases(const std::string& config_path, Screen& screen, const RunOptions& opts) {
  // The screen: backdrop (colour only), banner, settings panel.
  const Panels panels = setup_panels(screen.video_mode());
  show_cursor(screen, 0);
  clear_screen(screen);
  if (panels.colour) draw_backdrop(screen, '.', kLightGrey, kBlue);
  draw_panel(screen, panels.banner);
  screen.set_attr(normal_attr(panels.banner));
  screen.put_text(kBanner);
  draw_panel(screen, panels.settings);

  // The configuration, failures shown in the settings panel.
  const Config config = read_config(config_path);
  show_settings(screen, panels.settings, config);

  // The run's one budget of worker threads, for every phase that has them.
  const WorkerBudget workers = opts.workers ? *opts.workers : worker_budget(usable_processors());

  // From here on every phase reports in the status panel.
  StatusPanel status(screen, panels.status);
  status.draw();
  // The clock, read once for every output, before anything is made: a
  // SOURCE_DATE_EPOCH that names no time ends the run here.
  ListOptions list = opts.list;
  list.clock = read_run_clock(std::getenv("SOURCE_DATE_EPOCH"));
  // One run per working directory, from before anything is created.
  DirLock lock;
  Catalogue cat;
  cat.dirs = read_dirfile(config.dirfile, status);
  cat.codes = build_codes(cat.dirs);
  // The chain is known before any file is made, so that a list path naming
  // one of the inputs is refused before anything is written.
  ResolvedChain chain = resolve_chain(config.fmsfile);
  cat.chain = std::move(chain.files);
  cat.reclen = chain.reclen;
  const std::vector<RefusedOutput> refused =
      refused_outputs(config_path, config, cat.codes, cat.chain, opts.command);
  if (!refused.empty()) throw FatalError{refused[0].message(), refused[0].argument(), 0};
  create_tempfiles(cat.codes, status);
  ScanOptions scan = opts.scan;
  scan.parse_threads = static_cast<int>(workers.pool);
  cat.totals = scan_catalogue(cat.chain, cat.codes, status, config.listfile, config.rangelo,
                              config.rangehi, scan);
  if (opts.after_scan) opts.after_scan(config, cat);

  // Outputs besides the master list, asked for on the command line: each a
  // sink of the list's one walk, run behind it; their paths were refused
  // above when they name what they may not.
  const std::vector<std::unique_ptr<ListSink>> outputs =
      make_outputs(opts.command.outputs, cat, workers);

  std::vector<ListSink*> others;
  for (const auto& o : outputs) others.push_back(o.get());
  list.read_threads = static_cast<int>(workers.pool);
  write_master_list(cat, config, status, list, others);
  if (!config.archiver.empty()) archive_list(config.archiver, config.listfile, status);

  clear_screen(screen);
  show_cursor(screen, 1);
}

int run(const std::string& config_path, Screen& screen, const RunOptions& opts) {
  try {
    run_phases(config_path, screen, opts);
    return 0;
  } catch (const FatalError& e) {
    fatal_error(screen, e);
  } catch (const std::bad_alloc&) {
    // The phases name the record they could not allocate where they can;
    // anything else that runs out of memory is reported as memory.
    fatal_error(screen, FatalError{"Unable to allocate", "memory", ENOMEM});
  }
  return 1;
}

}  // namespace qx
