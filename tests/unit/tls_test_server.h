// A certificate authority and a one-connection TLS server for the HTTPS
// client's tests. The server listens on 127.0.0.1 (an ephemeral port), serves
// exactly one connection on its own thread with a scripted reply written
// byte for byte, and records what it received. Waiting is bounded, so a
// client that never connects fails the test instead of hanging it.
#ifndef KX_TESTS_UNIT_TLS_TEST_SERVER_H_
#define KX_TESTS_UNIT_TLS_TEST_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace kx::testing {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

inline std::string KeyPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

inline std::string CertPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

// A key and its certificate.
struct Identity {
  KeyPtr key;
  CertPtr cert;
  std::string KeyText() const { return KeyPem(key.get()); }
  std::string CertText() const { return CertPem(cert.get()); }
};

inline void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for common_name with subject alternative names such as
// "IP:127.0.0.1,DNS:service.test", signed by issuer (self-signed without one).
inline Identity MakeIdentity(const std::string& common_name, const std::string& alt_names,
                             const Identity* issuer, bool is_ca) {
  Identity made;
  made.key.reset(EVP_EC_gen("P-256"));
  made.cert.reset(X509_new());
  X509* cert = made.cert.get();
  X509_set_version(cert, 2);
  static long serial = 1;
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
  X509_set_pubkey(cert, made.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  X509* issuer_cert = issuer ? issuer->cert.get() : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuer_cert));
  AddExtension(cert, issuer_cert, NID_basic_constraints, is_ca ? "critical,CA:TRUE" : "CA:FALSE");
  if (!alt_names.empty()) AddExtension(cert, issuer_cert, NID_subject_alt_name, alt_names);
  X509_sign(cert, issuer ? issuer->key.get() : made.key.get(), EVP_sha256());
  return made;
}

// What one connection brought.
struct Received {
  std::string connect_head;  // the CONNECT request when the server acted as a proxy
  std::string request;       // request line, headers and body as received
  std::string server_name;   // the name the client sent (SNI), if any
  bool client_cert_verified = false;
};

struct ServerScript {
  std::string reply;               // written after the request, byte for byte
  bool reset_after_reply = false;  // end with a TCP reset instead of a close
  bool act_as_proxy = false;       // read a CONNECT first and answer connect_reply
  std::string connect_reply = "HTTP/1.1 200 Connection established\r\n\r\n";
};

class TlsTestServer {
 public:
  // Presents identity; asks for a client certificate signed by client_ca.
  TlsTestServer(const Identity& identity, const Identity& client_ca) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, identity.cert.get());
    SSL_CTX_use_PrivateKey(ctx_, identity.key.get());
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx_), client_ca.cert.get());
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });

    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }

  ~TlsTestServer() {
    if (thread_.joinable()) thread_.join();
    close(listener_);
    SSL_CTX_free(ctx_);
  }

  uint16_t port() const { return port_; }

  void Serve(ServerScript script) {
    thread_ = std::thread([this, script = std::move(script)] { ServeOne(script); });
  }

  // Waits for the connection to end and returns what it brought.
  const Received& Finish() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  static bool WaitReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 10000) == 1;
  }

  // Reads a plain-text head up to the blank line.
  static std::string ReadPlainHead(int fd) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && WaitReadable(fd) && read(fd, &c, 1) == 1) {
      head.push_back(c);
    }
    return head;
  }

  static size_t ContentLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
  }

  void ServeOne(const ServerScript& script) {
    if (!WaitReadable(listener_)) return;
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    if (script.act_as_proxy) {
      received_.connect_head = ReadPlainHead(fd);
      (void)!write(fd, script.connect_reply.data(), script.connect_reply.size());
      if (script.connect_reply.find(" 200 ") == std::string::npos) {
        close(fd);
        return;
      }
    }
    SSL* ssl = SSL_new(ctx_);
    // A file-descriptor BIO: the release build's OpenSSL has no socket BIOs.
    BIO* connection = BIO_new_fd(fd, BIO_NOCLOSE);
    SSL_set_bio(ssl, connection, connection);
    if (WaitReadable(fd) && SSL_accept(ssl) == 1) {
      received_.client_cert_verified =
          SSL_get0_peer_certificate(ssl) != nullptr && SSL_get_verify_result(ssl) == X509_V_OK;
      if (const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name)) {
        received_.server_name = name;
      }
      std::string& request = received_.request;
      char buffer[4096];
      size_t wanted = std::string::npos;
      while (request.size() < wanted) {
        int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
        size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos) wanted = end + 4 + ContentLength(request.substr(0, end + 2));
      }
      if (!script.reply.empty())
        SSL_write(ssl, script.reply.data(), static_cast<int>(script.reply.size()));
    }
    if (script.reset_after_reply) {
      linger hard{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    SSL_free(ssl);
    close(fd);
    ERR_clear_error();
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  Received received_;
};

}  // namespace kx::testing

#endif  // KX_TESTS_UNIT_TLS_TEST_SERVER_H_
