#include "plugin/config_file.h"

#include <string_view>

#include "configuration/config_helpers/helpers.h"
#include "platform/fs/disk.h"
#include "platform/ini/ini_io.h"
#include "platform/status/command_exit.h"
#include "platform/text/strings.h"
#include "plugin/cf_util.h"
#include "plugin/containers_cf_plugin.h"
#include "terminal/color.h"
#include "terminal/ui.h"

namespace kx {

namespace {

constexpr uint32_t kStateDirectoryMode = 0777;
constexpr uint32_t kConfigFileMode = 0666;

std::string ConfigFilePath() { return getDockerHome() + "/vor-cfg.ini"; }

// The keys a new configuration file starts with, in their order.
void SetDefaults(IniFile& config, const std::string& reg_host) {
  config.Set(kDefaultSection, "docker_path", "docker");
  config.Set(kDefaultSection, "os_tenant", "");
  config.Set(kDefaultSection, "cf_path", "cf");
  config.Set(kDefaultSection, "debug_cli", debugValue ? "true" : "false");
  config.Set(kDefaultSection, "os_user", "");
  config.Set(kDefaultSection, "api_key", "");
  config.Set(kDefaultSection, "reg_host", reg_host);
  config.Set(kDefaultSection, "prog_name", "vor");
}

void MakeStateDirectory(Disk& disk) {
  const std::string state_directory = getDockerHome();
  Status status = disk.Stat(state_directory, nullptr);
  if (status.ok()) return;
  if (!status.IsNotFound()) check(status);
  check(disk.MakeDirs(state_directory, kStateDirectoryMode));
}

// A journal of the state directory records the four files of one
// certificate directory, and nothing else.
JournalRules CertificateSets() {
  return {.sets_under = getDockerHome() + "/certs",
          .names = {"ca.pem", "server.pem", "cert.pem", "key.pem"},
          .advice = Sprintf("remove it, then run \"%s init\" again", kCommandLine)};
}

// A state directory that cannot be used, in words that say when it holds a
// set of certificates half replaced.
Status WithUnfinishedSet(Disk& disk, const Status& failure) {
  if (!StateLock::HoldsUnfinishedSet(disk, getDockerHome())) return failure;
  return Status::Error(Sprintf(
      "The client certificates under %s were left half replaced and cannot be completed: %s",
      getDockerHome(), failure.message()));
}

void SayNotice(const StateLock& lock) {
  if (!lock.notice().empty()) StdUI().Warn("%s", lock.notice());
}

}  // namespace

std::string getHome() { return UserHomeDir(); }

std::string getDockerHome() { return getHome() + "/.vor"; }

std::string getCertHome(const std::string& host) {
  std::string_view name = TrimPrefix(TrimPrefix(host, "https://"), "http://");
  return getHome() + "/.vor/certs/" + std::string(name);
}

void CheckStateDirectoryOwner(Disk& disk) {
  if (Status owned = StateLock::CheckOwner(disk, getDockerHome()); !owned.ok()) {
    check(WithUnfinishedSet(disk, owned));
  }
}

StateLock LockStateDirectory(Disk& disk) {
  StateLock lock;
  Status taken = StateLock::ForWriting(disk, getDockerHome(), &lock, CertificateSets());
  SayNotice(lock);
  if (!taken.ok()) check(WithUnfinishedSet(disk, taken));
  return lock;
}

StateLock LockStateForReading(Disk& disk) {
  StateLock lock;
  Status taken = StateLock::ForReading(disk, getDockerHome(), &lock, CertificateSets());
  SayNotice(lock);
  if (taken.ok()) return lock;
  if (StateLock::HoldsUnfinishedSet(disk, getDockerHome())) check(WithUnfinishedSet(disk, taken));
  CheckStateDirectoryOwner(disk);
  return lock;
}

Status LoadStoredKeyPair(Disk& disk, const std::string& cert_dir, ClientKeyPair* pair) {
  StateLock lock = LockStateForReading(disk);
  return ClientKeyPair::Load(disk, cert_dir + "/cert.pem", cert_dir + "/key.pem", pair);
}

Status ReadStoredCa(Disk& disk, const std::string& cert_dir, std::string* pem) {
  Status read = disk.ReadFile(cert_dir + "/ca.pem", pem);
  if (!read.IsNotFound()) return read;
  pem->clear();
  return Status::OK();
}

StoredConfig MultiCmd::getConfig() {
  Disk& disk = disk_;
  CheckStateDirectoryOwner(disk);
  const std::string path = ConfigFilePath();
  if (!disk.Stat(path, nullptr).ok()) {
    StdUI().Say("The Ostrel Containers CLI must be initialized. Enter \"%s\" to initialize it.",
                CommandColor(Sprintf("%s init", kCommandLine)));
    throw CommandExit(1);
  }
  IniFile config;
  check(LoadIniFile(disk, path, &config));
  return {.tkr_host = config.Get(kDefaultSection, "tkr_host"),
          .reg_host = config.Get(kDefaultSection, "reg_host"),
          .debug_cli = config.Get(kDefaultSection, "debug_cli")};
}

// Every save replaces the file atomically, so an interrupted or failed save
// leaves the previous configuration whole; the replacement keeps the mode of
// the file it replaces, as rewriting in place would. A new file also gets
// tkr_host: without it a first `switch` would leave no service host behind,
// and an `init` that fails after its first write would point at "https://".
void MultiCmd::setConfig(const std::string& tkr_host, const std::string& reg_host) {
  Disk& disk = disk_;
  CheckStateDirectoryOwner(disk);
  const std::string path = ConfigFilePath();
  IniFile config;
  FileInfo existing;
  uint32_t mode = kConfigFileMode;
  if (disk.Stat(path, &existing).ok()) {
    mode = existing.permissions & 0777;
    check(LoadIniFile(disk, path, &config));
    config.Set(kDefaultSection, "tkr_host", tkr_host);
    config.Set(kDefaultSection, "reg_host", reg_host);
  } else {
    StdUI().Say("No vor-cfg.ini found on the system. Creating...");
    MakeStateDirectory(disk);
    SetDefaults(config, reg_host);
    config.Set(kDefaultSection, "tkr_host", tkr_host);
  }
  StateLock lock = LockStateDirectory(disk);
  check(SaveIniFile(disk, path, config, mode));
}

}  // namespace kx
