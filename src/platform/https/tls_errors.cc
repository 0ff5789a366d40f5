/*
 * Turns OpenSSL's verification result and error codes into Go-style error text.
 * VerificationFailure maps the verify result to a fixed message. For a host mismatch it calls
 * HostMismatch, which reads the leaf's subject alternative names through SubjectAltNames.
 * HostMismatch then lists the DNS or the IP names, depending on the kind of host wanted.
 * TlsFailure splits a packed OpenSSL error into library and reason, naming peer alerts through
 * AlertName. Nothing is cached; each call reads only the SSL object or the error code it is given.
 */
#include "platform/https/tls_errors.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <vector>

#include "platform/net/ip_address.h"

namespace kx {

namespace {

// Holds the leaf's DNS names as written and its IP addresses as text, each in certificate order.
struct Names {
  std::vector<std::string> dns;
  std::vector<std::string> ips;
};

// Only 4- or 16-byte addresses are formatted; any other length yields an empty string, which still
// takes a place in the list.
std::string IpText(const ASN1_OCTET_STRING* ip) {
  char text[INET6_ADDRSTRLEN] = "";
  int length = ASN1_STRING_length(ip);
  const unsigned char* data = ASN1_STRING_get0_data(ip);
  if (length == 4) inet_ntop(AF_INET, data, text, sizeof text);
  if (length == 16) inet_ntop(AF_INET6, data, text, sizeof text);
  return text;
}

Names SubjectAltNames(X509* certificate) {
  Names names;
  // X509_get_ext_d2i gives null when there is no SAN extension. sk_GENERAL_NAME_num is then
  // negative, so the loop does not run.
  auto* sans = static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; i < sk_GENERAL_NAME_num(sans); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(sans, i);
    if (name->type == GEN_DNS) {
      const ASN1_IA5STRING* dns = name->d.dNSName;
      // The name is built from pointer and length, so it is not cut at an embedded NUL byte.
      names.dns.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                             ASN1_STRING_length(dns));
    } else if (name->type == GEN_IPADD) {
      names.ips.push_back(IpText(name->d.iPAddress));
    }
  }
  GENERAL_NAMES_free(sans);
  return names;
}

std::string Join(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += ", ";
    joined += item;
  }
  return joined;
}

// Go's HostnameError.
std::string HostMismatch(const SSL* ssl, const std::string& host) {
  // The first certificate of the peer's chain is the server's own, whose names are listed.
  STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
  if (sk_X509_num(chain) == 0) return "x509: certificate is not valid for " + host;
  Names names = SubjectAltNames(sk_X509_value(chain, 0));
  std::string valid;
  if (IsIpLiteral(host)) {
    if (names.ips.empty()) {
      return "x509: cannot validate certificate for " + host +
             " because it doesn't contain any IP SANs";
    }
    valid = Join(names.ips);
  } else {
    valid = Join(names.dns);
  }
  // This is reached when the list for the host's kind is empty, such as a name host and a
  // certificate with only IP SANs.
  if (valid.empty())
    return "x509: certificate is not valid for any names, but wanted to match " + host;
  return "x509: certificate is valid for " + valid + ", not " + host;
}

// Go's names of TLS alerts.
const char* AlertName(int alert) {
  // An unlisted alert number gives null, so the caller prints the number instead.
  switch (alert) {
    case 0: return "close notify";
    case 10: return "unexpected message";
    case 20: return "bad record MAC";
    case 21: return "decryption failed";
    case 22: return "record overflow";
    case 30: return "decompression failure";
    case 40: return "handshake failure";
    case 42: return "bad certificate";
    case 43: return "unsupported certificate";
    case 44: return "revoked certificate";
    case 45: return "expired certificate";
    case 46: return "unknown certificate";
    case 47: return "illegal parameter";
    case 48: return "unknown certificate authority";
    case 49: return "access denied";
    case 50: return "error decoding message";
    case 51: return "error decrypting message";
    case 70: return "protocol version not supported";
    case 71: return "insufficient security level";
    case 80: return "internal error";
    case 86: return "inappropriate fallback";
    case 90: return "user canceled";
    case 100: return "no renegotiation";
    case 109: return "missing extension";
    case 110: return "unsupported extension";
    case 112: return "unrecognized name";
    case 115: return "unknown PSK identity";
    case 116: return "certificate required";
    case 120: return "no application protocol";
  }
  return nullptr;
}

}  // namespace

std::string VerificationFailure(const SSL* ssl, const std::string& host) {
  // Several unknown-issuer results share one message, and expired and not-yet-valid share another.
  // Any other result uses OpenSSL's own text after "x509: ".
  long result = SSL_get_verify_result(ssl);
  switch (result) {
    case X509_V_OK: return "";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return "x509: certificate signed by unknown authority";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return HostMismatch(ssl, host);
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: return "x509: certificate has expired or is not yet valid";
  }
  return std::string("x509: ") + X509_verify_cert_error_string(result);
}

std::string TlsFailure(unsigned long openssl_error) {
  int reason = ERR_GET_REASON(openssl_error);
  // Only SSL-library reasons can be alerts or record-format errors; codes from other libraries
  // fall through to OpenSSL's text.
  if (ERR_GET_LIB(openssl_error) == ERR_LIB_SSL) {
    // Alerts from the peer are reported as SSL_AD_REASON_OFFSET + the alert.
    if (reason >= SSL_AD_REASON_OFFSET && reason < SSL_AD_REASON_OFFSET + 256) {
      // An alert of 42 gives "remote error: tls: bad certificate"; an unlisted 200 gives "remote
      // error: tls: alert(200)".
      int alert = reason - SSL_AD_REASON_OFFSET;
      const char* name = AlertName(alert);
      return std::string("remote error: tls: ") +
             (name ? name : "alert(" + std::to_string(alert) + ")");
    }
    // Both reasons come from a first record that does not parse as TLS, so they share one text.
    if (reason == SSL_R_WRONG_VERSION_NUMBER || reason == SSL_R_PACKET_LENGTH_TOO_LONG) {
      return "tls: first record does not look like a TLS handshake";
    }
  }
  // A code with no reason string is shown as its decimal value.
  const char* text = ERR_reason_error_string(openssl_error);
  return std::string("tls: ") + (text ? text : "error " + std::to_string(openssl_error));
}

}  // namespace kx
