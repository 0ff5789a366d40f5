/*
 * Turns the host's replies into CliConnection answers. Each operation sends one CliRpcCmd call
 * with an empty string argument through the shared RpcClient. The reply is then read with
 * BoolAnswer, TextAnswer or one of the two struct readers. SpaceAnswer and OrganizationAnswer
 * share NamedAnswer, which checks that the reply is a struct, steps into its embedded fields
 * struct and reads Guid and Name from it. The helpers raise decoding faults as ProtocolError, and
 * NamedAnswer turns them into a failed Status, so callers see only HostAnswer values.
 */
#include "platform/cfplugin/rpc_cli_connection.h"

#include "platform/cfplugin/protocol_error.h"

namespace kx {
namespace {

// Returns the named struct field, or absent when the reply left it out, which gob does for a
// zero-valued field; any other kind is a type fault naming parent.name, for example
// Space.SpaceFields.
const gob::Value& StructField(const gob::Value& parent, const char* parent_name, const char* name,
                              const gob::Value& absent) {
  const gob::Value* field = parent.Field(name);
  if (field == nullptr) return absent;
  if (field->kind != gob::Value::Kind::kStruct) {
    throw ProtocolError(std::string("reading body gob: wrong type for received field ") +
                        parent_name + "." + name);
  }
  return *field;
}

// Same rule for strings: an omitted field reads as empty text, and a field of any other kind is a
// fault.
std::string TextField(const gob::Value& parent, const char* parent_name, const char* name) {
  const gob::Value* field = parent.Field(name);
  if (field == nullptr) return "";
  if (field->kind != gob::Value::Kind::kString) {
    throw ProtocolError(std::string("reading body gob: wrong type (string) for received field ") +
                        parent_name + "." + name);
  }
  return field->bytes;
}

// Reads {Guid, Name} from the embedded struct `inner` of a struct reply.
template <typename T>
HostAnswer<T> NamedAnswer(const RpcReply& reply, const char* outer, const char* inner) {
  HostAnswer<T> answer;
  // A failed call passes through with its status and a default value.
  if (!reply.status.ok()) {
    answer.status = reply.status;
    return answer;
  }
  try {
    if (reply.body.kind != gob::Value::Kind::kStruct) {
      throw ProtocolError(
          std::string("reading body gob: type mismatch in decoder: want struct type ") + outer +
          "; got non-struct");
    }
    // A default Value stands in for an omitted fields struct; it is declared in this scope because
    // StructField may return a reference to it.
    const gob::Value empty;
    const gob::Value& fields = StructField(reply.body, outer, inner, empty);
    answer.value.Guid = TextField(fields, inner, "Guid");
    answer.value.Name = TextField(fields, inner, "Name");
  } catch (const ProtocolError& error) {
    // Resets the answer, so a fault after Guid was read leaves no half-filled value beside the
    // error status.
    answer = HostAnswer<T>{};
    answer.status = Status::Error(error.what());
  }
  return answer;
}

}  // namespace

HostAnswer<Space> SpaceAnswer(const RpcReply& reply) {
  return NamedAnswer<Space>(reply, "Space", "SpaceFields");
}

HostAnswer<Organization> OrganizationAnswer(const RpcReply& reply) {
  return NamedAnswer<Organization>(reply, "Organization", "OrganizationFields");
}

// Every operation is one fresh call, and the reply's expected kind picks the reader: bool for
// IsLoggedIn, text for the endpoint, token, user name and API version.
HostAnswer<bool> RpcCliConnection::IsLoggedIn() { return BoolAnswer(Ask("CliRpcCmd.IsLoggedIn")); }
HostAnswer<std::string> RpcCliConnection::ApiEndpoint() {
  return TextAnswer(Ask("CliRpcCmd.ApiEndpoint"));
}
HostAnswer<std::string> RpcCliConnection::AccessToken() {
  return TextAnswer(Ask("CliRpcCmd.AccessToken"));
}
HostAnswer<Space> RpcCliConnection::GetCurrentSpace() {
  return SpaceAnswer(Ask("CliRpcCmd.GetCurrentSpace"));
}
HostAnswer<Organization> RpcCliConnection::GetCurrentOrg() {
  return OrganizationAnswer(Ask("CliRpcCmd.GetCurrentOrg"));
}
HostAnswer<std::string> RpcCliConnection::Username() {
  return TextAnswer(Ask("CliRpcCmd.Username"));
}
HostAnswer<std::string> RpcCliConnection::ApiVersion() {
  return TextAnswer(Ask("CliRpcCmd.ApiVersion"));
}

}  // namespace kx
