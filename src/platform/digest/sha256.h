// SHA-256 of a text, for telling whether a file still holds what was written
// to it. OpenSSL stays inside sha256.cc, so that its users include no
// OpenSSL header.
//
//   std::string digest = Sha256Hex(contents);  // 64 lowercase hex digits
#ifndef KX_PLATFORM_DIGEST_SHA256_H_
#define KX_PLATFORM_DIGEST_SHA256_H_

#include <string>
#include <string_view>

namespace kx {

std::string Sha256Hex(std::string_view data);

}  // namespace kx

#endif  // KX_PLATFORM_DIGEST_SHA256_H_
