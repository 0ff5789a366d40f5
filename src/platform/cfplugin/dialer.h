// The seam between the host protocol and the operating system: the means of
// opening a byte stream to the host's RPC server. Production uses TCP to
// 127.0.0.1 (tcp_dialer.h); tests script both ends in memory.
#ifndef KX_PLATFORM_CFPLUGIN_DIALER_H_
#define KX_PLATFORM_CFPLUGIN_DIALER_H_

#include <memory>

#include "platform/net/stream.h"
#include "platform/status/status.h"

namespace kx {

class Dialer {
 public:
  virtual ~Dialer() = default;
  // Opens a new connection to the host; the error is the dial error.
  virtual Status Dial(std::unique_ptr<Stream>* stream) = 0;
};

}  // namespace kx

#endif  // KX_PLATFORM_CFPLUGIN_DIALER_H_
