// volume list, inspect, create and rm: the persistent volumes of the space.
// The volume name is the last word; it travels as one path segment or one
// query value, so "a&name=b" names a volume and adds no parameter.
#include <string>
#include <vector>

#include "platform/https/url_escape.h"
#include "platform/json/json_reader.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/service_request.h"
#include "terminal/ui.h"

namespace kx {
namespace {

// One entry of the volume list reply; only volName is printed.
struct VolumeInfo {
  std::string hostPath;
  std::string spaceGuid;
  std::string volName;
};

const json::Record<VolumeInfo>& VolumeInfoRecord() {
  // Built once, on first call, and shared by every later decode of the list.
  static const json::Record<VolumeInfo> record = json::Record<VolumeInfo>()
                                                     .Text("hostPath", &VolumeInfo::hostPath)
                                                     .Text("spaceGuid", &VolumeInfo::spaceGuid)
                                                     .Text("volName", &VolumeInfo::volName);
  return record;
}

std::string VolumeUrl(const std::string& tkrHost, const std::string& name) {
  // The name goes through PathSegment, so "", "." and ".." fail the command, and "a/b" stays one
  // segment.
  return serviceBaseUrl(tkrHost) + "/volumes/" + PathSegment(name);
}

}  // namespace

void MultiCmd::Volume_list() {
  ServiceReply reply = Request(disk_, serviceBaseUrl(tkrHost) + "/volumes/json", "GET");
  ExpectStatus(reply, "200");

  std::vector<VolumeInfo> volumes;
  // Entries are decoded straight into the list; the names are joined with newlines and printed in
  // one write.
  json::DecodeTolerant(reply.body, json::ListOf(VolumeInfoRecord()), &volumes);
  std::string lines;
  for (const VolumeInfo& volume : volumes) lines += volume.volName + "\n";
  // An empty list prints nothing, not even a blank line.
  if (!lines.empty()) StdUI().SayText(lines);
}

void MultiCmd::Volume_inspect(const Words& args) {
  // The name is the last word; "/json" follows its escaped segment, so the name cannot redirect
  // the path.
  ServiceReply reply = Request(disk_, VolumeUrl(tkrHost, args.back()) + "/json", "GET");
  ExpectStatus(reply, "200");
  // The body is printed as the service sent it, with no decoding.
  StdUI().SayText(reply.body + "\n");
}

void MultiCmd::Volume_create(const Words& args) {
  const std::string& name = args.back();
  ServiceReply reply =
      Request(disk_, serviceBaseUrl(tkrHost) + "/volumes/create?name=" + QueryEscape(name), "POST");
  ExpectStatus(reply, "201");
  StdUI().Ok();
  StdUI().Say("Volume '%s' was created.", name);
}

void MultiCmd::Volume_remove(const Words& args) {
  const std::string& name = args.back();
  ServiceReply reply = Request(disk_, VolumeUrl(tkrHost, name), "DELETE");
  // Removal succeeds only with 204, unlike 201 for create and 200 for reads.
  ExpectStatus(reply, "204");
  StdUI().Ok();
  StdUI().Say("Volume '%s' was removed.", name);
}

}  // namespace kx
