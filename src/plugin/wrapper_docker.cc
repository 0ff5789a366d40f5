// Docker pass-through: docker sub-commands that the plugin does not implement
// run on the local docker client against the service's Docker endpoint,
// authenticated with the client certificate that init stored.
#include "plugin/wrapper_docker.h"

#include "platform/fs/disk.h"
#include "platform/process/process.h"
#include "platform/text/strings.h"
#include "plugin/cf_util.h"
#include "plugin/config_file.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/service_request.h"
#include "terminal/color.h"
#include "terminal/ui.h"

namespace kx {

std::vector<std::string> DockerArguments(const std::string& cert_dir, const std::string& tkr_host,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> argv = {
      "--tlsverify",
      "--tlscacert=" + cert_dir + "/ca.pem",
      "--tlscert=" + cert_dir + "/cert.pem",
      "--tlskey=" + cert_dir + "/key.pem",
      "-H=" + std::string(TrimPrefix(tkr_host, "https://")) + ":" + kServicePort,
  };
  if (args.size() < 2) return argv;
  // A container started through the service runs detached: the plugin ends
  // when docker does. Only an interactive run keeps the terminal attached.
  if (args[1] == "run" && args.size() > 2 && args[2] != "-it") {
    argv.push_back("run");
    argv.push_back("-d");
    argv.insert(argv.end(), args.begin() + 2, args.end());
  } else {
    argv.insert(argv.end(), args.begin() + 1, args.end());
  }
  return argv;
}

void MultiCmd::Kx_docker(const Words& args) {
  std::string cert_dir = getCertHome(tkrHost);
  Status status = disk_.Stat(cert_dir, nullptr);
  if (status.IsNotFound()) {
    StdUI().Failed(
        "The Ostrel Containers CLI must be initialized. Enter \"%s\" to initialize it.\n",
        CommandColor(Sprintf("%s init", kCommandLine)));
  }
  check(status);
  // docker reads the client pair itself: a pair that a killed init left half
  // replaced is made whole first. docker may run for hours (run -it, logs
  // -f), so the lock is let go before it starts, not held by it.
  (void)LockStateForReading(disk_);

  ChildCommand docker;
  docker.program = "docker";
  docker.args = DockerArguments(cert_dir, tkrHost, args);
  debugLog(debugValue, "Handled by Docker CLi", docker.args);
  debugLog(debugValue, "Current in args", args);
  docker.args.insert(docker.args.begin(), "docker");
  docker.input = ChildInput::kInherit;
  docker.output = ChildOutput::kInherit;
  docker.error_output = ChildOutput::kOurStdout;
  ChildResult result;
  if (RunChild(docker, &result).ok()) return;
  if (result.ending == ChildResult::Ending::kExited && result.exit_status == 1) printErr();
  StdUI().Failed("Docker was not found.");
}

}  // namespace kx
