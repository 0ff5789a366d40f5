// The state directory under the home directory, the configuration file in it
// ("/.vor/vor-cfg.ini", section DEFAULT) and the certificate directory of a host.
// MultiCmd::getConfig and MultiCmd::setConfig (declared with MultiCmd) read and write it.
#ifndef KX_PLUGIN_CONFIG_FILE_H_
#define KX_PLUGIN_CONFIG_FILE_H_

#include <string>

namespace kx {

std::string getHome();
std::string getDockerHome();
std::string getCertHome(const std::string& host);

}  // namespace kx

#endif  // KX_PLUGIN_CONFIG_FILE_H_
