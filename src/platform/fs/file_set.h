// Replacing several files together, so that readers never see some of them
// new and some old (a client certificate beside the key of another pair).
//
// Every file is first written to a temporary file in its directory and synced.
// Only when all of them are written are they renamed over their targets; the
// old targets are kept under hard links until the last rename succeeded and
// are put back if one fails. Any failure leaves every old file as it was and
// removes the temporary files. Errors read like Go's os package.
//
// With a journal (set_journal.h; the state lock gives one), a set of more than
// one file is also whole after a SIGKILL or a power loss between its renames:
// the next holder of the state lock completes or rolls it back. Once a set is
// written, the renames are on the disk.
//
// A target that is a symbolic link stays one: the file it leads to is
// replaced, in that file's directory. SIGINT, SIGQUIT, SIGTERM and SIGHUP
// wait while the renames run (blocked on the calling thread: call it while no
// other thread runs), so an interrupted set is whole, old or new. Temporary
// files and backups that a killed process left beside a target are removed
// (those a journal names are dealt with first, by the state lock).
// Processes that may write the same set at once serialise with the state lock.
//
//   check(WriteFileSet(disk, {{dir + "/cert.pem", cert, 0666},
//                             {dir + "/key.pem", key, 0600}}));
#ifndef KX_PLATFORM_FS_FILE_SET_H_
#define KX_PLATFORM_FS_FILE_SET_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/disk.h"
#include "platform/fs/set_journal.h"
#include "platform/status/status.h"

namespace kx {

struct FileToWrite {
  std::string path;
  std::string_view contents;
  uint32_t mode;            // less the umask, like a newly created file
  bool exact_mode = false;  // set the mode as given, umask or not (like chmod)
};

Status WriteFileSet(Disk& disk, const std::vector<FileToWrite>& files,
                    const SetJournal& journal = {});

}  // namespace kx

#endif  // KX_PLATFORM_FS_FILE_SET_H_
