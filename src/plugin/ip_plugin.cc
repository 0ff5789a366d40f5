// ip list, request, release, bind and unbind: the public (floating) IP
// addresses of the space. Addresses and container ids travel as single path
// segments.
#include <string>
#include <vector>

#include "platform/json/json_reader.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/service_request.h"
#include "terminal/ui.h"

namespace kx {
namespace {

// Containerid stays empty when the reply names no container, so the list shows an empty cell for
// an unbound address.
struct IPBindings {
  std::string Containerid;
};

struct IPEntry {
  IPBindings Bindings;
  std::string Ipaddress;
};

// Both records are built once, on the first call, and then reused. The bindings record is made
// first because the entry's "Bindings" field is described with it.
const json::Record<IPEntry>& IPEntryRecord() {
  static const json::Record<IPBindings> bindings =
      json::Record<IPBindings>().Text("ContainerId", &IPBindings::Containerid);
  static const json::Record<IPEntry> record = json::Record<IPEntry>()
                                                  .Object("Bindings", &IPEntry::Bindings, bindings)
                                                  .Text("IpAddress", &IPEntry::Ipaddress);
  return record;
}

// Serves list, request and release; bind and unbind go through the container path instead.
std::string FloatingIpsUrl(const std::string& tkrHost) {
  return serviceBaseUrl(tkrHost) + "/containers/floating-ips";
}

// "/containers/<id>/floating-ips/<address>/<action>" for bind and unbind.
std::string BindingUrl(const std::string& tkrHost, const Words& args, const std::string& action) {
  // Word 1 is the address and word 2 the container id. Each goes through PathSegment, which
  // refuses an empty word, "." and "..". For example, the words {"bind", "a", "c1"} give
  // ".../containers/c1/floating-ips/a/bind".
  return serviceBaseUrl(tkrHost) + "/containers/" + PathSegment(args.at(2)) + "/floating-ips/" +
         PathSegment(args.at(1)) + "/" + action;
}

// bind and unbind answer a refusal ("400", "404") with a message naming the
// address and the container; "401" and every other status keep the shared test.
void ExpectBindingStatus(const ServiceReply& reply, const char* refusal_format, const Words& args) {
  // StatusHolds looks for the code anywhere in the status text.
  auto holds = [&reply](const char* code) { return StatusHolds(reply.status, code); };
  // Success and "401" are ruled out first, so a status text holding one of those codes never gets
  // the refusal message, even if it also holds "400" or "404".
  if (!holds("204") && !holds("401") && (holds("400") || holds("404"))) {
    StdUI().Failed(refusal_format, args.at(1), args.at(2));
  }
  // Every other status, including success and "401", is judged by the shared test.
  ExpectStatus(reply, "204");
}

}  // namespace

void MultiCmd::IP_list() {
  ServiceReply reply = Request(disk_, FloatingIpsUrl(tkrHost) + "?all=true", "GET");
  ExpectStatus(reply, "200");

  std::vector<IPEntry> entries;
  // Entries that decode fill the table; a reply that does not decode leaves the list empty, which
  // prints a count of 0 and an empty table.
  json::DecodeTolerant(reply.body, json::ListOf(IPEntryRecord()), &entries);
  auto table = StdUI().MakeTable({"IpAddress", "ContainerId"});
  for (const IPEntry& entry : entries) table->Add({entry.Ipaddress, entry.Bindings.Containerid});
  // The count is the number of decoded entries and is printed before the table; three entries
  // print 3.
  StdUI().Say("Number of allocated public IP addresses:  %d \n",
              static_cast<long long>(entries.size()));
  table->Print();
}

void MultiCmd::IP_request() {
  // The POST carries no body. The reply body is the new address and is printed exactly as
  // received.
  ServiceReply reply = Request(disk_, FloatingIpsUrl(tkrHost) + "/request", "POST");
  ExpectStatus(reply, "200");
  StdUI().Ok();
  StdUI().Say("IP address %s was obtained.", reply.body);
}

void MultiCmd::IP_release(const Words& args) {
  // The last word is the address, so any words between the action and it are ignored. The URL
  // carries the escaped form of the address, while the message shows the address as typed.
  const std::string& address = args.back();
  ServiceReply reply =
      Request(disk_, FloatingIpsUrl(tkrHost) + "/" + PathSegment(address) + "/release", "POST");
  ExpectStatus(reply, "204");
  StdUI().Ok();
  StdUI().Say("IP address %s was released.", address);
}

void MultiCmd::IP_bind(const Words& args) {
  // Bind and unbind differ only in their action word and refusal wording. Both messages name the
  // address first and the container second.
  ServiceReply reply = Request(disk_, BindingUrl(tkrHost, args, "bind"), "POST");
  ExpectBindingStatus(reply,
                      "The attempt to bind IP address %s to container '%s' failed.\n"
                      "Try again later. If the problem continues, go to Support.\n",
                      args);
  StdUI().Ok();
  StdUI().Say("The IP address was bound successfully.");
}

void MultiCmd::IP_unbind(const Words& args) {
  ServiceReply reply = Request(disk_, BindingUrl(tkrHost, args, "unbind"), "POST");
  ExpectBindingStatus(reply,
                      "The attempt to unbind IP address %s from container '%s' failed.\n"
                      "Try again later. If the problem continues, go to Support.\n",
                      args);
  StdUI().Ok();
  StdUI().Say("The IP address was unbound successfully.");
}

}  // namespace kx
