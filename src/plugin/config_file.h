// The state directory under the home directory, the configuration file in it
// ("/.vor/vor-cfg.ini", section DEFAULT) and the certificate directory of a host.
// MultiCmd::getConfig and MultiCmd::setConfig (declared with MultiCmd) read and write it.
#ifndef KX_PLUGIN_CONFIG_FILE_H_
#define KX_PLUGIN_CONFIG_FILE_H_

#include <string>

#include "platform/fs/disk.h"
#include "platform/fs/state_lock.h"
#include "platform/https/client_key_pair.h"
#include "platform/status/status.h"

namespace kx {

// What getConfig reads from the file; a missing key reads as the empty text.
struct StoredConfig {
  std::string tkr_host;   // the service host name, without scheme
  std::string reg_host;   // the registry host name
  std::string debug_cli;  // the debug setting at creation, as stored; shown by info only
  bool operator==(const StoredConfig&) const = default;
};

std::string getHome();
std::string getDockerHome();
std::string getCertHome(const std::string& host);

// Ends the command when the state directory belongs to another user (as git
// refuses another user's repository). Call it before anything in the
// directory is read or written.
void CheckStateDirectoryOwner(Disk& disk);

// The lock of the state directory ("/.vor/.lock"), held while files in it
// are replaced, so that two invocations at once (two inits) never leave a
// mix of their files, and a set that a killed init left half replaced is
// finished first (state_lock.h). Take it only around the writes, once the
// directory exists; a lock file that cannot be opened fails the command.
// A journal may name the four files of one certificate directory alone.
StateLock LockStateDirectory(Disk& disk);

// The lock of the state directory taken shared, for reading the client pair:
// an init replacing the pair meanwhile is never caught between its
// certificate and its key, and a pair that a killed init left half replaced
// is made whole first. A lock that cannot be taken (a read-only state
// directory, which nobody replaces anything in) leaves the files read
// without it, unless they are half replaced: that ends the command, naming
// the directory and the cause.
StateLock LockStateForReading(Disk& disk);

// Loads the client pair stored in cert_dir (cert.pem, key.pem) under
// LockStateForReading.
Status LoadStoredKeyPair(Disk& disk, const std::string& cert_dir, ClientKeyPair* pair);

// The CA stored in cert_dir (ca.pem), trusted besides the system roots: empty
// when there is none. One that cannot be read fails in the words of the
// file system ("open /h/.vor/certs/x/ca.pem: permission denied"), so that the
// cause shows rather than a server of unknown authority.
Status ReadStoredCa(Disk& disk, const std::string& cert_dir, std::string* pem);

}  // namespace kx

#endif  // KX_PLUGIN_CONFIG_FILE_H_
