// The second half of init/login, once the client certificates are stored:
// the wrapper script, the local Docker daemon test, the registry login, the
// private repository line, the final configuration write, the instructions
// for using Docker with the service, and a last run of docker with the TLS
// flags. The pieces of text and argument vectors are pure functions so they
// can be checked on their own.
#ifndef KX_PLUGIN_DOCKER_SETUP_H_
#define KX_PLUGIN_DOCKER_SETUP_H_

#include <string>
#include <string_view>
#include <vector>

#include "plugin/client_certs.h"
#include "plugin/containers_cf_plugin.h"

namespace kx {

// What enrolment hands over to the Docker set-up.
struct EnrolledService {
  std::string tok;
  std::string space_id;
  std::string org_id;
  std::string cf_api;
  std::string host;      // bare host name of the service
  std::string port;      // "8443" unless the service URL carried one
  std::string base_url;  // serviceBaseUrl
  StoredCerts certs;
};

// Runs the steps above, files through disk; every failure ends the command.
void SetUpDocker(MultiCmd& plugin, Disk& disk, const EnrolledService& service);

// A word as the shell reads it back unchanged: as it stands when it holds
// only characters no shell treats specially, else in single quotes.
std::string ShellQuote(std::string_view word);

// The one line of the wrapper script "ostrel-containers".
std::string WrapperScript(const StoredCerts& certs, const std::string& host,
                          const std::string& port);

// The text that explains the two ways of using Docker with the service.
std::string DockerInstructions(const std::string& host, const std::string& port,
                               const std::string& cert_dir);

// The argument vectors of the three docker runs, argv[0] first.
std::vector<std::string> DaemonTestArgs();
// The password goes on standard input, never on the command line.
std::vector<std::string> RegistryLoginArgs(const std::string& reg_host);
std::vector<std::string> FinalCheckArgs(const StoredCerts& certs, const std::string& host,
                                        const std::string& port);

}  // namespace kx

#endif  // KX_PLUGIN_DOCKER_SETUP_H_
