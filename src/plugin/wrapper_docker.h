// The argument vector of the Docker pass-through (MultiCmd::Kx_docker): the
// five TLS flags that point docker at the container service, then the user's
// words, with "-d" put after "run" unless the run is interactive ("run -it").
#ifndef KX_PLUGIN_WRAPPER_DOCKER_H_
#define KX_PLUGIN_WRAPPER_DOCKER_H_

#include <string>
#include <vector>

namespace kx {

// cert_dir: the service host's certificate directory; tkr_host: the service
// URL; args: the dispatcher's words ("kx", the sub-command, its arguments).
// The result does not include docker's own name.
std::vector<std::string> DockerArguments(const std::string& cert_dir, const std::string& tkr_host,
                                         const std::vector<std::string>& args);

}  // namespace kx

#endif  // KX_PLUGIN_WRAPPER_DOCKER_H_
