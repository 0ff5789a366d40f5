#include "plugin/client_certs.h"

#include <string>
#include <vector>

#include "platform/fs/state_lock.h"
#include "platform/json/json_reader.h"
#include "platform/net/host_port.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"
#include "plugin/cf_util.h"
#include "plugin/config_file.h"
#include "terminal/ui.h"

namespace kx {

namespace {

// Every value is read as any JSON kind so that a null, a number or an object
// in place of a PEM text is judged by the checks below, not by the decoder.
struct ClientCertBundle {
  json::AnyValue ca_cert;
  json::AnyValue server_cert;
  json::AnyValue user_cert;
  json::AnyValue user_key;
  json::AnyValue reg_host;
};

const json::Record<ClientCertBundle>& BundleRecord() {
  static const json::Record<ClientCertBundle> record =
      json::Record<ClientCertBundle>("ClientCertBundle")
          .Any("ca_cert", &ClientCertBundle::ca_cert)
          .Any("server_cert", &ClientCertBundle::server_cert)
          .Any("user_cert", &ClientCertBundle::user_cert)
          .Any("user_key", &ClientCertBundle::user_key)
          .Any("reg_host", &ClientCertBundle::reg_host);
  return record;
}

bool IsText(const json::AnyValue& value) { return value.kind == json::AnyValue::Kind::kText; }

bool IsPemText(const json::AnyValue& value) { return IsText(value) && !value.text.empty(); }

// The registry host becomes the last word of `docker login` and a line of the
// configuration file. Empty, docker would log in to its default public
// registry with the user's token; with a leading "-" it would read it as an
// option; white space or a control character breaks the file's line.
Status CheckRegistryHost(const std::string& reg_host) {
  auto refused = [&](const char* fault) {
    return Status::Error(
        Sprintf("The attempt to get certificates failed: the registry host %q in the reply %s. Try "
                "again later.",
                reg_host, fault));
  };
  if (reg_host.empty()) return refused("is empty");
  if (reg_host[0] == '-') return refused("begins with \"-\"");
  if (HoldsSpaceOrControl(reg_host)) return refused("holds white space or a control character");
  return Status::OK();
}

}  // namespace

ParsedUrl urlParsing(std::string str) {
  ParsedUrl parsed;
  if (str.starts_with("http")) {
    parsed.url = str;
    str = std::string(TrimPrefix(TrimPrefix(str, "https://"), "http://"));
  } else {
    parsed.url = "https://" + str;
  }
  const HostPortText host_port = CutHostPort(str);
  parsed.api = std::string(host_port.host);
  parsed.port = std::string(host_port.port);
  return parsed;
}

std::string defRegistry(const std::string& service_url) {
  return "registry" + std::string(TrimPrefix(service_url, "https://api"));
}

StoredCerts getCerts(Disk& disk, std::string_view jsonStr, const std::string& service_url) {
  ClientCertBundle bundle;
  check(json::DecodeStrict(jsonStr, BundleRecord(), &bundle));
  if (!IsText(bundle.reg_host)) {
    StdUI().Failed(
        "The attempt to get certificates failed: the reply names no registry host. Try again "
        "later.");
  }
  check(CheckRegistryHost(bundle.reg_host.text));
  for (const json::AnyValue* pem :
       {&bundle.ca_cert, &bundle.server_cert, &bundle.user_cert, &bundle.user_key}) {
    if (!IsPemText(*pem))
      StdUI().Failed("The attempt to get certificates failed. Try again later.");
  }

  const std::string directory = getCertHome(service_url);
  check(disk.MakeDirs(directory, 0777));
  StdUI().SayText(Sprintf("Client certificates are being stored in %s...\n", directory));

  StoredCerts stored{directory + "/ca.pem", directory + "/cert.pem", directory + "/key.pem",
                     bundle.reg_host.text};
  StateLock lock = LockStateDirectory(disk);
  check(lock.WriteFileSet({
      {stored.ca_path, bundle.ca_cert.text, 0666},
      {directory + "/server.pem", bundle.server_cert.text, 0666},
      {stored.cert_path, bundle.user_cert.text, 0666},
      {stored.key_path, bundle.user_key.text, 0600},
  }));
  return stored;
}

}  // namespace kx
