// Entry point: hands the one plugin object to the host interface.
#include <string>
#include <vector>

#include "platform/cfplugin/plugin.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/plugin_metadata.h"
#include "terminal/ui.h"

int main(int argc, char** argv) {
  kx::InitTerminal();  // before anything prints: terminal test, StdUI, colour decision
  kx::InitPlugin();
  kx::MultiCmd plugin;
  return kx::Start(plugin, std::vector<std::string>(argv, argv + argc));
}
