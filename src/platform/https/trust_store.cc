#include "platform/https/trust_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>

#include "platform/text/strings.h"

namespace kx {

const char* const kWellKnownRootBundles[6] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Gentoo, Arch
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL 6
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // CentOS, RHEL 7
    "/etc/ssl/cert.pem",                                  // Alpine
};

SystemRoots LocateSystemRoots(const GetEnvFn& get_env, Disk& disk) {
  SystemRoots roots;
  const char* file = get_env("SSL_CERT_FILE");
  const char* dirs = get_env("SSL_CERT_DIR");
  const bool file_set = file != nullptr && file[0] != '\0';
  const bool dirs_set = dirs != nullptr && dirs[0] != '\0';
  if (file_set) {
    roots.file = file;
    // A bundle that cannot be read adds no root, as in OpenSSL.
    if (!disk.ReadFile(roots.file, &roots.file_pem).ok()) roots.file_pem.clear();
  }
  if (dirs_set) {
    for (std::string_view dir : Split(dirs, ':')) {
      if (!dir.empty()) roots.dirs.emplace_back(dir);
    }
  }
  if (file_set || dirs_set) return roots;
  for (const char* bundle : kWellKnownRootBundles) {
    std::string pem;
    if (disk.ReadFile(bundle, &pem).ok()) {
      roots.file = bundle;
      roots.file_pem = std::move(pem);
      break;
    }
  }
  return roots;
}

namespace {

// What the on-demand lookup of one store reads the system roots from. It is
// the lookup's method data, made with it and freed with it.
struct SystemRootsSource {
  explicit SystemRootsSource(Disk& source_disk) : disk(source_disk) {}

  Disk& disk;
  bool located = false;               // the bundle is in the store, dirs known
  std::vector<std::string> dirs;      // hashed directories
  std::set<std::string> hashes_read;  // subject hashes whose files were read
};

// Adds the certificates of a PEM text to store as X509_load_cert_file adds a
// file's: one after the other, until the first that cannot be read; blocks of
// another kind are passed over. Whether it read to the end and found one.
bool AddPemCertificates(X509_STORE* store, std::string_view pem) {
  BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  int count = 0;
  bool whole = false;
  for (;;) {
    // An empty pass phrase, so that an encrypted block is refused, never prompted for.
    X509* certificate = PEM_read_bio_X509_AUX(in, nullptr, nullptr, const_cast<char*>(""));
    if (certificate == nullptr) {
      whole = count > 0 && ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
      break;
    }
    const bool added = X509_STORE_add_cert(store, certificate) == 1;
    X509_free(certificate);
    if (!added) break;
    ++count;
  }
  BIO_free(in);
  ERR_clear_error();
  return whole;
}

// The store's certificate for the subject name, without a reference of its own.
X509* StoredCertificate(X509_STORE* store, const X509_NAME* name) {
  X509_OBJECT* found =
      X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
  return found == nullptr ? nullptr : X509_OBJECT_get0_X509(found);
}

// "1a2b3c4d": a subject's hash as OpenSSL's directory lookup names its files.
std::string SubjectHashText(const X509_NAME* name) {
  int hashed = 0;
  const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &hashed);
  if (!hashed) return "";
  char text[sizeof "ffffffff"];
  std::snprintf(text, sizeof text, "%08lx", hash);
  return text;
}

// Reads the files of the name's subject in each hashed directory, as
// OpenSSL's directory lookup does: "<hash>.0", ".1", ... until one is missing
// (or holds no certificate), since names that share a hash take the next
// number. Stops at the first directory after which the store knows the name.
void AddHashedCertificates(SystemRootsSource& source, X509_STORE* store, const X509_NAME* name) {
  const std::string hash = SubjectHashText(name);
  if (hash.empty() || !source.hashes_read.insert(hash).second) return;
  for (const std::string& dir : source.dirs) {
    for (int suffix = 0;; ++suffix) {
      std::string pem;
      const std::string path = dir + "/" + hash + "." + std::to_string(suffix);
      if (!source.disk.ReadFile(path, &pem).ok() || !AddPemCertificates(store, pem)) break;
    }
    if (StoredCertificate(store, name) != nullptr) return;
  }
}

// A store lookup that reads the system roots' bundle into the store the first
// time a certificate is not found there, and a hashed directory's files for
// each subject not found otherwise, then answers from the store.
int FindInSystemRoots(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                      X509_OBJECT* result) {
  auto* source = static_cast<SystemRootsSource*>(X509_LOOKUP_get_method_data(lookup));
  if (type != X509_LU_X509 || source == nullptr) return 0;
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  if (!source->located) {
    source->located = true;
    SystemRoots roots =
        LocateSystemRoots([](const char* variable) { return std::getenv(variable); }, source->disk);
    if (!roots.file_pem.empty()) AddPemCertificates(store, roots.file_pem);
    source->dirs = std::move(roots.dirs);
  }
  X509* certificate = StoredCertificate(store, name);
  if (certificate == nullptr) {
    AddHashedCertificates(*source, store, name);
    certificate = StoredCertificate(store, name);
  }
  if (certificate == nullptr) return 0;
  // The caller takes its own reference, like OpenSSL's lookups, which hand out
  // the store's object without one.
  if (X509_OBJECT_set1_X509(result, certificate) != 1) return 0;
  X509_free(certificate);
  return 1;
}

void FreeSystemRootsSource(X509_LOOKUP* lookup) {
  delete static_cast<SystemRootsSource*>(X509_LOOKUP_get_method_data(lookup));
}

X509_LOOKUP_METHOD* SystemRootsLookup() {
  static X509_LOOKUP_METHOD* method = [] {
    X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("kx system roots on demand");
    X509_LOOKUP_meth_set_get_by_subject(made, FindInSystemRoots);
    X509_LOOKUP_meth_set_free(made, FreeSystemRootsSource);
    return made;
  }();
  return method;
}

}  // namespace

void ConfigureTrust(SSL_CTX* ctx, const std::string& extra_ca_pem, Disk& disk) {
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  if (!extra_ca_pem.empty()) {
    BIO* pem = BIO_new_mem_buf(extra_ca_pem.data(), static_cast<int>(extra_ca_pem.size()));
    STACK_OF(X509_INFO)* blocks = PEM_X509_INFO_read_bio(pem, nullptr, nullptr, nullptr);
    for (int i = 0; i < sk_X509_INFO_num(blocks); ++i) {
      X509* certificate = sk_X509_INFO_value(blocks, i)->x509;
      if (certificate != nullptr) X509_STORE_add_cert(store, certificate);
    }
    sk_X509_INFO_pop_free(blocks, X509_INFO_free);
    BIO_free(pem);
    ERR_clear_error();
  }
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store, SystemRootsLookup());
  if (lookup != nullptr) X509_LOOKUP_set_method_data(lookup, new SystemRootsSource(disk));
}

}  // namespace kx
