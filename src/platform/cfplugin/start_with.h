// Start with its operating-system parts passed in, so that the hand-shake
// with the host can run in tests without processes, sockets or sleeping.
//
// The steps, as Go's plugin library takes them: fewer than two arguments is
// not a run under the host; make sure the host answers (5 attempts, a pause
// after each failure; the last dial error on one line, exit 1); exactly
// [path, port, "SendMetadata"] sends the metadata (exit 0 if the host accepts
// it, 1 otherwise); else a non-zero MinCliVersion is put to the host (too old:
// the minimum-version line and exit 0); then Run gets the words after the port.
#ifndef KX_PLATFORM_CFPLUGIN_START_WITH_H_
#define KX_PLATFORM_CFPLUGIN_START_WITH_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cfplugin/dialer.h"
#include "platform/cfplugin/plugin.h"

namespace kx {

struct StartEnvironment {
  std::function<std::unique_ptr<Dialer>(const std::string& port)> dialer_for;
  std::function<void(std::string_view)> print;  // standard output
  std::function<void()> pause;                  // after a failed connection attempt
};

int StartWith(Plugin& plugin, const std::vector<std::string>& argv,
              const StartEnvironment& environment);

}  // namespace kx

#endif  // KX_PLATFORM_CFPLUGIN_START_WITH_H_
