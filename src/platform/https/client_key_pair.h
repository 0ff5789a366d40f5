// A client certificate and its private key, read from two PEM files and
// checked to belong together before anything is sent. Errors read like Go's
// tls.LoadX509KeyPair ("open /h/.vor/certs/x/key.pem: no such file or
// directory", "tls: private key does not match public key"); callers show
// their own message and, where the command says so, this text.
// An encrypted key is refused rather than prompting for a pass phrase.
//
//   ClientKeyPair pair;
//   Status loaded = ClientKeyPair::Load(disk, dir + "/cert.pem", dir + "/key.pem", &pair);
//   if (!loaded.ok()) StdUI().Failed("Error on loading client key pair.");
#ifndef KX_PLATFORM_HTTPS_CLIENT_KEY_PAIR_H_
#define KX_PLATFORM_HTTPS_CLIENT_KEY_PAIR_H_

#include <memory>
#include <string>

#include "platform/fs/disk.h"
#include "platform/status/status.h"

// OpenSSL's types, named without its headers.
struct x509_st;
struct evp_pkey_st;
struct stack_st_X509;

namespace kx {

class ClientKeyPair {
 public:
  // Holds nothing until Load fills it.
  ClientKeyPair() = default;

  // Sets *pair only on success.
  static Status Load(Disk& disk, const std::string& cert_file, const std::string& key_file,
                     ClientKeyPair* pair);

  bool empty() const { return material_ == nullptr; }
  // Null for an empty pair.
  x509_st* certificate() const;
  evp_pkey_st* private_key() const;
  stack_st_X509* chain() const;  // further certificates of cert_file, maybe none

 private:
  struct Material;
  explicit ClientKeyPair(std::shared_ptr<const Material> material);
  std::shared_ptr<const Material> material_;
};

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_CLIENT_KEY_PAIR_H_
