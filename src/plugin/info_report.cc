/*
 * Turns the replies of the information report's queries into the texts it prints: the version, the
 * usage figures, the count of bound addresses and the system messages. Each *FromReply function
 * decodes with DecodeTolerant against a static record, so missing members keep their defaults, and
 * then formats the result. InfoLine aligns each title and value with elastic tabs. The nine texts
 * from UsageFromReply must stay in the order of kUsageTitles, because the two are paired by
 * position.
 */
#include "plugin/info_report.h"

#include "platform/json/json_reader.h"
#include "platform/text/elastic_tabs.h"

namespace kx {
namespace {

// Every title is at most 22 code points, so values line up after 27.
constexpr size_t kTitleWidth = 24;
// Passed to ElasticTabs together with kTitleWidth, the same for every line.
constexpr size_t kTitlePadding = 1;

// The replies hold more members than the report shows; only the shown ones
// are read, which decodes the rest no differently.
struct Version_info {
  std::string Version;
  std::string BuildId;
  std::string BuildTime;
};

// One figures record serves both Limits and Usage.
struct UsageFigures {
  int64_t containers = 0;
  int64_t floating_ips = 0;
  int64_t memory_MB = 0;
  int64_t running = 0;
  int64_t vcpu = 0;
};

struct Usage_info {
  UsageFigures Limits;
  UsageFigures Usage;
};

// An address counts as bound when its ContainerId is not empty.
struct Binding {
  std::string ContainerId;
};

struct bind_info {
  std::string IpAddress;
  Binding Bindings;
};

struct Message_info {
  std::string message;
  std::string created_date;
};

const json::Record<Version_info>& VersionRecord() {
  static const json::Record<Version_info> record = json::Record<Version_info>("Version_info")
                                                       .Text("Version", &Version_info::Version)
                                                       .Text("BuildId", &Version_info::BuildId)
                                                       .Text("BuildTime", &Version_info::BuildTime);
  return record;
}

const json::Record<Usage_info>& UsageRecord() {
  static const json::Record<UsageFigures> figures =
      json::Record<UsageFigures>()
          .Integer("containers", &UsageFigures::containers)
          .Integer("floating_ips", &UsageFigures::floating_ips)
          .Integer("memory_MB", &UsageFigures::memory_MB)
          .Integer("running", &UsageFigures::running)
          .Integer("vcpu", &UsageFigures::vcpu);
  static const json::Record<Usage_info> record = json::Record<Usage_info>("Usage_info")
                                                     .Object("Limits", &Usage_info::Limits, figures)
                                                     .Object("Usage", &Usage_info::Usage, figures);
  return record;
}

const json::Record<bind_info>& BindRecord() {
  static const json::Record<Binding> binding =
      json::Record<Binding>().Text("ContainerId", &Binding::ContainerId);
  static const json::Record<bind_info> record =
      json::Record<bind_info>("bind_info")
          .Text("IpAddress", &bind_info::IpAddress)
          .Object("Bindings", &bind_info::Bindings, binding);
  return record;
}

const json::Record<Message_info>& MessageRecord() {
  static const json::Record<Message_info> record =
      json::Record<Message_info>("Message_info")
          .Text("message", &Message_info::message)
          .Text("created_date", &Message_info::created_date);
  return record;
}

}  // namespace

// Index i names the i-th text that UsageFromReply returns, so reordering one list requires
// reordering the other.
const std::array<const char*, 9> kUsageTitles = {
    "Containers limit",  "Containers usage",   "Containers running",
    "CPU limit (cores)", "CPU usage (cores)",  "Memory limit(MB)",
    "Memory usage(MB)",  "Floating IPs limit", "Floating IPs allocated",
};

std::string InfoLine(const std::string& title, const std::string& value) {
  // The tab ends the title cell, so " : value" starts at the same column on every line.
  return ElasticTabs(title + "\t : " + value + "\n", kTitleWidth, kTitlePadding);
}

// A negative figure such as -1 means no limit and prints "Unlimited"; 0 prints "0".
std::string proc_str(int64_t num) { return num < 0 ? "Unlimited" : std::to_string(num); }

std::string VersionFromReply(std::string_view body) {
  Version_info version;
  json::DecodeTolerant(body, VersionRecord(), &version);
  // Missing members stay empty but the spaces remain, so an empty reply gives two spaces.
  return version.Version + " " + version.BuildId + " " + version.BuildTime;
}

std::vector<std::string> UsageFromReply(std::string_view body) {
  Usage_info usage;
  json::DecodeTolerant(body, UsageRecord(), &usage);
  const UsageFigures& limits = usage.Limits;
  const UsageFigures& used = usage.Usage;
  // Running appears only as usage; its limit is never shown.
  return {proc_str(limits.containers), proc_str(used.containers),     proc_str(used.running),
          proc_str(limits.vcpu),       proc_str(used.vcpu),           proc_str(limits.memory_MB),
          proc_str(used.memory_MB),    proc_str(limits.floating_ips), proc_str(used.floating_ips)};
}

std::string BoundCountFromReply(std::string_view body) {
  std::vector<bind_info> addresses;
  json::DecodeTolerant(body, json::ListOf(BindRecord()), &addresses);
  size_t bound = 0;
  for (const bind_info& address : addresses) {
    // Three addresses with one bound container give "1".
    if (!address.Bindings.ContainerId.empty()) ++bound;
  }
  return std::to_string(bound);
}

std::string MessagesFromReply(std::string_view body) {
  // Only this exact spelling means "no messages"; other empty forms still
  // show the banner.
  if (body == "[]") return "";
  std::vector<Message_info> messages;
  // The decode result is not checked, so an unreadable list still prints the banner with no
  // message lines.
  json::DecodeTolerant(body, json::ListOf(MessageRecord()), &messages);
  std::string text = "\n******************\n* SYSTEM MESSAGE *\n******************\n\n";
  for (const Message_info& message : messages) {
    // One line per message: its text, then " || Creation Time: ", then created_date as received.
    text += message.message + " || Creation Time: " + message.created_date + "\n";
  }
  return text + "\n";
}

}  // namespace kx
