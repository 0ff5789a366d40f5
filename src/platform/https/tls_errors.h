// Texts for TLS failures in the words of Go's crypto/tls and crypto/x509, so
// that a failing handshake reads as it would from the service's Go clients:
// "x509: certificate signed by unknown authority", "x509: certificate is
// valid for a.example, not b.example", "remote error: tls: bad certificate".
#ifndef KX_PLATFORM_HTTPS_TLS_ERRORS_H_
#define KX_PLATFORM_HTTPS_TLS_ERRORS_H_

#include <string>

#include <openssl/ssl.h>

namespace kx {

// Why the server's certificate was refused; empty when it was not.
std::string VerificationFailure(const SSL* ssl, const std::string& host);

// An error from OpenSSL's queue (as Asio reports it): an alert the peer sent,
// or OpenSSL's own reason.
std::string TlsFailure(unsigned long openssl_error);

}  // namespace kx

#endif  // KX_PLATFORM_HTTPS_TLS_ERRORS_H_
