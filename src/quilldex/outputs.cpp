// The table of outputs and what reads it.
#include "quilldex/outputs.h"

#include "quilldex/list/outputs_behind.h"
#include "quilldex/newfiles/new_files.h"
#include "quilldex/site/atom_feed.h"
#include "quilldex/site/site_sink.h"
#include "quilldex/web/html_page.h"
#include "quilldex/web/json_catalogue.h"

namespace qx {
namespace {

// The makers share one signature so that a table row can point to any of them; a parameter left
// unnamed is one that the sink has no use for.
std::unique_ptr<ListSink> make_html(const OutputRequest& asked, const Catalogue& cat,
                                    const WorkerBudget&) {
  return std::make_unique<HtmlSink>(asked.path, cat.dirs);
}

std::unique_ptr<ListSink> make_json(const OutputRequest& asked, const Catalogue& cat,
                                    const WorkerBudget&) {
  return std::make_unique<JsonSink>(asked.path, cat.dirs);
}

std::unique_ptr<ListSink> make_new_files(const OutputRequest& asked, const Catalogue& cat,
                                         const WorkerBudget&) {
  return std::make_unique<NewFilesSink>(asked.path, asked.days, cat.dirs);
}

std::unique_ptr<ListSink> make_site(const OutputRequest& asked, const Catalogue& cat,
                                    const WorkerBudget& workers) {
  return std::make_unique<SiteSink>(asked.path, cat.dirs, workers.pool);
}

std::unique_ptr<ListSink> make_atom(const OutputRequest& asked, const Catalogue& cat,
                                    const WorkerBudget&) {
  return std::make_unique<AtomSink>(asked.path, asked.days, asked.url, cat.dirs);
}

// A request points at its row here and make_outputs compares those addresses, so a copy of a row
// would match nothing. The order of the rows is the order in which sinks are built.
constexpr OutputKind kOutputs[] = {
    {"--html", OutputArgs::kPath, "HTML",
     "also write the list as one HTML page (UTF-8, self-contained)", true, make_html},
    {"--json", OutputArgs::kPath, "JSON", "also write the list as a JSON catalogue (UTF-8)", true,
     make_json},
    {"--new-files", OutputArgs::kDaysPath, "new files list",
     "also write to PATH the list of the entries dated\n"
     "within the last DAYS days (1 to 3650), later dates included",
     true, make_new_files},
    {"--site", OutputArgs::kDir, "site", "also write a web site into DIR, a page per 2000 entries",
     true, make_site},
    {"--atom", OutputArgs::kPath, "Atom feed",
     "also an Atom feed of the new files; --site-url URL: its links", true, make_atom},
};

constexpr std::size_t kHelpColumn = 16;  // blanks before an option's text

}  // namespace

std::span<const OutputKind> output_kinds() {
  return kOutputs;
}

std::string option_synopsis(const OutputKind& kind) {
  std::string s(kind.option);
  switch (kind.args) {
    case OutputArgs::kPath:
      s += " PATH";
      break;
    case OutputArgs::kDaysPath:
      s += " DAYS PATH";
      break;
    case OutputArgs::kDir:
      s += " DIR";
      break;
  }
  return s;
}

void append_option_help(std::string& out, std::string_view synopsis, std::string_view help) {
  out += "  ";
  out += synopsis;
  const std::size_t used = 2 + synopsis.size();
  // At least two blanks part synopsis and text. "--html PATH" uses 13 columns and gets 3 blanks,
  // up to column 16; "--new-files DAYS PATH" uses 23 and gets just 2.
  out.append(used + 2 <= kHelpColumn ? kHelpColumn - used : 2, ' ');
  // The LF is written inside the loop, so an empty help text leaves the synopsis line without its
  // end.
  for (bool first = true; !help.empty(); first = false) {
    if (!first) out.append(kHelpColumn, ' ');
    const std::size_t lf = help.find('\n');
    out += help.substr(0, lf);
    out += '\n';
    // After the last line the view must become empty by hand: npos + 1 wraps to 0, and substr
    // would give the same text again without end.
    help = lf == std::string_view::npos ? std::string_view() : help.substr(lf + 1);
  }
}

std::vector<NamedInput> output_paths(std::span<const OutputRequest> asked) {
  std::vector<NamedInput> paths;
  // Reads through kind, which is null in a default request, so each request must have its row set
  // by now.
  for (const OutputRequest& r : asked) paths.emplace_back(std::string(r.kind->name), r.path);
  return paths;
}

std::vector<std::unique_ptr<ListSink>> make_outputs(std::span<const OutputRequest> asked,
                                                    const Catalogue& cat,
                                                    const WorkerBudget& workers) {
  std::vector<std::unique_ptr<ListSink>> behind, sinks;
  // Going through the table outside and the requests inside gives the table's order, whatever the
  // order on the command line. If a maker throws, the sinks already built are destroyed as the
  // vectors unwind.
  for (const OutputKind& kind : output_kinds())
    for (const OutputRequest& r : asked)
      if (r.kind == &kind) (kind.behind ? behind : sinks).push_back(kind.make(r, cat, workers));
  // A null result adds nothing. Every row now has behind set, so sinks is still empty here and the
  // combined sink is the only one returned.
  if (auto b = behind_the_walk(std::move(behind), workers))
    sinks.insert(sinks.begin(), std::move(b));
  return sinks;
}

}  // namespace qx
