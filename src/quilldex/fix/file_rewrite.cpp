// The steps of replacing an FMS file, in the order that keeps a whole file
// under its name and its old bytes on the disk at every instant.
#include "quilldex/fix/file_rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <utility>

#include "quilldex/fatal_error.h"
#include "textfile/ascii.h"
#include "textfile/fd.h"
#include "textfile/host_dir.h"
#include "textfile/positioned_io.h"

namespace qx {
namespace {

constexpr char kWriteFailed[] = "Unable to write FMS file";

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Unchanged since it was read: same file, size and modification time.
bool unchanged(const struct stat& now, const struct stat& read) {
  return same_file(now, read) && now.st_size == read.st_size &&
         now.st_mtim.tv_sec == read.st_mtim.tv_sec && now.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
}

std::string join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The name of an entry of dir that equals name once a-z are upper-cased;
// empty when none does. False when dir cannot be read.
bool find_ignoring_case(const std::string& dir, const std::string& name, std::string& found) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return false;
  found.clear();
  errno = 0;
  while (const dirent* e = ::readdir(d.get())) {
    if (equal_ignoring_case(e->d_name, name)) {
      found = e->d_name;
      return true;
    }
  }
  return errno == 0;
}

// The hidden new file beside the target, removed unless it was renamed.
class NewFile {
 public:
  explicit NewFile(const RewritePlan& plan) {
    std::string hidden = ".";
    hidden += plan.name.substr(0, 200);
    hidden += ".fix.XXXXXX";
    path_ = join(plan.dir, hidden);
    fd_.fd = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd_.fd < 0) path_.clear();
  }
  ~NewFile() {
    fd_.close();
    if (!path_.empty()) {
      int saved = errno;
      ::unlink(path_.c_str());
      errno = saved;
    }
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return fd_.fd; }
  const std::string& path() const { return path_; }
  // Closes the file, checking the close.
  bool close() {
    int fd = fd_.fd;
    fd_.fd = -1;
    return ::close(fd) == 0;
  }
  void renamed() { path_.clear(); }

 private:
  std::string path_;
  Fd fd_;
};

[[noreturn]] void fail_write(const ReadFile& f, int err) {
  throw FatalError{kWriteFailed, f.shown, err};
}

// The backup as a copy of the old bytes, made exclusively, for a file
// system without hard links: synced, with the old file's mode and times.
// 0 or the errno; EEXIST when the name is taken.
int copy_backup(const ReadFile& f, const RewritePlan& plan) {
  Fd fd(::open(plan.backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
               f.st.st_mode & 07777));
  if (fd.fd < 0) return errno;
  const timespec times[2] = {f.st.st_atim, f.st.st_mtim};
  int err = 0;
  if (!write_all_at(fd.fd, f.bytes.data(), f.bytes.size(), 0) || ::fsync(fd.fd) != 0 ||
      ::futimens(fd.fd, times) != 0)
    err = errno;
  const int raw = fd.fd;
  fd.fd = -1;
  if (::close(raw) != 0 && err == 0) err = errno;
  if (err != 0) ::unlink(plan.backup.c_str());
  return err;
}

}  // namespace

std::string backup_name(std::string_view name) {
  std::size_t dot = name.find_last_of('.');
  std::string_view base = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
  bool small = false, capital = false;
  for (char c : name) {
    small = small || (c >= 'a' && c <= 'z');
    capital = capital || (c >= 'A' && c <= 'Z');
  }
  std::string out(base);
  out += small && !capital ? ".bak" : ".BAK";
  return out;
}

