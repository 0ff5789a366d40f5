/*
 * Runs the Docker half of init/login once the client certificates are stored. It writes the
 * wrapper script under the state-directory lock, then quietly tests the local daemon. Only if the
 * daemon answers does it log in to the registry and show the repository. After that it stores the
 * hosts with setConfig, prints the instructions and finally runs docker with the TLS flags. The
 * pure builders below supply every script line, instruction text and argument vector, so what
 * SetUpDocker runs is what they return.
 */
#include "plugin/docker_setup.h"

#include "platform/process/process.h"
#include "plugin/cf_util.h"
#include "plugin/config_file.h"
#include "plugin/namespace_info.h"
#include "plugin/service_request.h"
#include "terminal/color.h"
#include "terminal/ui.h"

namespace kx {

namespace {

// The ranges are plain ASCII comparisons, so any byte outside them, including every non-ASCII
// byte, counts as unsafe and forces quoting.
bool IsShellSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
}

// docker's own output and input are not wanted, only whether it succeeded.
Status RunDockerQuietly(const std::vector<std::string>& args) {
  ChildCommand command;
  command.program = "docker";
  command.args = args;
  command.input = ChildInput::kNull;
  command.output = ChildOutput::kNull;
  command.error_output = ChildOutput::kNull;
  ChildResult result;
  return RunChild(command, &result);
}

// Logs the local Docker client in to the registry; the password travels on
// standard input. docker's own words are kept for the failure message.
void LogInToRegistry(const EnrolledService& service) {
  ChildCommand login;
  login.program = "docker";
  login.args = RegistryLoginArgs(service.certs.reg_host);
  login.input = ChildInput::kText;
  // The password is the token and the org id joined by '|', written to docker's standard input.
  login.input_text = service.tok + "|" + service.org_id;
  login.output = ChildOutput::kCapture;
  login.error_output = ChildOutput::kCapture;
  // Captured output is capped at 64 KiB (64 << 10), which bounds the docker text quoted in the
  // failure message.
  login.capture_limit = 64 << 10;
  ChildResult result;
  if (Status logged_in = RunChild(login, &result); !logged_in.ok()) {
    StdUI().Failed(
        "The attempt to authenticate with the Ostrel Containers registry at host name %s failed.\n"
        "**** %v\n****%s\n\nThe Docker local daemon might not be running. You can still run Ostrel "
        "Containers on the cloud.",
        service.certs.reg_host, logged_in.message(), result.captured);
  }
}

// The user's private repository, when the service names their namespace.
void ShowRepository(Disk& disk, const EnrolledService& service) {
  const std::string url = service.base_url + "/registry/namespaces";
  debugLog(debugValue, "url", url);
  ServiceReply reply = Request(disk, url, "GET", service.tok, service.space_id);
  // Any status other than 200 just leaves the repository line out; it does not fail init.
  if (!StatusHolds(reply.status, "200")) return;
  StdUI().Prompt("Your private Nimbara repository is URL: %s/%s", service.certs.reg_host,
                 NamespaceFromReply(reply.body));
}

}  // namespace

// An empty word is never treated as safe, so it becomes '' and the shell still reads one empty
// argument; "a b" becomes 'a b'.
std::string ShellQuote(std::string_view word) {
  bool safe = !word.empty();
  for (char c : word) safe = safe && IsShellSafe(c);
  if (safe) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // A single quote cannot appear inside single quotes, so this closes the quote, adds an
      // escaped quote and reopens: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string WrapperScript(const StoredCerts& certs, const std::string& host,
                          const std::string& port) {
  // Host and port are quoted as one word, e.g. "h" and "8443" give -H=h:8443. The trailing "$@"
  // hands the wrapper's own arguments on to docker unchanged.
  return Sprintf("docker --tlsverify --tlscacert=%s --tlscert=%s --tlskey=%s -H=%s",
                 ShellQuote(certs.ca_path), ShellQuote(certs.cert_path), ShellQuote(certs.key_path),
                 ShellQuote(host + ":" + port)) +
         " \"$@\"\n";
}

