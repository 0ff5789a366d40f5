// The built-in names of the service's environments and download hosts, kept in
// one place. Every built-in host lives under the reserved ".example" domain so
// that no built-in name points at a host someone else owns.
#ifndef KX_PLUGIN_ENVIRONMENTS_H_
#define KX_PLUGIN_ENVIRONMENTS_H_

namespace kx {

// The cloud platform's production API endpoint, used by `kx update`.
inline constexpr char kProductionApiEndpoint[] = "https://api.ng.ostrel.example";

// Host label of the container service: "https://api.REGION" becomes
// "https://" + kServiceHostLabel + ".REGION" for init/login.
inline constexpr char kServiceHostLabel[] = "containers-api";

}  // namespace kx

#endif  // KX_PLUGIN_ENVIRONMENTS_H_
