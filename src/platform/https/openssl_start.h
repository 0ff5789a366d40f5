// OpenSSL is started by the first thing that needs it (loading a key pair or
// making a request), never by a static initialiser, so commands that make no
// request pay nothing for it. The system's openssl.cnf is not read: a
// statically linked library's compiled-in path to it need not exist on the
// user's machine, and nothing in it is wanted.
#ifndef KX_PLATFORM_HTTPS_OPENSSL_START_H_
#define KX_PLATFORM_HTTPS_OPENSSL_START_H_

#include <openssl/ssl.h>

namespace kx {

inline void StartOpenSsl() { OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr); }

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_OPENSSL_START_H_
