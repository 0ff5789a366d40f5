// The built-in names of the service's environments and download hosts, kept in
// one place. Every built-in host lives under the reserved ".example" domain so
// that no built-in name points at a host someone else owns.
#ifndef KX_PLUGIN_ENVIRONMENTS_H_
#define KX_PLUGIN_ENVIRONMENTS_H_

#include <array>

namespace kx {

// The cloud platform's production API endpoint, used by `kx update`.
inline constexpr char kProductionApiEndpoint[] = "https://api.ng.ostrel.example";

// Host label of the container service: "https://api.REGION" becomes
// "https://" + kServiceHostLabel + ".REGION" for init/login.
inline constexpr char kServiceHostLabel[] = "containers-api";

// Host label of the server of the version document and the plugin downloads
// within the API endpoint's domain ("api" is replaced by it).
inline constexpr char staticLabel[] = "downloads";

// The documentation page that lists the plug-in's versions and their changes.
inline constexpr char kPluginVersionsPage[] =
    "https://docs.ostrel.example/containers/container_cli_cfic_versions.html";

// One environment of the service that `kx switch` can point the plugin at.
struct SwitchEnvironment {
  const char* short_name;
  const char* service_host;  // host name only: no scheme, no port
  const char* registry_host;
};

inline constexpr SwitchEnvironment kStageEnvironment = {
    "stage", "containers-api.stage1.ostrel.example", "registry.stage1.ostrel.example"};
inline constexpr SwitchEnvironment kDevEnvironment = {"dev", "containers-api.dev.ostrel.example",
                                                      "registry.dev.ostrel.example"};
inline constexpr SwitchEnvironment kProdEnvironment = {"prod", "containers-api.ng.ostrel.example",
                                                       "registry.ng.ostrel.example"};
inline constexpr SwitchEnvironment kProdLondonEnvironment = {
    "prod_gb", "containers-api.eu-gb.ostrel.example", "registry.eu-gb.ostrel.example"};

inline constexpr std::array<SwitchEnvironment, 4> switchEnvironments = {
    kStageEnvironment, kDevEnvironment, kProdEnvironment, kProdLondonEnvironment};

}  // namespace kx

#endif  // KX_PLUGIN_ENVIRONMENTS_H_
