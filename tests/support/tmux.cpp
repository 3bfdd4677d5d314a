// Test programs on a real terminal through tmux.
#include "support/tmux.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace qx::test {
namespace {

// Runs a program in a detached tmux pane and turns what the pane shows back into cells. The
// TmuxSession constructor starts a server on a private socket, and later commands reach it through
// tmux(). The shell command in the pane writes the program's exit status to a file that
// wait_exit() polls, so call that before a capture that should show the final screen.
// capture_cells() passes the escaped capture to parse_capture(), which carries the current
// attributes from cell to cell and lets apply_sgr() change them.
void sleep_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// SGR parameters applied to a cell's attributes.
void apply_sgr(const std::vector<int>& p, TermCell& a) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    int v = p[i];
    if (v == 0) {
      a = TermCell{};
    } else if (v == 1) {
      a.bold = true;
    } else if (v == 5) {
      a.blink = true;
    } else if (v == 7) {
      a.reverse = true;
    } else if (v == 22) {
      a.bold = false;
    } else if (v == 25) {
      a.blink = false;
    } else if (v == 27) {
      a.reverse = false;
    } else if (v >= 30 && v <= 37) {
      a.fg = v - 30;
    } else if (v >= 90 && v <= 97) {
      // Bright colours land on 8 to 15: 91 becomes 9.
      a.fg = v - 90 + 8;
    } else if (v == 39) {
      a.fg = -1;
    } else if (v >= 40 && v <= 47) {
      a.bg = v - 40;
    } else if (v >= 100 && v <= 107) {
      a.bg = v - 100 + 8;
    } else if (v == 49) {
      a.bg = -1;
    } else if ((v == 38 || v == 48) && i + 1 < p.size()) {
      int colour = 1000;  // not one of the 16: never equal to an expected value
      if (p[i + 1] == 5 && i + 2 < p.size()) {
        // 38;5;9 gives 9 and 38;5;200 gives 1200. The operands are stepped over, since the 5 would
        // otherwise be taken for blink.
        colour = p[i + 2] < 16 ? p[i + 2] : 1000 + p[i + 2];
        i += 2;
      } else if (p[i + 1] == 2) {
        // Steps over the 2 and the three colour components; the colour stays 1000.
        i += 4;
      }
      (v == 38 ? a.fg : a.bg) = colour;
    }
  }
}

}  // namespace

std::string tmux_path() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry stands for the current directory, as it does in a shell.
    std::string candidate = (dir.empty() ? "." : dir) + "/tmux";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

TermScreen parse_capture(const std::string& escaped, int cols, int rows) {
  // The grid starts as default blanks, so a short capture still yields rows by cols cells.
  TermScreen screen(rows, std::vector<TermCell>(cols));
  TermCell attr;
  int row = 0, col = 0;
  std::size_t i = 0;
  while (i < escaped.size() && row < rows) {
    unsigned char b = static_cast<unsigned char>(escaped[i]);
    if (b == '\n') {
      ++row;
      col = 0;
      ++i;
    } else if (b == 0x1B && i + 1 < escaped.size() && escaped[i + 1] == '[') {
      std::size_t j = i + 2;
      std::vector<int> params;
      std::string num;
      while (j < escaped.size() && (std::isdigit(static_cast<unsigned char>(escaped[j])) ||
                                    escaped[j] == ';' || escaped[j] == ':')) {
        if (escaped[j] == ';' || escaped[j] == ':') {
          params.push_back(num.empty() ? 0 : std::stoi(num));
          num.clear();
        } else {
          num += escaped[j];
        }
        ++j;
      }
      // The last number has no separator after it, so it is added here. A missing number counts as
      // 0, which makes ESC [ m a full reset.
      params.push_back(num.empty() ? 0 : std::stoi(num));
      // Sequences with another final byte are consumed without effect.
      if (j < escaped.size() && escaped[j] == 'm') apply_sgr(params, attr);
      i = j + 1;
    } else if (b == 0x1B) {
      i += 2;  // another escape (none expected): skip it
    } else {
      // The lead byte gives the length of the UTF-8 character: E2 starts one of 3 bytes, which
      // together fill one cell.
      std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
      if (col < cols) {
        TermCell cell = attr;
        cell.ch = escaped.substr(i, len);
        screen[row][col] = cell;
      }
      // The column counts on past the right edge, so surplus characters are dropped until the next
      // newline.
      ++col;
      i += len;
    }
  }
  return screen;
}