std::string DockerInstructions(const std::string& host, const std::string& port,
                               const std::string& cert_dir) {
  return "\nYou can choose from two ways to use the Docker CLI with Ostrel Containers:\n" +
         Sprintf(
             "\nOption 1: This option allows you to use \"%s\" for managing containers on Ostrel "
             "Containers while still using the Docker CLI directly to manage your local Docker "
             "host.\n"
             "\tUse this Cloud Foundry Ostrel Containers plug-in without affecting the local "
             "Docker "
             "environment:\n",
             CommandColor(kCommandLine)) +
         "\n\tExample Usage:" + Sprintf("\n\t%s ps", kCommandLine) +
         Sprintf("\n\t%s images\n", kCommandLine) +
         "\nOption 2: Use the Docker CLI directly. In this shell, override the local Docker "
         "environment to "
         "connect to Ostrel Containers by setting these variables. Copy and paste the following "
         "commands:\n"
         "\tNote: Only Docker commands followed by (Docker) are supported with this option. \n\n" +
         " " + CommandColor(Sprintf("\texport DOCKER_HOST=tcp://%s:%s\n", host, port)) + " " +
         CommandColor(Sprintf("\texport DOCKER_CERT_PATH=%s\n", cert_dir)) + " " +
         CommandColor("\texport DOCKER_TLS_VERIFY=1") + "\n" +
         "\n\tExample Usage:" + "\n\tdocker ps" + "\n\tdocker images\n" + "\n";
}

std::vector<std::string> DaemonTestArgs() { return {"docker", "info"}; }

std::vector<std::string> RegistryLoginArgs(const std::string& reg_host) {
  return {"docker", "login", "-u", "bearer", "--password-stdin", reg_host};
}

std::vector<std::string> FinalCheckArgs(const StoredCerts& certs, const std::string& host,
                                        const std::string& port) {
  return {"docker",        "--tlsverify", "--tlscacert",  certs.ca_path, "--tlscert",
          certs.cert_path, "--tlskey",    certs.key_path, "-H",          host + ":" + port};
}

void SetUpDocker(MultiCmd& plugin, Disk& disk, const EnrolledService& service) {
  UI& ui = StdUI();
  ui.Ok();
  ui.Say("Client certificates were retrieved.\n");

  const std::string script = WrapperScript(service.certs, service.host, service.port);
  {
    StateLock lock = LockStateDirectory(disk);
    check(lock.WriteFileSet({{getDockerHome() + "/ostrel-containers", script, 0755, true}}));
  }

  ui.Say("Checking local Docker configuration...");
  // An unreachable daemon is only a warning: the registry login and repository line are skipped,
  // but the configuration is still written and the final check still runs.
  if (!RunDockerQuietly(DaemonTestArgs()).ok()) {
    ui.Warn(
        "Your system was authenticated with the Ostrel Containers API,\nhowever the local Docker "
        "daemon is "
        "not reachable to authenticate it\nwith the Ostrel Containers registry. You can still run "
        "Ostrel "
        "Containers\non the cloud but will not be able to push or pull images.");
  } else {
    ui.Ok();
    ui.SayText("\nAuthenticating with registry at host name " + service.certs.reg_host + "\n");
    LogInToRegistry(service);
    ui.Ok();
    ui.Say("Your container was authenticated with the Ostrel Containers registry.");
    ShowRepository(disk, service);
  }

  debugLog(debugValue, "cf_api", service.cf_api);
  debugLog(debugValue, "host", service.host);
  debugLog(debugValue, "reg_host", service.certs.reg_host);
  // The configuration is written only after the registry login, so a failed login ends the command
  // before the file changes.
  plugin.setConfig(service.host, service.certs.reg_host);

  ui.SayText(DockerInstructions(service.host, service.port, getCertHome(service.host)));
  // A failure of this last TLS run ends the command, but the script, configuration and
  // instructions are already in place by then.
  check(RunDockerQuietly(FinalCheckArgs(service.certs, service.host, service.port)));
}

}  // namespace kx
