// The fix's edge: the lock, the configuration, the directory codes and the
// chain read as a run reads them; every file read whole before any is
// written; then file by file the report and the replacement.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

#include "fms/line_lengths.h"
#include "fms/line_repair.h"
#include "quilldex/dir_lock.h"
#include "quilldex/fatal_error.h"
#include "quilldex/fix/file_rewrite.h"
#include "quilldex/fix/fix.h"
#include "quilldex/scan/chain.h"
#include "quilldex/setup/config.h"
#include "quilldex/setup/dirfile.h"
#include "textfile/dos_path.h"
#include "textfile/fd.h"
#include "textfile/read_helpers.h"
#include "textfile/regular_file.h"
#include "textfile/text_reader.h"

namespace qx {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminating signals held back for the life of the object; a signal
// that came meanwhile ends the process when they are let through again.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  // A terminating signal that came and waits, or 0.
  static int pending() {
    sigset_t set;
    if (::sigpending(&set) != 0) return 0;
    for (int s : kSignals)
      if (sigismember(&set, s) == 1) return s;
    return 0;
  }

 private:
  sigset_t old_;
};

std::string plural(std::size_t n, const char* one, const char* many) {
  std::string s = std::to_string(n);
  s += ' ';
  s += n == 1 ? one : many;
  return s;
}

