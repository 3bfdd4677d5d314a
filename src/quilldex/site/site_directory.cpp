// The site's new directory, its pages, and the swap that puts it in place.
#include "quilldex/site/site_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>

#include "console/termination.h"
#include "quilldex/fatal_error.h"
#include "quilldex/run_ahead.h"
#include "quilldex/site/site_names.h"
#include "textfile/dos_path.h"
#include "textfile/host_dir.h"

namespace qx {
namespace {

constexpr char kOpenMessage[] = "Unable to open site directory";
constexpr char kWriteMessage[] = "Unable to write site directory";
constexpr std::size_t kPutAt = 64 * 1024;
constexpr unsigned kSharingThreads = 3;  // beside the calling one

std::string without_trailing_slashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Calls f with each name, the names shared out among a few threads, as
// many of the run's pool workers as there are up to kSharingThreads (the
// file system then does their calls on the same directory together);
// throws what the first share threw.
template <typename F>
void for_each_shared(const std::vector<std::string>& names, unsigned workers, F f) {
  const unsigned threads = std::min(workers, kSharingThreads);
  RunAhead jobs(threads);
  std::vector<RunAhead::Ticket> tickets;
  const std::size_t share = names.size() / (threads + 1) + 1;
  for (std::size_t from = 0; from < names.size(); from += share) {
    tickets.push_back(jobs.push([&names, &f, from, to = std::min(names.size(), from + share)] {
      for (std::size_t i = from; i < to; ++i) f(names[i]);
    }));
  }
  std::exception_ptr failed;
  for (RunAhead::Ticket t : tickets) {
    try {
      jobs.wait(t);
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

// True for an entry of d that the site makes: a regular file (not a link)
// with a page's name.
bool is_site_page(DIR* d, const char* name) {
  struct stat st;
  return is_site_file_name(name) && ::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

// The first entry of a directory that the site did not make, or "" when
// it holds site pages only. False when it cannot be read.
bool foreign_entry(const std::string& dir, std::string& found) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  found.clear();
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!is_site_page(d, e->d_name)) {
      found = name;
      break;
    }
  }
  ::closedir(d);
  return true;
}

// Removes an old site: its pages, then the directory; a symlink that stood
// for it is removed itself. Whatever else is in it stays (and so does the
// directory): nothing the site did not make is removed.
void remove_old_site(const std::string& path, unsigned workers) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::vector<std::string> pages;
  if (DIR* d = dir.fd < 0 ? nullptr : ::fdopendir(::dup(dir.fd))) {
    while (dirent* e = ::readdir(d))
      if (is_site_page(d, e->d_name)) pages.emplace_back(e->d_name);
    ::closedir(d);
  }
  for_each_shared(pages, workers,
                  [&](const std::string& name) { ::unlinkat(dir.fd, name.c_str(), 0); });
  ::rmdir(path.c_str());
}

// Six letters for a new name; one that is taken is tried again.
std::string random_suffix() {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string s;
  for (int i = 0; i < 6; ++i) s += kLetters[random() % (sizeof kLetters - 1)];
  return s;
}

}  // namespace

SiteDirectory::SiteDirectory(const std::string& path, unsigned workers)
    : path_(path), host_(without_trailing_slashes(resolve_for_create(path))), workers_(workers) {
  auto [parent, name] = split_host_path(host_);
  if (name.empty() || name == "." || name == "..") {
    errno = EINVAL;  // a site needs a name of its own to be swapped with
    fail(kOpenMessage, path_);
  }
  mode_t mode = 0;
  struct stat st;
  if (::lstat(host_.c_str(), &st) == 0) {
    old_exists_ = true;
    if (S_ISDIR(st.st_mode)) {
      std::string found;
      if (!foreign_entry(host_, found)) fail(kOpenMessage, path_);
      if (!found.empty())
        throw FatalError{kOpenMessage, path_, 0,
                         "it holds " + found + ", which the site does not make"};
      mode = st.st_mode & 07777;
    } else if (!S_ISLNK(st.st_mode)) {
      errno = ENOTDIR;
      fail(kOpenMessage, path_);
    }
  } else if (errno != ENOENT) {
    fail(kOpenMessage, path_);
  }
  const std::string stem = (parent == "/" ? "" : parent) + "/." + name.substr(0, 200) + ".new.";
  for (int tries = 0;; ++tries) {
    std::string candidate = stem + random_suffix();
    TerminationHeld held;  // the directory and the note of it come together
    if (::mkdir(candidate.c_str(), 0755) == 0) {
      new_path_ = std::move(candidate);
      note_new_directory(new_path_.c_str());
      break;
    }
    if (errno != EEXIST || tries == 100) fail(kOpenMessage, path_);
  }
  new_fd_.fd = ::open(new_path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (new_fd_.fd < 0 || (mode != 0 && ::fchmod(new_fd_.fd, mode) != 0)) {
    int err = errno;
    discard();  // no destructor runs for an object never made
    throw FatalError{kOpenMessage, path_, err};
  }
}

SiteDirectory::~SiteDirectory() {
  discard();
}

void SiteDirectory::discard() {
  int saved = errno;
  new_fd_.close();
  if (!old_site_.empty()) {
    remove_old_site(old_site_, workers_);
    forget_new_list(old_site_.c_str());
    old_site_.clear();
  }
  if (!committed_ && !new_path_.empty()) {
    remove_old_site(new_path_, workers_);  // holds only pages of this run
    forget_new_list(new_path_.c_str());
    new_path_.clear();
  }
  errno = saved;
}

void SiteDirectory::fail_write(int err) const {
  throw FatalError{kWriteMessage, path_, err};
}

void SiteDirectory::fail_write(std::string reason) const {
  throw FatalError{kWriteMessage, path_, 0, std::move(reason)};
}

int SiteDirectory::create(std::string_view name) {
  const std::string n(name);
  int fd =
      ::openat(new_fd_.fd, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) fail_write(errno);
  files_.push_back(n);
  return fd;
}

void SiteDirectory::finish() {
  // Each page's write-back was started as it was closed; now each is
  // waited for, most of them long on the disk by this time. A few threads
  // sync at once, so that the file system commits their syncs together.
  for_each_shared(files_, workers_, [this](const std::string& name) {
    Fd f(::openat(new_fd_.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (f.fd < 0 || ::fsync(f.fd) != 0) fail_write(errno);
  });
  if (::fsync(new_fd_.fd) != 0) fail_write(errno);
  new_fd_.close();
}

void SiteDirectory::commit() {
  std::string old;  // where the old site is once the new one is in place
  {
    TerminationHeld held;  // the renames and the notes of what they left come together
    if (!old_exists_) {
      if (::rename(new_path_.c_str(), host_.c_str()) != 0) fail_write(errno);
      forget_new_list(new_path_.c_str());
    } else if (::renameat2(AT_FDCWD, new_path_.c_str(), AT_FDCWD, host_.c_str(), RENAME_EXCHANGE) ==
               0) {
      old = new_path_;  // still noted: a signal from here on removes the old site
    } else if (errno == EINVAL || errno == ENOSYS) {
      old = new_path_ + "-old";
      if (::rename(host_.c_str(), old.c_str()) != 0) fail_write(errno);
      if (::rename(new_path_.c_str(), host_.c_str()) != 0) {
        int err = errno;
        ::rename(old.c_str(), host_.c_str());
        fail_write(err);
      }
      forget_new_list(new_path_.c_str());
      note_new_directory(old.c_str());
    } else {
      fail_write(errno);
    }
    committed_ = true;
  }
  // Waits until the rename itself is on the disk. The new file is in place
  // and synced whatever this says: a failure here cannot undo the rename.
  (void)sync_directory(split_host_path(host_).first);
  old_site_ = std::move(old);
}

SiteFile::SiteFile(SiteDirectory& dir, std::string_view name) : dir_(dir), fd_(dir.create(name)) {
  out_.attach(fd_);
}

void SiteFile::check() {
  if (out_.failed()) dir_.fail_write(out_.error());
}

void SiteFile::put() {
  if (text_.size() < kPutAt) return;
  out_.write_raw(text_);
  text_.clear();
  check();
}

void SiteFile::finish() {
  out_.write_raw(text_);
  text_.clear();
  check();
  // Only a start: SiteDirectory::finish waits for every page at once,
  // where a sync here would hold the walk up on each.
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (!out_.close()) dir_.fail_write(errno);
}

const NamedInput* file_in_site(const std::string& site, const std::vector<NamedInput>& named) {
  if (site.empty()) return nullptr;
  char* real = ::realpath(without_trailing_slashes(resolve_for_create(site)).c_str(), nullptr);
  if (real == nullptr) return nullptr;  // no site yet: nothing can be in it
  std::string dir = real;
  std::free(real);
  if (dir != "/") dir += '/';
  for (const NamedInput& n : named) {
    if (n.second.empty()) continue;
    // The named file's directory, made absolute and free of links.
    char* p = ::realpath(split_host_path(resolve_for_create(n.second)).first.c_str(), nullptr);
    if (p == nullptr) continue;
    std::string in = p;
    std::free(p);
    in += '/';
    if (in.compare(0, dir.size(), dir) == 0) return &n;
  }
  return nullptr;
}

}  // namespace qx
