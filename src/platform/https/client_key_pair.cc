/*
 * Loads a client certificate chain and its private key from PEM files read through Disk, and keeps
 * them as OpenSSL objects inside a shared Material. Load reads both files first. The first
 * certificate of the certificate file becomes the leaf and any later ones form the chain. The key
 * is parsed next and checked against the leaf before *pair is set. Copies of a ClientKeyPair share
 * one Material, and the accessors hand out pointers that stay owned by it.
 */
#include "platform/https/client_key_pair.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/fs/disk.h"
#include "platform/https/openssl_start.h"

namespace kx {

// Owns the objects it points to. The OpenSSL free calls accept null, so a Material dropped partway
// through Load frees only what was filled.
struct ClientKeyPair::Material {
  X509* certificate = nullptr;
  EVP_PKEY* private_key = nullptr;
  STACK_OF(X509) * chain = nullptr;

  ~Material() {
    X509_free(certificate);
    EVP_PKEY_free(private_key);
    sk_X509_pop_free(chain, X509_free);
  }
};

namespace {

// Refuses to prompt for the pass phrase of an encrypted key.
int NoPassphrase(char*, int, int, void*) { return 0; }

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

BioPtr MemoryBio(const std::string& data) {
  // The memory BIO reads data in place, so the string must outlive the BIO, as cert_pem and
  // key_pem do within Load.
  return BioPtr(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
}

// Tells input with no PEM block at all apart from a block that failed to parse, which choose
// different messages.
bool HasPemBlock(const std::string& data) { return data.find("-----BEGIN ") != std::string::npos; }

}  // namespace

ClientKeyPair::ClientKeyPair(std::shared_ptr<const Material> material)
    : material_(std::move(material)) {}

x509_st* ClientKeyPair::certificate() const { return material_ ? material_->certificate : nullptr; }
evp_pkey_st* ClientKeyPair::private_key() const {
  return material_ ? material_->private_key : nullptr;
}
stack_st_X509* ClientKeyPair::chain() const { return material_ ? material_->chain : nullptr; }

Status ClientKeyPair::Load(Disk& disk, const std::string& cert_file, const std::string& key_file,
                           ClientKeyPair* pair) {
  // OpenSSL is started before any of its calls below.
  StartOpenSsl();
  std::string cert_pem;
  std::string key_pem;
  if (Status read = disk.ReadFile(cert_file, &cert_pem); !read.ok()) return read;
  if (Status read = disk.ReadFile(key_file, &key_pem); !read.ok()) return read;

  auto material = std::make_shared<Material>();
  // The chain is made even when no further certificates follow, so a loaded pair's chain() may be
  // an empty stack.
  material->chain = sk_X509_new_null();
  BioPtr certs = MemoryBio(cert_pem);
  // Reading stops at the first failed read, normally the end of the data.
  while (X509* cert = PEM_read_bio_X509(certs.get(), nullptr, NoPassphrase, nullptr)) {
    if (material->certificate == nullptr) {
      material->certificate = cert;
    } else {
      sk_X509_push(material->chain, cert);
    }
  }
  ERR_clear_error();  // the loop ends on a "no start line" error
  if (material->certificate == nullptr) {
    return Status::Error(HasPemBlock(cert_pem)
                             ? "tls: failed to parse certificate"
                             : "tls: failed to find any PEM data in certificate input");
  }

  BioPtr key = MemoryBio(key_pem);
  // Only the first private key the BIO yields is read.
  material->private_key = PEM_read_bio_PrivateKey(key.get(), nullptr, NoPassphrase, nullptr);
  // The failed read of a bad key leaves errors on this thread's queue, which are cleared so later
  // OpenSSL calls do not pick them up.
  ERR_clear_error();
  if (material->private_key == nullptr) {
    return Status::Error(HasPemBlock(key_pem) ? "tls: failed to parse private key"
                                              : "tls: failed to find any PEM data in key input");
  }
  // Only the leaf certificate's public key is compared with the private key.
  if (X509_check_private_key(material->certificate, material->private_key) != 1) {
    ERR_clear_error();
    return Status::Error("tls: private key does not match public key");
  }
  *pair = ClientKeyPair(std::move(material));
  return Status::OK();
}

}  // namespace kx