TmuxSession::TmuxSession(const std::vector<std::string>& argv, const TmuxOptions& opts)
    : cols_(opts.cols), rows_(opts.rows) {
  // The server's socket lives in the session's own directory: unique, and
  // gone with it.
  socket_ = dir_.file("tmux.sock");
  // No status line (the pane is the whole window), a plain shell, and the
  // size fixed to what was asked for.
  write_file(dir_.file("tmux.conf"),
             "set -g status off\n"
             "set -g default-shell /bin/sh\n"
             "set -g default-size " +
                 std::to_string(cols_) + "x" + std::to_string(rows_) + "\n");
  // The shell in the pane parses this string, so each word is quoted to arrive unchanged.
  std::string command = shell_command(through_emulator(argv)) + " ";
  // The exit status goes to a file; the sleep keeps the pane, and so the
  // program's last screen, until the server is killed.
  command += "; echo $? > " + shell_quote(dir_.file("status")) + "; exec sleep 3600";
  std::vector<std::string> args = {
      "-f", dir_.file("tmux.conf"), "new-session", "-d", "-s", "qx", "-x", std::to_string(cols_),
      "-y", std::to_string(rows_)};
  if (!opts.cwd.empty()) args.insert(args.end(), {"-c", opts.cwd});
  for (const auto& [k, v] : opts.env) args.insert(args.end(), {"-e", k + "=" + v});
  args.push_back(command);
  RunResult r = tmux(args);
  started_ = r.status == 0;
  // The failure is recorded without a throw; the object still exists, and wait_exit() then returns
  // -1 at once.
  if (!started_) ADD_FAILURE() << "tmux new-session failed: " << r.err;
}

TmuxSession::~TmuxSession() {
  // Members are destroyed after this body, so the socket's directory still exists when the command
  // is sent.
  if (!socket_.empty()) tmux({"kill-server"});
}

RunResult TmuxSession::tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {tmux_path(), "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions o;
  o.timeout_seconds = 20;
  return run(argv, o);
}

int TmuxSession::wait_exit(int timeout_ms) {
  if (!started_) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string status_path = dir_.file("status");
  int status = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    if (file_exists(status_path)) {
      std::string s = read_file(status_path);
      // The shell creates the file before echo fills it, so only the final newline shows that the
      // number is complete.
      if (!s.empty() && s.back() == '\n') {
        status = std::atoi(s.c_str());
        break;
      }
    }
    sleep_ms(20);
  }
  if (status < 0) return -1;
  // The program's exit does not mean that tmux has drawn all its output yet, so captures are
  // compared 50 ms apart. After 100 rounds the status is returned even if the pane still changes.
  std::string last = capture_escapes();
  for (int i = 0; i < 100; ++i) {
    sleep_ms(50);
    std::string now = capture_escapes();
    if (now == last) break;
    last = now;
  }
  return status;
}

std::string TmuxSession::capture_text() {
  return tmux({"capture-pane", "-p", "-N", "-t", "qx"}).out;
}

std::string TmuxSession::capture_escapes() {
  return tmux({"capture-pane", "-p", "-e", "-N", "-t", "qx"}).out;
}

TermScreen TmuxSession::capture_cells() {
  return parse_capture(capture_escapes(), cols_, rows_);
}

TmuxSession::Cursor TmuxSession::cursor() {
  std::string out =
      tmux({"display-message", "-p", "-t", "qx", "#{cursor_x} #{cursor_y} #{cursor_flag}"}).out;
  // If tmux prints nothing, the extraction leaves col and row at -1 and the cursor not visible.
  Cursor c;
  int visible = 0;
  std::istringstream in(out);
  in >> c.col >> c.row >> visible;
  c.visible = visible != 0;
  return c;
}

}  // namespace qx::test
