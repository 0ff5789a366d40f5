// Which servers a request trusts: the system's roots and, for service calls,
// the CA that init stored for the host (read by the caller, through the
// disk). The system roots are read only when a chain does not end in that
// CA, so the usual service call costs no bundle parse.
//
// System roots: SSL_CERT_FILE and SSL_CERT_DIR (colon-separated, hashed
// names as OpenSSL's c_rehash makes them) when either is set, as OpenSSL and
// Go programs honour them; otherwise the first bundle found among the places
// the major distributions use. A statically linked OpenSSL's own compiled-in
// directory need not exist on the user's system, so it is not relied on.
// Every root is read through the Disk the caller hands in: the bundle once,
// a hashed directory's files as OpenSSL's own directory lookup would open
// them ("<dir>/<subject hash>.0", ".1", ... until one is missing), when a
// chain asks for that subject.
#ifndef KX_PLATFORM_HTTPS_TRUST_STORE_H_
#define KX_PLATFORM_HTTPS_TRUST_STORE_H_

#include <functional>
#include <string>
#include <vector>

#include <openssl/ssl.h>

#include "platform/fs/disk.h"

namespace kx {

struct SystemRoots {
  std::string file;               // a PEM bundle; empty for none
  std::string file_pem;           // what it holds; empty when it cannot be read
  std::vector<std::string> dirs;  // hashed directories
};

// The bundles searched when the environment names none, in order.
extern const char* const kWellKnownRootBundles[6];

using GetEnvFn = std::function<const char*(const char*)>;

// The roots the environment names, or else the first well-known bundle that
// can be read.
SystemRoots LocateSystemRoots(const GetEnvFn& get_env, Disk& disk);

// Sets up verification on ctx: the certificates of the PEM text extra_ca_pem
// (none when it is empty; blocks that are no certificate are passed over) and,
// on demand, the system roots, read through disk. disk must outlive ctx.
void ConfigureTrust(SSL_CTX* ctx, const std::string& extra_ca_pem, Disk& disk);

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_TRUST_STORE_H_
