/*
 * Carries out one net/rpc exchange per call: dial, write the request header and the argument in
 * one write, then read the response header and the body from the same stream. ReadHeader checks
 * the header's kind and the kinds of Seq and Error. Call turns the host's error text, a sequence
 * mismatch or any decoding fault into the reply's status. BoolAnswer and TextAnswer then check the
 * body's kind against the destination. Faults while reading the body gain a "reading body "
 * prefix, so the text says which part of the reply failed.
 */
#include "platform/cfplugin/rpc_client.h"

#include <memory>

#include "platform/cfplugin/gob_stream.h"
#include "platform/cfplugin/protocol_error.h"

namespace kx {
namespace {

// net/rpc's Response{ServiceMethod, Seq, Error}.
struct ResponseHeader {
  // Only Seq and Error are kept; an omitted field keeps these zero values, since gob leaves zero
  // fields off the wire.
  uint64_t seq = 0;
  std::string error;
};

// Kind names for the wrong-type messages; a value outside the listed kinds reads as "value".
const char* KindName(gob::Value::Kind kind) {
  switch (kind) {
    case gob::Value::Kind::kBool: return "bool";
    case gob::Value::Kind::kInt: return "int";
    case gob::Value::Kind::kUint: return "uint";
    case gob::Value::Kind::kFloat: return "float";
    case gob::Value::Kind::kComplex: return "complex";
    case gob::Value::Kind::kBytes: return "bytes";
    case gob::Value::Kind::kString: return "string";
    case gob::Value::Kind::kStruct: return "struct";
    case gob::Value::Kind::kSlice: return "slice";
    case gob::Value::Kind::kArray: return "array";
    case gob::Value::Kind::kMap: return "map";
    case gob::Value::Kind::kInterface: return "interface";
    case gob::Value::Kind::kOpaque: return "encoded value";
  }
  return "value";
}

ResponseHeader ReadHeader(gob::ValueReader& reader) {
  std::optional<gob::Value> value = reader.Next();
  // The host closes without replying when it cannot read our request.
  if (!value) throw ProtocolError("unexpected EOF");
  if (value->kind != gob::Value::Kind::kStruct) {
    throw ProtocolError(
        "gob: type mismatch in decoder: want struct type rpc.Response; got non-struct");
  }
  ResponseHeader header;
  // Seq must arrive as an unsigned integer; any other kind stops the decode and names the kind,
  // for example ending in ": int".
  if (const gob::Value* seq = value->Field("Seq")) {
    if (seq->kind != gob::Value::Kind::kUint) {
      throw ProtocolError(
          std::string("gob: wrong type (uint64) for received field Response.Seq: ") +
          KindName(seq->kind));
    }
    header.seq = seq->unsigned_integer;
  }
  if (const gob::Value* error = value->Field("Error")) {
    if (error->kind != gob::Value::Kind::kString) {
      throw ProtocolError(
          std::string("gob: wrong type (string) for received field Response.Error: ") +
          KindName(error->kind));
    }
    header.error = error->bytes;
  }
  return header;
}

}  // namespace

RpcReply RpcClient::Call(std::string_view service_method,
                         const std::function<std::string(gob::Encoder&)>& encode_argument) {
  RpcReply reply;
  std::unique_ptr<Stream> stream;
  // Every call dials its own connection; a dial failure is returned as the status with no body.
  reply.status = dialer_.Dial(&stream);
  if (!reply.status.ok()) return reply;
  gob::Encoder encoder;
  // The argument always follows the header: the host waits for it even for
  // a method it does not know.
  reply.status = stream->Write(encoder.RequestHeader(service_method, 0) + encode_argument(encoder));
  if (!reply.status.ok()) return reply;
  try {
    // The reader decodes from the stream as bytes arrive, and its decoder later names the body's
    // type for body_type.
    gob::ValueReader reader(*stream);
    const ResponseHeader header = ReadHeader(reader);
    // Each request is sent with sequence 0, so a reply carrying another number is not the answer
    // to this call.
    if (header.seq != 0)
      throw ProtocolError("rpc: reply to another call (seq " + std::to_string(header.seq) + ")");
    // A non-empty Error is the host's own failure and becomes the status word for word.
    if (!header.error.empty()) {
      reply.status = Status::Error(header.error);
      // The body of an error reply is a placeholder; a fault in it changes nothing.
      try {
        reader.Next();
      } catch (const ProtocolError&) {
      }
      return reply;
    }
    try {
      std::optional<gob::Value> body = reader.Next();
      // A stream that closes right after the header ends up as the status "reading body EOF".
      if (!body) throw ProtocolError("EOF");
      reply.body = std::move(*body);
      reply.body_type = reader.decoder().TypeName(reply.body.type);
    } catch (const ProtocolError& error) {
      throw ProtocolError(std::string("reading body ") + error.what());
    }
  } catch (const ProtocolError& error) {
    // Every ProtocolError, from the header, the sequence check or the body, ends here as the
    // call's failed status, and body stays default.
    reply.status = Status::Error(error.what());
  }
  return reply;
}

RpcReply RpcClient::CallWithString(std::string_view service_method, std::string_view argument) {
  return Call(service_method, [&](gob::Encoder& encoder) { return encoder.String(argument); });
}

RpcReply RpcClient::CallWithMetadata(std::string_view service_method,
                                     const PluginMetadata& metadata) {
  return Call(service_method, [&](gob::Encoder& encoder) { return encoder.Metadata(metadata); });
}

namespace {

// Error text for a body whose kind does not fit the destination, naming Go's pointer type and the
// host's type name, for example "...local type *bool, received remote type string".
template <typename T>
HostAnswer<T> Mismatch(const RpcReply& reply, const char* local_type) {
  HostAnswer<T> answer;
  answer.status = Status::Error(std::string("reading body gob: decoding into local type ") +
                                local_type + ", received remote type " + reply.body_type);
  return answer;
}

}  // namespace

HostAnswer<bool> BoolAnswer(const RpcReply& reply) {
  // A failed call keeps its status, and the value is false.
  if (!reply.status.ok()) return {false, reply.status};
  if (reply.body.kind != gob::Value::Kind::kBool) return Mismatch<bool>(reply, "*bool");
  return {reply.body.boolean, Status::OK()};
}

HostAnswer<std::string> TextAnswer(const RpcReply& reply) {
  if (!reply.status.ok()) return {"", reply.status};
  // Only a string body is accepted; bytes or any other kind is a mismatch.
  if (reply.body.kind != gob::Value::Kind::kString) return Mismatch<std::string>(reply, "*string");
  return {reply.body.bytes, Status::OK()};
}

}  // namespace kx
