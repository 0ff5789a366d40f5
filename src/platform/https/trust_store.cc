#include "platform/https/trust_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdlib>

namespace kx {

const char* const kWellKnownRootBundles[6] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Gentoo, Arch
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL 6
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // CentOS, RHEL 7
    "/etc/ssl/cert.pem",                                  // Alpine
};

SystemRoots LocateSystemRoots(const GetEnvFn& get_env, const FileExistsFn& exists) {
  SystemRoots roots;
  const char* file = get_env("SSL_CERT_FILE");
  const char* dirs = get_env("SSL_CERT_DIR");
  bool file_set = file != nullptr && file[0] != '\0';
  bool dirs_set = dirs != nullptr && dirs[0] != '\0';
  if (file_set) roots.file = file;
  if (dirs_set) {
    std::string list = dirs;
    size_t start = 0;
    while (start <= list.size()) {
      size_t colon = list.find(':', start);
      if (colon == std::string::npos) colon = list.size();
      if (colon > start) roots.dirs.push_back(list.substr(start, colon - start));
      start = colon + 1;
    }
  }
  if (file_set || dirs_set) return roots;
  for (const char* bundle : kWellKnownRootBundles) {
    if (exists(bundle)) {
      roots.file = bundle;
      break;
    }
  }
  return roots;
}

namespace {

// A store lookup that reads the system roots into the store the first time a
// certificate is not found there, then answers from the store.
int FindInSystemRoots(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                      X509_OBJECT* result) {
  if (type != X509_LU_X509) return 0;
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  if (X509_LOOKUP_get_method_data(lookup) == nullptr) {
    static char loaded_marker;
    X509_LOOKUP_set_method_data(lookup, &loaded_marker);
    SystemRoots roots = LocateSystemRoots(
        [](const char* variable) { return std::getenv(variable); },
        [](const std::string& path) { return access(path.c_str(), R_OK) == 0; });
    if (!roots.file.empty()) X509_load_cert_file(lookup, roots.file.c_str(), X509_FILETYPE_PEM);
    if (!roots.dirs.empty()) {
      // Hashed directories are read one certificate at a time by OpenSSL's own
      // lookup, which this adds behind itself.
      X509_LOOKUP* dir_lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
      for (const std::string& dir : roots.dirs) {
        X509_LOOKUP_add_dir(dir_lookup, dir.c_str(), X509_FILETYPE_PEM);
      }
    }
    ERR_clear_error();
  }
  X509_OBJECT* found =
      X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
  if (found == nullptr) return 0;
  // The caller takes its own reference, like OpenSSL's lookups, which hand out
  // the store's object without one.
  X509* certificate = X509_OBJECT_get0_X509(found);
  if (X509_OBJECT_set1_X509(result, certificate) != 1) return 0;
  X509_free(certificate);
  return 1;
}

X509_LOOKUP_METHOD* SystemRootsLookup() {
  static X509_LOOKUP_METHOD* method = [] {
    X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("kx system roots on demand");
    X509_LOOKUP_meth_set_get_by_subject(made, FindInSystemRoots);
    return made;
  }();
  return method;
}

}  // namespace

void ConfigureTrust(SSL_CTX* ctx, const std::string& extra_ca_pem) {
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
  X509_STORE_add_lookup(store, SystemRootsLookup());
}

}  // namespace kx
