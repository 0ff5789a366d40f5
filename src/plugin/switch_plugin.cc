// The hidden `switch`: points the plugin at another of the service's
// environments without a new init, provided init has stored a client
// certificate pair for that environment's service host.
#include <string>

#include "platform/https/client_key_pair.h"
#include "plugin/cf_util.h"
#include "plugin/config_file.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/environments.h"
#include "plugin/header_trace.h"
#include "terminal/color.h"
#include "terminal/ui.h"

namespace kx {

namespace {

// The environment whose short name or service host is the word, letter case included.
const SwitchEnvironment* FindSwitchEnvironment(const std::string& word) {
  for (const SwitchEnvironment& env : switchEnvironments) {
    if (word == env.short_name || word == env.service_host) return &env;
  }
  return nullptr;
}

// Returns only when the client certificate pair stored for host loads.
void checkCert(Disk& disk, const std::string& host) {
  const std::string dir = getCertHome(host);
  ClientKeyPair pair;
  if (!LoadStoredKeyPair(disk, dir, &pair).ok()) {
    StdUI().Failed(
        "Error on switching env. You need to \"%s\" to that env first before you can switch env.\n",
        CommandColor(Sprintf("%s init", kCommandLine)));
  }
  // The pair holds the private key, so the trace names the files instead.
  debugLog(debugValue,
           "Cert: ", Sprintf("{Certificate:%s/cert.pem PrivateKey:%s}", dir, kPrivateDataHidden));
}

}  // namespace

void MultiCmd::Switch(const Words& args) {
  const std::string word = args.size() > 1 ? args[1] : "";
  const SwitchEnvironment* env = FindSwitchEnvironment(word);
  if (env == nullptr) {
    StdUI().Failed(
        "Invalid Input. Enter \"%s\" to switch env.\n",
        CommandColor(Sprintf("%s switch [ %s , %s , %s , %s ]", kCommandLine,
                             kProdEnvironment.service_host, kProdLondonEnvironment.service_host,
                             kStageEnvironment.service_host, kDevEnvironment.service_host)));
  }
  checkCert(disk_, env->service_host);
  setConfig(env->service_host, env->registry_host);
  StdUI().Ok();
  StdUI().Say("Your container was authenticated with the Ostrel Containers registry on %s", word);
}

}  // namespace kx