// The whole of a chain file, read through its own descriptor.
ReadFile read_whole(const std::string& shown) {
  ReadFile f;
  f.shown = shown;
  f.host = resolve_existing(shown);
  Fd fd(open_regular(f.host, O_RDONLY));
  if (fd.fd < 0) fail("Unable to open FMS file", shown);
  if (::fstat(fd.fd, &f.st) != 0) fail("Unable to read FMS file", shown);
  f.bytes.reserve(static_cast<std::size_t>(f.st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("Unable to read FMS file", shown);
    if (got == 0) break;
    f.bytes.append(buf, static_cast<std::size_t>(got));
  }
  return f;
}

std::vector<std::string> codes_of(const std::string& dirfile) {
  TextReader in;
  if (!in.open(dirfile)) fail("Error opening category file", dirfile);
  const DirectoryList dirs = parse_dirfile(in);
  if (in.error() != 0) throw FatalError{"Error reading category file", dirfile, in.error()};
  std::vector<std::string> codes;
  for (const Code& c : build_codes(dirs)) codes.push_back(c.code);
  return codes;
}

// What the fix has done so far, for the closing line and a failure's.
struct Tally {
  std::size_t lines = 0, files = 0, person = 0, refused = 0;
  std::vector<std::string> repaired;  // "PATH (backup NAME)"
};

void say_repaired(const Tally& t, std::FILE* err) {
  if (t.repaired.empty()) {
    std::fputs("quilldex --fix: no file was repaired; every file is as it was\n", err);
    return;
  }
  std::string s;
  for (const std::string& r : t.repaired) {
    if (!s.empty()) s += ", ";
    s += r;
  }
  std::fprintf(err, "quilldex --fix: repaired: %s; every other file is as it was\n", s.c_str());
}

std::string closing_line(const Tally& t) {
  std::vector<std::string> parts;
  if (t.files > 0)
    parts.push_back(std::string("repaired ") + plural(t.lines, "line", "lines") + " in " +
                    plural(t.files, "file", "files"));
  if (t.person > 0)
    parts.push_back(plural(t.person, "line needs", "lines need") + " a person (listed above)");
  if (t.refused > 0) parts.push_back(plural(t.refused, "file", "files") + " refused (said above)");
  if (parts.empty()) return "nothing to repair";
  std::string s;
  for (const std::string& p : parts) {
    if (!s.empty()) s += "; ";
    s += p;
  }
  return s;
}

void print_notes(const ReadFile& f, const fms::FileRepair& r, std::FILE* out) {
  // The notes of both kinds in line order.
  std::size_t a = 0, b = 0;
  while (a < r.repaired.size() || b < r.needs_person.size()) {
    const bool first = b == r.needs_person.size() ||
                       (a < r.repaired.size() && r.repaired[a].line <= r.needs_person[b].line);
    const fms::LineNote& n = first ? r.repaired[a++] : r.needs_person[b++];
    std::fprintf(out, "%s line %lld: %s\n", f.shown.c_str(), static_cast<long long>(n.line),
                 n.text.c_str());
  }
  if (r.lf_ends > 0)
    std::fprintf(out, "%s: %s turned into CR LF\n", f.shown.c_str(),
                 plural(r.lf_ends, "line end", "line ends").c_str());
}

int fix(const std::string& config_path, std::FILE* out, Tally& t) {
  const Config config = read_config(config_path);
  DirLock lock;  // as a run takes it: a fix fails at once while a run works here
  const std::vector<std::string> codes = codes_of(config.dirfile);
  const fms::IsCode is_code = [&](std::string_view c) {
    return c == kNoCode || std::find(codes.begin(), codes.end(), c) != codes.end();
  };

  // Every file of the chain read whole, each once, before any is written.
  const ResolvedChain chain = resolve_chain(config.fmsfile);
  std::vector<ReadFile> files;
  files.reserve(chain.files.size());
  for (const FmsFile& c : chain.files) {
    ReadFile f = read_whole(c.path);
    auto same = [&](const ReadFile& g) {
      return g.st.st_dev == f.st.st_dev && g.st.st_ino == f.st.st_ino;
    };
    if (std::any_of(files.begin(), files.end(), same)) break;  // the chain leads back
    files.push_back(std::move(f));
  }
  // The chain's length first; each file is drafted again for its repair,
  // so only one file's draft is held at a time.
  fms::LengthTally lengths;
  for (const ReadFile& f : files) fms::add_lengths(fms::draft_file(f.bytes), lengths);
  const std::size_t length = lengths.usual();

  for (std::size_t i = 0; i < files.size(); ++i) {
    if (SignalsHeld::pending() != 0) return 2;
    const ReadFile& f = files[i];
    const fms::FileRepair r = fms::finish_file(fms::draft_file(f.bytes), length, is_code);
    print_notes(f, r, out);
    t.person += r.needs_person.size();
    std::string person;
    if (!r.needs_person.empty()) {
      person = "; ";
      person += plural(r.needs_person.size(), "line needs", "lines need");
      person += " a person";
    }
    if (!r.changed) {
      if (!person.empty())
        std::fprintf(out, "%s: nothing repaired%s\n", f.shown.c_str(), person.c_str());
      continue;
    }
    const RewritePlan plan = plan_rewrite(f);
    RewriteResult done;
    if (plan.refused.empty()) {
      std::fflush(out);
      done = rewrite_file(f, plan, r.bytes);
    } else {
      done.refused = plan.refused;
    }
    if (!done.done) {
      ++t.refused;
      std::fprintf(out, "%s: not repaired, as %s; nothing in it was changed\n", f.shown.c_str(),
                   done.refused.c_str());
      continue;
    }
    ++t.files;
    t.lines += r.lines_changed;
    t.repaired.push_back(f.shown + " (backup " + plan.backup_shown + ")");
    std::fprintf(out, "%s: repaired %s, backup %s%s\n", f.shown.c_str(),
                 plural(r.lines_changed, "line", "lines").c_str(), plan.backup_shown.c_str(),
                 person.c_str());
    if (done.sync_error != 0)
      throw FatalError{"Unable to sync the directory of FMS file", f.shown, done.sync_error};
  }
  if (SignalsHeld::pending() != 0) return 2;
  std::fprintf(out, "%s\n", closing_line(t).c_str());
  return t.refused > 0 ? 2 : t.person > 0 ? 1 : 0;
}

const char* signal_name(int s) {
  switch (s) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "SIGQUIT";
  }
}

}  // namespace

int run_fix(const std::string& config_path, std::FILE* out, std::FILE* err) {
  SignalsHeld held;
  Tally t;
  int status = 2;
  try {
    status = fix(config_path, out, t);
  } catch (const FatalError& e) {
    std::fflush(out);
    std::string reason =
        e.reason.empty() && e.err != 0 ? open_failure_reason(e.argument, e.err) : failure_reason(e);
    std::fprintf(err, "quilldex --fix: %s %s : %s\n", e.message.c_str(), e.argument.c_str(),
                 reason.c_str());
    say_repaired(t, err);
    return 2;
  } catch (const std::bad_alloc&) {
    std::fflush(out);
    std::fputs("quilldex --fix: Unable to allocate memory\n", err);
    say_repaired(t, err);
    return 2;
  }
  if (const int s = SignalsHeld::pending()) {
    std::fflush(out);
    std::fprintf(err, "quilldex --fix: ended by %s\n", signal_name(s));
    say_repaired(t, err);
    std::fflush(err);
    return 128 + s;  // the signal, let through when held ends, ends the process first
  }
  if (std::fflush(out) != 0 || std::ferror(out)) return 2;
  return status;
}

}  // namespace qx
