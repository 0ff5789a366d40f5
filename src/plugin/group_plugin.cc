// The group actions that read the service's scaling groups or remove one:
// list, inspect, rm and instances. Each is one request through Request, the
// status test of ExpectStatus, and its own output.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/flags/flag_set.h"
#include "platform/https/url_escape.h"
#include "platform/json/json_reader.h"
#include "platform/text/go_time.h"
#include "plugin/cf_util.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/service_request.h"
#include "terminal/ui.h"

namespace kx {
namespace {

// One entry of the group list reply; only these members are read.
struct GroupInfo {
  std::string Id;
  std::string Name;
  std::string Status;
  std::string Creation_time;
  std::string Updated_time;
  // Stays 0 when the reply has no port, and the table then shows "0".
  int64_t Port = 0;
};

// Built once; DecodeTolerant in Group_list reads each list element against it.
const json::Record<GroupInfo>& GroupInfoRecord() {
  static const json::Record<GroupInfo> record =
      json::Record<GroupInfo>()
          .Text("Id", &GroupInfo::Id)
          .Text("Name", &GroupInfo::Name)
          .Text("Status", &GroupInfo::Status)
          .Text("Creation_time", &GroupInfo::Creation_time)
          .Text("Updated_time", &GroupInfo::Updated_time)
          .Integer("Port", &GroupInfo::Port);
  return record;
}

// The Group member of an instance; only Name reaches the table.
struct InstanceGroup {
  std::string Id;
  std::string Name;
};

// Only IpAddress is shown, in the Private IP column.
struct NetworkSettings {
  std::string IpAddress;
  std::string PublicIpAddress;
};

// Every key is declared with its type, shown or not: a wrongly typed value in
// any of them fails `group instances`.
struct InstanceInfo {
  std::string Command;
  std::string ContainerState;
  int64_t Created = 0;
  InstanceGroup Group;
  std::string Id;
  std::string Image;
  std::string ImageId;
  int64_t Memory = 0;
  std::string Name;
  std::vector<std::string> Names;
  NetworkSettings Network;
  std::vector<int64_t> Ports;
  int64_t SizeRootFs = 0;
  int64_t SizeRw = 0;
  std::string Status;
  int64_t VCPU = 0;
};

// The two nested records are statics built before the outer record that refers to them, so all
// three live until the process ends.
const json::Record<InstanceInfo>& InstanceInfoRecord() {
  static const json::Record<InstanceGroup> group = json::Record<InstanceGroup>("InstanceGroup")
                                                       .Text("Id", &InstanceGroup::Id)
                                                       .Text("Name", &InstanceGroup::Name);
  static const json::Record<NetworkSettings> network =
      json::Record<NetworkSettings>("NetworkSettings")
          .Text("IpAddress", &NetworkSettings::IpAddress)
          .Text("PublicIpAddress", &NetworkSettings::PublicIpAddress);
  static const json::Record<InstanceInfo> record =
      json::Record<InstanceInfo>("InstanceInfo")
          .Text("Command", &InstanceInfo::Command)
          .Text("ContainerState", &InstanceInfo::ContainerState)
          .Integer("Created", &InstanceInfo::Created)
          .Object("Group", &InstanceInfo::Group, group)
          .Text("Id", &InstanceInfo::Id)
          .Text("Image", &InstanceInfo::Image)
          .Text("ImageId", &InstanceInfo::ImageId)
          .Integer("Memory", &InstanceInfo::Memory)
          .Text("Name", &InstanceInfo::Name)
          .TextList("Names", &InstanceInfo::Names)
          .Object("NetworkSettings", &InstanceInfo::Network, network)
          .IntegerList("Ports", &InstanceInfo::Ports)
          .Integer("SizeRootFs", &InstanceInfo::SizeRootFs)
          .Integer("SizeRw", &InstanceInfo::SizeRw)
          .Text("Status", &InstanceInfo::Status)
          .Integer("VCPU", &InstanceInfo::VCPU);
  return record;
}

// Joins the ports with commas and no spaces: {80, 443} gives "80,443", and no ports give an empty
// text.
std::string JoinPorts(const std::vector<int64_t>& ports) {
  std::string joined;
  for (int64_t port : ports) {
    if (!joined.empty()) joined += ",";
    joined += std::to_string(port);
  }
  return joined;
}

// The group name is the word at index. The dispatcher hands over enough words
// for inspect and instances; still, a missing word ends the command rather
// than reading past the list.
std::string GroupName(const Words& words, size_t index) {
  // Failed ends the command here, so words[index] is read only when index is in range.
  if (index >= words.size()) StdUI().Failed("Missing the name of the group.");
  return words[index];
}

// Drops the action word so the flag parser sees only what follows; an empty list stays empty
// instead of starting past its end.
Words WordsAfterAction(const Words& from_action) {
  return from_action.empty() ? Words{} : Words(from_action.begin() + 1, from_action.end());
}

}  // namespace

// Lists the groups in a table; the decode is tolerant and its result unchecked, so a malformed
// reply shows whatever could be read, possibly no rows.
void MultiCmd::Group_list() {
  ServiceReply reply = Request(disk_, serviceBaseUrl(tkrHost) + "/containers/groups", "GET");
  ExpectStatus(reply, "200");

  std::vector<GroupInfo> groups;
  json::DecodeTolerant(reply.body, json::ListOf(GroupInfoRecord()), &groups);
  auto table = StdUI().MakeTable({"Group Id", "Name", "Status", "Created", "Updated", "Port"});
  for (const GroupInfo& group : groups) {
    table->Add({group.Id, group.Name, group.Status, group.Creation_time, group.Updated_time,
                std::to_string(group.Port)});
  }
  table->Print();
}

// The name is args[1], after the action word; the body is printed exactly as received.
void MultiCmd::Group_inspect(const Words& args) {
  ServiceReply reply = Request(disk_, GroupUrl(tkrHost, GroupName(args, 1)), "GET");
  ExpectStatus(reply, "200");
  StdUI().SayText(reply.body + "\n");
}

void MultiCmd::Group_remove(const Words& args) {
  FlagSet options("plugin_command");
  const bool& force = options.Bool("f", false, "force delete");
  // The options are parsed before the name is taken, so the name is the first plain word, index 0,
  // unlike inspect and instances.
  Words rest = options.ParseOrExit(WordsAfterAction(args));
  std::string url = GroupUrl(tkrHost, GroupName(rest, 0));
  // -f adds the force query; without it the DELETE carries no query.
  if (force) url += "?force=true";
  debugLog(debugValue, "Url", url);
  ServiceReply reply = Request(disk_, url, "DELETE");
  // Only 204 counts as success.
  ExpectStatus(reply, "204");
  StdUI().Ok();
  StdUI().Say("Group removal was requested.");
}

void MultiCmd::Group_instances(const Words& args) {
  // The group name is query-escaped because it becomes a value in the URL query.
  const std::string url =
      serviceBaseUrl(tkrHost) + "/containers/json?group=" + QueryEscape(GroupName(args, 1));
  ServiceReply reply = Request(disk_, url, "GET");
  ExpectStatus(reply, "200");

  std::vector<InstanceInfo> instances;
  // Strict decode: unlike Group_list, any mismatched member fails the whole command through check.
  check(json::DecodeStrict(reply.body, json::ListOf(InstanceInfoRecord()), &instances));
  auto table = StdUI().MakeTable({"Container Id", "Name", "Group", "Image", "Created", "Updated",
                                  "State", "Private IP", "Port"});
  for (const InstanceInfo& instance : instances) {
    // The Updated column has no source in the reply and is always empty.
    table->Add({instance.Id, instance.Name, instance.Group.Name, instance.Image,
                GoTimeText(instance.Created, 0), "", instance.ContainerState,
                instance.Network.IpAddress, JoinPorts(instance.Ports)});
  }
  table->Print();
}

}  // namespace kx