RewritePlan plan_rewrite(const ReadFile& f) {
  RewritePlan p;
  struct stat link;
  if (::lstat(f.host.c_str(), &link) != 0) {
    p.refused = "it is no longer there";
    return p;
  }
  p.target = f.host;
  const bool symlink = S_ISLNK(link.st_mode);
  if (symlink) {
    // The link stays; the file it leads to is replaced in its own
    // directory, where the backup goes too.
    char* real = ::realpath(f.host.c_str(), nullptr);
    if (real == nullptr) {
      p.refused = "its symlink leads nowhere";
      return p;
    }
    p.target = real;
    std::free(real);
  }
  struct stat st;
  if (::lstat(p.target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !same_file(st, f.st)) {
    p.refused = symlink ? "its symlink does not lead to the regular file that was read"
                        : "it is not the regular file that was read";
    return p;
  }
  std::tie(p.dir, p.name) = split_host_path(p.target);
  if (::access(p.dir.c_str(), W_OK | X_OK) != 0) {
    p.refused = "its directory " + p.dir + " is not writable";
    return p;
  }
  const std::string bak = backup_name(p.name);
  p.backup = join(p.dir, bak);
  // Messages name the backup beside the path as written; beside a
  // symlink's target, by that target's directory.
  std::string shown_dir = p.dir + "/";
  if (!symlink) {
    const std::size_t sep = f.shown.find_last_of("\\/:");
    shown_dir = sep == std::string::npos ? "" : f.shown.substr(0, sep + 1);
  }
  p.backup_shown = shown_dir + bak;
  if (equal_ignoring_case(bak, p.name)) {
    p.refused = "its name is its own backup's name (" + bak + ")";
    return p;
  }
  std::string taken;
  if (!find_ignoring_case(p.dir, bak, taken)) {
    p.refused = "its directory " + p.dir + " cannot be read";
    return p;
  }
  if (!taken.empty()) {
    struct stat other;
    // A backup that is the very file, hard-linked, holds its bytes already.
    const bool itself =
        taken == bak && ::lstat(p.backup.c_str(), &other) == 0 && same_file(other, st);
    if (!itself) p.refused = "the backup name " + shown_dir + taken + " is taken";
  }
  return p;
}

RewriteResult rewrite_file(const ReadFile& f, const RewritePlan& plan, std::string_view bytes) {
  RewriteResult r;
  NewFile next(plan);
  if (next.fd() < 0) fail_write(f, errno);
  if (::fchmod(next.fd(), f.st.st_mode & 07777) != 0) fail_write(f, errno);
  struct stat made;
  if (::fstat(next.fd(), &made) != 0) fail_write(f, errno);
  if ((made.st_uid != f.st.st_uid || made.st_gid != f.st.st_gid) &&
      ::fchown(next.fd(), f.st.st_uid, f.st.st_gid) != 0) {
    r.refused = std::string("its owner and group cannot be given to the new file (") +
                std::to_string(f.st.st_uid) + ":" + std::to_string(f.st.st_gid) + ")";
    return r;
  }
  // chown may clear the set-id bits: the mode once more.
  if (::fchmod(next.fd(), f.st.st_mode & 07777) != 0) fail_write(f, errno);
  if (!write_all_at(next.fd(), bytes.data(), bytes.size(), 0)) fail_write(f, errno);
  if (::fsync(next.fd()) != 0) fail_write(f, errno);
  if (!next.close()) fail_write(f, errno);

  struct stat now;
  if (::lstat(plan.target.c_str(), &now) != 0 || !unchanged(now, f.st)) {
    r.refused = "it changed while it was being repaired";
    return r;
  }
  // The old file under the backup name too, never over a file of the board.
  bool made_backup = true;
  if (::link(plan.target.c_str(), plan.backup.c_str()) != 0) {
    int err = errno;
    struct stat bak;
    if (err == EEXIST && ::lstat(plan.backup.c_str(), &bak) == 0 && same_file(bak, now)) {
      made_backup = false;  // left by a fix ended before its rename: the file itself
      err = 0;
    } else if (err == EPERM || err == EOPNOTSUPP || err == EMLINK) {
      err = copy_backup(f, plan);  // no hard links here
    }
    if (err == EEXIST) {
      r.refused = "the backup name " + plan.backup_shown + " was taken meanwhile";
      return r;
    }
    if (err != 0) fail_write(f, err);
  }
  auto drop_backup = [&](int err) {
    if (made_backup) ::unlink(plan.backup.c_str());
    fail_write(f, err);
  };
  if (int err = sync_directory(plan.dir)) drop_backup(err);
  if (::rename(next.path().c_str(), plan.target.c_str()) != 0) drop_backup(errno);
  next.renamed();
  r.done = true;
  r.sync_error = sync_directory(plan.dir);
  return r;
}

}  // namespace qx
