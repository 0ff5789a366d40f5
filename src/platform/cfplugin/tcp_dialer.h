// Connections to the host's RPC server: TCP to 127.0.0.1 (the host listens on
// IPv4 loopback only) at the port the host gave on the command line. Errors
// read like Go's net package errors ("dial tcp 127.0.0.1:P: connect: ...").
#ifndef KX_PLATFORM_CFPLUGIN_TCP_DIALER_H_
#define KX_PLATFORM_CFPLUGIN_TCP_DIALER_H_

#include <memory>
#include <string>

#include "platform/cfplugin/dialer.h"

namespace kx {

class TcpDialer : public Dialer {
 public:
  // port: the decimal port as the host passed it.
  explicit TcpDialer(std::string port) : port_(std::move(port)) {}
  Status Dial(std::unique_ptr<Stream>* stream) override;

 private:
  std::string port_;
};

}  // namespace kx

#endif  // KX_PLATFORM_CFPLUGIN_TCP_DIALER_H_
