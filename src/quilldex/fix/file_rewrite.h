// Replacing a board's FMS file by its repaired bytes so that at every
// instant the file's name holds a whole FMS file, the old or the new, and
// the old bytes are never lost: the new file is written beside the old one
// under a hidden name, synced, given the old file's permission bits and
// owner; the old file is then linked to the backup name (which must not
// exist: a board's own file is never overwritten) and the link synced; only
// then is the new file renamed over the old name, and the directory synced.
// A process killed between any two steps leaves the old file under its
// name (and perhaps its backup and a hidden .NAME.fix.XXXXXX), or the new
// file with the old one as its backup.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace qx {

// The backup's name by the DOS convention: the extension (from the last
// dot, when that is not the name's first character) replaced by BAK, or BAK
// added to a name without one; "bak" when the name has small letters a-z
// and no capitals. FILES1.FMS -> FILES1.BAK, FILES -> FILES.BAK,
// files1.fms -> files1.bak.
std::string backup_name(std::string_view name);

// A chain file read for repairing: where it is on this system and what it
// was when it was read.
struct ReadFile {
  std::string shown;  // the path as the chain names it
  std::string host;   // the path opened (a symlink followed)
  struct stat st {};  // of the file read
  std::string bytes;
};

// Where the new bytes of a file go, or why they cannot.
struct RewritePlan {
  std::string target;        // the regular file to replace (a symlink's final target)
  std::string dir, name;     // target's directory and name
  std::string backup;        // the backup's path, beside target
  std::string backup_shown;  // the backup as the messages name it
  std::string refused;       // why the file is left as it is; empty when it is not
};

// The plan for f. Refused: a symlink whose target is not a regular file or
// lies in a directory this user cannot write; a file whose own name is its
// backup's; a backup name that a file of the directory has, its letters in
// any case (DOS names ignore case), unless that file is the very file to
// replace, as a fix ended before its rename leaves it.
RewritePlan plan_rewrite(const ReadFile& f);

// What became of a rewrite: done (the new bytes under the name, the old
// ones in the backup), refused with a reason and nothing changed, or done
// with the last directory sync failed (its errno).
struct RewriteResult {
  bool done = false;
  std::string refused;
  int sync_error = 0;
};

// Carries out the plan with the new bytes. Refused, nothing changed: the
// file changed since it was read, the backup name was taken meanwhile, the
// old owner cannot be given to the new file. Throws FatalError "Unable to
// write FMS file" with f.shown and the errno when a step before the rename
// fails (the hidden file and a backup made here are removed first, so the
// directory is as it was).
RewriteResult rewrite_file(const ReadFile& f, const RewritePlan& plan, std::string_view bytes);

}  // namespace qx
