/*
 * Wires StartWith to the real process: TCP dialing to the port given on the command line, printing
 * to standard output, and a 200 ms pause between connection attempts. StartWith first proves the
 * host is reachable with Ping. It then builds one RpcClient on the same dialer for the metadata,
 * minimum-version and Run paths, each of which opens its own connections. Failures print their
 * message and return 1; a host that refuses the minimum version prints its line and returns 0.
 */
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/cfplugin/plugin.h"
#include "platform/cfplugin/rpc_cli_connection.h"
#include "platform/cfplugin/rpc_client.h"
#include "platform/cfplugin/start_with.h"
#include "platform/cfplugin/tcp_dialer.h"
#include "platform/io/write_all.h"

namespace kx {
namespace {

constexpr int kConnectionAttempts = 5;

// Opens and closes one connection without sending anything, so that a host
// that is not there is reported before any work is done.
Status Ping(Dialer& dialer, const StartEnvironment& environment) {
  // Holds the latest dial error; after five failures it is the fifth that gets printed.
  Status dialed;
  for (int attempt = 0; attempt < kConnectionAttempts; ++attempt) {
    // The stream is dropped at the end of each pass, so the probe connection is closed unused.
    std::unique_ptr<Stream> stream;
    dialed = dialer.Dial(&stream);
    if (dialed.ok()) return dialed;
    // The pause also follows the last failed attempt, before the error is returned.
    environment.pause();
  }
  return dialed;
}

}  // namespace

int StartWith(Plugin& plugin, const std::vector<std::string>& argv,
              const StartEnvironment& environment) {
  if (argv.size() < 2) {
    environment.print("This cf CLI plugin is not intended to be run on its own\n\n");
    return 1;
  }
  std::unique_ptr<Dialer> dialer = environment.dialer_for(argv[1]);
  if (Status reached = Ping(*dialer, environment); !reached.ok()) {
    environment.print(reached.message() + "\n");
    return 1;
  }
  RpcClient client(*dialer);
  // Metadata is asked for on every run, since both the SendMetadata and the minimum-version paths
  // use it.
  const PluginMetadata metadata = plugin.GetMetadata();

  // Only exactly three words qualify: {path, port, "SendMetadata", "x"} goes on to Run with
  // {"SendMetadata", "x"}.
  if (argv.size() == 3 && argv[2] == "SendMetadata") {
    const HostAnswer<bool> accepted =
        BoolAnswer(client.CallWithMetadata("CliRpcCmd.SetPluginMetadata", metadata));
    if (!accepted.status.ok()) {
      environment.print(accepted.status.message() + "\n");
      return 1;
    }
    // A false from the host means exit 1 with nothing printed.
    return accepted.value ? 0 : 1;
  }

  // An all-zero MinCliVersion means no minimum, so no version call is made; {6, 7, 0} would be
  // sent as "6.7.0".
  if (metadata.MinCliVersion != VersionType{}) {
    const std::string version = VersionText(metadata.MinCliVersion);
    const HostAnswer<bool> recent =
        BoolAnswer(client.CallWithString("CliRpcCmd.IsMinCliVersion", version));
    if (!recent.status.ok()) {
      environment.print(recent.status.message() + "\n");
      return 1;
    }
    if (!recent.value) {
      environment.print("Minimum CLI version " + version +
                        " is required to run this plugin command\n\n");
      return 0;
    }
  }

  RpcCliConnection connection(client);
  // Run sees argv from the third entry on; with only path and port it gets an empty list.
  plugin.Run(connection, std::vector<std::string>(argv.begin() + 2, argv.end()));
  return 0;
}

int Start(Plugin& plugin, const std::vector<std::string>& argv) {
  StartEnvironment environment;
  environment.dialer_for = [](const std::string& port) {
    return std::make_unique<TcpDialer>(port);
  };
  environment.print = [](std::string_view text) { WriteAllBestEffort(STDOUT_FILENO, text); };
  environment.pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); };
  return StartWith(plugin, argv, environment);
}

}  // namespace kx
