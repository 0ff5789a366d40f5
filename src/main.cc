// Entry point: hands the one plugin object to the host interface.
#include <signal.h>

#include <string>
#include <vector>

#include "platform/cfplugin/plugin.h"
#include "platform/fs/disk.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/plugin_metadata.h"
#include "terminal/ui.h"

int main(int argc, char** argv) {
  // Output that nobody reads any more (`cf kx init | head -3`) must not end a
  // command halfway: a failed write is ignored instead. Children start with
  // the default action again (see process.h).
  signal(SIGPIPE, SIG_IGN);
  kx::InitTerminal();  // before anything prints: terminal test, StdUI, colour decision
  kx::InitPlugin();
  kx::MultiCmd plugin(kx::SystemDisk());
  return kx::Start(plugin, std::vector<std::string>(argv, argv + argc));
}
