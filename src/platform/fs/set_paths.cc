/*
 * Works out the names that replacing a file beside itself needs: the file a path finally leads to
 * through symbolic links, fresh sibling names of the form ".<base>.<kind>-<pid>-<n>" for a
 * temporary file or a backup, and the tests that recognize such names later. SiblingName writes
 * that form, and ParseSibling is its only reader. IsSiblingOf uses ParseSibling to recover the pid
 * that made a name, and IsSiblingPath uses it to also match the directory and the kind.
 * ResolveLinks walks links only through the Disk's ReadLink.
 */
#include "platform/fs/set_paths.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/fs/posix_io.h"

namespace kx {

namespace {

// Linux's own bound on links followed while resolving one path.
constexpr int kMaxLinksFollowed = 40;

// Splits ".<base>.<kind>-<pid>-<n>" into its kind and pid; false for any
// other form.
bool ParseSibling(std::string_view name, const std::string& base, std::string_view* kind,
                  pid_t* pid) {
  // Both dots are part of the prefix, so base "a" does not match ".ab.tmp-1-0". For base
  // "cert.pem" the prefix is ".cert.pem.".
  const std::string prefix = "." + base + ".";
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  if (!name.starts_with("tmp-") && !name.starts_with("old-")) return false;
  *kind = name.substr(0, 3);
  // Four characters are dropped, the kind and its dash, so name now starts at the pid.
  name.remove_prefix(4);
  size_t dash = name.find('-');
  std::string_view digits = name.substr(0, dash);
  // With no dash the counter is empty and fails all_digits below, so ".x.tmp-12" is refused.
  // "tmp-12-3-4" gives counter "3-4", which is refused too.
  std::string_view counter =
      dash == std::string_view::npos ? std::string_view() : name.substr(dash + 1);
  // Ten digits at most keep the text within std::stoll's range, so it cannot throw.
  auto all_digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!all_digits(digits) || !all_digits(counter)) return false;
  *pid = static_cast<pid_t>(std::stoll(std::string(digits)));
  // A pid of zero, as in "tmp-000-1", is refused. ".key.pem.old-4242-7" with base "key.pem" gives
  // kind "old" and pid 4242.
  return *pid > 0;
}

}  // namespace

std::string BaseOf(const std::string& path) {
  // A path without "/" is its own base, and a path ending in "/" has an empty one.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Status ResolveLinks(Disk& disk, const std::string& path, std::string* target) {
  *target = path;
  // Each pass reads one link. A chain of 40 links ends on the 41st pass, when ReadLink fails on
  // the final file; a chain of 41 links falls out of the loop with ELOOP.
  for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
    std::string link;
    // Any ReadLink failure ends the walk at the current name, whether the name is no link or names
    // nothing. A dangling link therefore resolves to the missing file it points at.
    if (!disk.ReadLink(*target, &link).ok()) return Status::OK();
    *target = link.starts_with('/') ? link : DirectoryOf(*target) + "/" + link;
  }
  return PathError("open", path, ELOOP);
}

std::string SiblingName(const std::string& target, const char* kind) {
  // The counter is shared by every call in the process and is atomic, so calls on different
  // threads get different n; the pid keeps processes apart. For "/h/.vor/cert.pem" with "tmp", the
  // first call in pid 4242 gives "/h/.vor/.cert.pem.tmp-4242-0".
  static std::atomic<unsigned> counter{0};
  return DirectoryOf(target) + "/." + BaseOf(target) + "." + kind + "-" + std::to_string(getpid()) +
         "-" + std::to_string(counter++);
}

bool IsSiblingOf(std::string_view name, const std::string& base, pid_t* pid) {
  std::string_view kind;
  // The kind is dropped, so both "tmp" and "old" names are accepted.
  return ParseSibling(name, base, &kind, pid);
}

bool IsSiblingPath(const std::string& path, const std::string& target, std::string_view kind) {
  std::string_view found;
  pid_t pid;
  // The directories are compared as text before the base name is parsed. The kind must then match
  // exactly, so a "tmp" name never passes for "old".
  return DirectoryOf(path) == DirectoryOf(target) &&
         ParseSibling(BaseOf(path), BaseOf(target), &found, &pid) && found == kind;
}

}  // namespace kx
