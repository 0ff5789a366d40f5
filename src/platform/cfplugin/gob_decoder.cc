/*
 * Turns gob messages into generic Values, using a type table that starts with gob's own wireType
 * description and grows with each definition the stream sends. DecodeMessage reads the leading id.
 * A negative id is a definition: it is decoded as a wireType struct, and FromWireTypeValue
 * converts it into a stored WireType. A non-negative id is a value, decoded by DecodeTopLevel.
 * DecodeValue dispatches on the predefined ids and then on the stored kind to the struct, list,
 * map and interface decoders. Each of these passes depth + 1, so kMaxDepth bounds the recursion,
 * and every failure throws ProtocolError.
 */
#include "platform/cfplugin/gob_decoder.h"

#include <climits>

#include "platform/cfplugin/protocol_error.h"

namespace kx::gob {
namespace {

// Far deeper than anything the host sends (four levels), shallow enough that
// a hostile stream cannot exhaust the stack.
constexpr int kMaxDepth = 100;

// Builds a struct definition from ordered (name, type id) pairs. A field's position in the vector
// is its gob field number, which DecodeStruct indexes with the running sum of deltas.
WireType StructType(std::string name, std::vector<std::pair<std::string, TypeId>> fields) {
  WireType type;
  type.kind = WireType::Kind::kStruct;
  type.name = std::move(name);
  type.fields = std::move(fields);
  return type;
}

// gob's description of types, which every stream uses without defining it.
std::map<TypeId, WireType> BuiltInTypes() {
  std::map<TypeId, WireType> types;
  // The order here is the wire field numbering: ArrayT is field 0, SliceT 1, StructT 2 and MapT 3.
  // The three marshaler kinds are fields 4 to 6, and all share the gobEncoderType shape.
  types[kWireTypeId] = StructType("wireType", {{"ArrayT", kArrayTypeId},
                                               {"SliceT", kSliceTypeId},
                                               {"StructT", kStructTypeId},
                                               {"MapT", kMapTypeId},
                                               {"GobEncoderT", kGobEncoderTypeId},
                                               {"BinaryMarshalerT", kGobEncoderTypeId},
                                               {"TextMarshalerT", kGobEncoderTypeId}});
  types[kArrayTypeId] =
      StructType("arrayType", {{"CommonType", kCommonTypeId}, {"Elem", kIntId}, {"Len", kIntId}});
  types[kCommonTypeId] = StructType("CommonType", {{"Name", kStringId}, {"Id", kIntId}});
  types[kSliceTypeId] = StructType("sliceType", {{"CommonType", kCommonTypeId}, {"Elem", kIntId}});
  types[kStructTypeId] =
      StructType("structType", {{"CommonType", kCommonTypeId}, {"Field", kFieldTypeSliceId}});
  types[kFieldTypeId] = StructType("fieldType", {{"Name", kStringId}, {"Id", kIntId}});
  // The Field member of structType is itself a slice type, so it is built by hand rather than with
  // StructType.
  WireType field_slice;
  field_slice.kind = WireType::Kind::kSlice;
  field_slice.name = "[]fieldType";
  field_slice.elem = kFieldTypeId;
  types[kFieldTypeSliceId] = field_slice;
  types[kMapTypeId] =
      StructType("mapType", {{"CommonType", kCommonTypeId}, {"Key", kIntId}, {"Elem", kIntId}});
  types[kGobEncoderTypeId] = StructType("gobEncoderType", {{"CommonType", kCommonTypeId}});
  return types;
}

// A missing field reads as 0, matching gob's rule that fields left off the wire are zero.
int64_t IntegerOf(const Value& parent, std::string_view name) {
  const Value* field = parent.Field(name);
  return field ? field->integer : 0;
}

// Reaches through the embedded CommonType; if either CommonType or Name is absent, the result is
// empty text.
std::string NameOf(const Value& part) {
  const Value* common = part.Field("CommonType");
  const Value* name = common ? common->Field("Name") : nullptr;
  return name ? name->bytes : "";
}

// A decoded wireType value (type 16) to the definition it describes. Go's
// decoder looks at the kinds in this order when more than one is present.
WireType FromWireTypeValue(const Value& wire) {
  WireType type;
  if (const Value* array = wire.Field("ArrayT")) {
    type.kind = WireType::Kind::kArray;
    type.name = NameOf(*array);
    type.elem = IntegerOf(*array, "Elem");
    type.length = IntegerOf(*array, "Len");
  } else if (const Value* map = wire.Field("MapT")) {
    type.kind = WireType::Kind::kMap;
    type.name = NameOf(*map);
    type.key = IntegerOf(*map, "Key");
    type.elem = IntegerOf(*map, "Elem");
  } else if (const Value* slice = wire.Field("SliceT")) {
    type.kind = WireType::Kind::kSlice;
    type.name = NameOf(*slice);
    type.elem = IntegerOf(*slice, "Elem");
  } else if (const Value* structure = wire.Field("StructT")) {
    type.kind = WireType::Kind::kStruct;
    type.name = NameOf(*structure);
    if (const Value* fields = structure->Field("Field")) {
      for (const Value& field : fields->elements) {
        const Value* name = field.Field("Name");
        type.fields.emplace_back(name ? name->bytes : "", IntegerOf(field, "Id"));
      }
    }
  } else {
    // Only the first marshaler field present is used. If none of the known kinds is present, kind
    // stays kNone, and any later attempt to decode a value of that type throws in DecodeValue.
    for (const char* marshaler : {"GobEncoderT", "BinaryMarshalerT", "TextMarshalerT"}) {
      if (const Value* opaque = wire.Field(marshaler)) {
        type.kind = WireType::Kind::kOpaque;
        type.name = NameOf(*opaque);
        break;
      }
    }
  }
  return type;
}

Value Scalar(Value::Kind kind, TypeId id) {
  Value value;
  value.kind = kind;
  value.type = id;
  return value;
}

// Every element takes at least one byte, so a count beyond the bytes left is a lie.
void CheckCount(uint64_t count, const WireReader& in, const char* what) {
  // Example: a slice claiming 1000 elements with 40 bytes left is rejected before any element is
  // decoded.
  if (count > in.remaining()) {
    throw ProtocolError(std::string("gob: ") + what + " of " + std::to_string(count) +
                        " elements exceeds the message");
  }
}

}  // namespace

Decoder::Decoder() : types_(BuiltInTypes()) {}

std::optional<Value> Decoder::DecodeMessage(std::string_view message) {
  WireReader in(message);
  // Every message starts with a signed type id. A negative id introduces the definition of type
  // -id; a non-negative id names the type of the value that follows.
  const int64_t id = in.Int();
  if (id < 0) {
    // INT64_MIN has no positive negation, so -id would overflow.
    if (id == INT64_MIN) throw ProtocolError("gob: type id out of range");
    ReceiveType(in, -id);
    // A definition travels alone in its message.
    if (!in.empty()) throw ProtocolError("extra data in buffer");
    return std::nullopt;
  }
  // Like Go's decoder, bytes after a complete value are ignored.
  return DecodeTopLevel(in, id, 0);
}

std::string Decoder::TypeName(TypeId id) const {
  switch (id) {
    case kBoolId: return "bool";
    case kIntId: return "int";
    case kUintId: return "uint";
    case kFloatId: return "float";
    case kBytesId: return "bytes";
    case kStringId: return "string";
    case kComplexId: return "complex";
    case kInterfaceId: return "interface";
  }
  auto found = types_.find(id);
  if (found == types_.end()) return "type " + std::to_string(id);
  return found->second.name.empty() ? "type " + std::to_string(id) : found->second.name;
}

void Decoder::ReceiveType(WireReader& in, TypeId id) {
  // Reserved ids and ids already defined are refused, so a stored definition is never overwritten
  // once values may have been decoded with it.
  if (id < kFirstUserId || types_.count(id) != 0)
    throw ProtocolError("gob: duplicate type received");
  // The definition body is an ordinary wireType struct value, decoded against the built-in table
  // at depth 0.
  const Value wire = DecodeStruct(in, kWireTypeId, types_.at(kWireTypeId), 0);
  // Referenced ids are stored unresolved. TypeOf looks them up only when a value of that type is
  // decoded, which is what lets a definition refer to a type defined later.
  types_[id] = FromWireTypeValue(wire);
}

const WireType& Decoder::TypeOf(TypeId id) const {
  auto found = types_.find(id);
  if (found == types_.end()) throw ProtocolError("gob: undefined type id " + std::to_string(id));
  return found->second;
}

Value Decoder::DecodeTopLevel(WireReader& in, TypeId id, int depth) {
  // Only ids from kWireTypeId up can name a stored struct. Predefined scalars and non-struct kinds
  // take the singleton form below.
  if (id >= kWireTypeId) {
    const WireType& type = TypeOf(id);
    if (type.kind == WireType::Kind::kStruct) return DecodeStruct(in, id, type, depth);
  }
  // Any other top-level value is a "singleton": a zero field delta, then the value.
  if (in.Uint() != 0) throw ProtocolError("gob: corrupted data: non-zero delta for singleton");
  return DecodeValue(in, id, depth);
}

Value Decoder::DecodeValue(WireReader& in, TypeId id, int depth) {
  if (depth > kMaxDepth) throw ProtocolError("gob: values nested too deeply");
  Value value;
  switch (id) {
    case kBoolId:
      value = Scalar(Value::Kind::kBool, id);
      // Bools travel as uints, and any non-zero value reads as true.
      value.boolean = in.Uint() != 0;
      return value;
    case kIntId:
      value = Scalar(Value::Kind::kInt, id);
      value.integer = in.Int();
      return value;
    case kUintId:
      value = Scalar(Value::Kind::kUint, id);
      value.unsigned_integer = in.Uint();
      return value;
    case kFloatId:
      value = Scalar(Value::Kind::kFloat, id);
      value.real = in.Float();
      return value;
    case kComplexId:
      value = Scalar(Value::Kind::kComplex, id);
      value.real = in.Float();
      value.imaginary = in.Float();
      return value;
    case kBytesId:
    case kStringId:
      // Bytes and strings share the length-prefixed encoding and differ only in the kind recorded.
      value = Scalar(id == kBytesId ? Value::Kind::kBytes : Value::Kind::kString, id);
      value.bytes = in.LengthPrefixed();
      return value;
    case kInterfaceId: return DecodeInterface(in, depth);
  }
  const WireType& type = TypeOf(id);
  switch (type.kind) {
    case WireType::Kind::kStruct: return DecodeStruct(in, id, type, depth);
    case WireType::Kind::kArray:
    case WireType::Kind::kSlice: return DecodeList(in, id, type, depth);
    case WireType::Kind::kMap: return DecodeMap(in, id, type, depth);
    // Marshaler values are kept as their raw length-prefixed bytes without being interpreted.
    case WireType::Kind::kOpaque:
      value = Scalar(Value::Kind::kOpaque, id);
      value.bytes = in.LengthPrefixed();
      return value;
    // A definition with none of the recognised members falls through to the error below.
    case WireType::Kind::kNone: break;
  }
  throw ProtocolError("gob: cannot decode values of type " + TypeName(id));
}

Value Decoder::DecodeStruct(WireReader& in, TypeId id, const WireType& type, int depth) {
  if (depth > kMaxDepth) throw ProtocolError("gob: values nested too deeply");
  Value value = Scalar(Value::Kind::kStruct, id);
  // Starts at -1 so that a first delta of d selects field d-1. For example, deltas 1 then 2 select
  // fields 0 and 2.
  int64_t field_number = -1;
  // Go's decoder also takes the end of the message as the end of a struct.
  while (!in.empty()) {
    const uint64_t delta = in.Uint();
    // A zero delta ends the struct, and fields never sent stay absent from value.fields.
    if (delta == 0) break;
    // The fields left after the current one number size - (field_number + 1), and a larger delta
    // would index past the list. For example, with 3 fields and field_number 0, the largest delta
    // allowed is 2; with no fields, any delta is rejected.
    if (delta > type.fields.size() - static_cast<size_t>(field_number + 1)) {
      throw ProtocolError("gob: field number out of range in " + TypeName(id));
    }
    field_number += static_cast<int64_t>(delta);
    const auto& [name, field_type] = type.fields[static_cast<size_t>(field_number)];
    value.fields.push_back(StructField{name, DecodeValue(in, field_type, depth + 1)});
  }
  return value;
}

Value Decoder::DecodeList(WireReader& in, TypeId id, const WireType& type, int depth) {
  const bool is_array = type.kind == WireType::Kind::kArray;
  Value value = Scalar(is_array ? Value::Kind::kArray : Value::Kind::kSlice, id);
  const uint64_t count = in.Uint();
  // An array's count must equal its defined length exactly, and a negative defined length can
  // never match.
  if (is_array && (type.length < 0 || count != static_cast<uint64_t>(type.length))) {
    throw ProtocolError("gob: length mismatch in array of type " + TypeName(id));
  }
  CheckCount(count, in, is_array ? "array" : "slice");
  for (uint64_t i = 0; i < count; ++i) {
    // CheckCount bounds the total, but an element can take several bytes, so the input can still
    // run out part way through.
    if (in.empty())
      throw ProtocolError("gob: slice of " + std::to_string(count) +
                          " elements exceeds the message");
    value.elements.push_back(DecodeValue(in, type.elem, depth + 1));
  }
  return value;
}

Value Decoder::DecodeMap(WireReader& in, TypeId id, const WireType& type, int depth) {
  Value value = Scalar(Value::Kind::kMap, id);
  const uint64_t count = in.Uint();
  CheckCount(count, in, "map");
  for (uint64_t i = 0; i < count; ++i) {
    if (in.empty())
      throw ProtocolError("gob: map of " + std::to_string(count) + " elements exceeds the message");
    // The key is read before its value. Entries are appended in wire order, so duplicate keys are
    // all kept.
    Value key = DecodeValue(in, type.key, depth + 1);
    Value element = DecodeValue(in, type.elem, depth + 1);
    value.entries.push_back(MapEntry{std::move(key), std::move(element)});
  }
  return value;
}

// An interface value: the concrete type's registered name ("" for nil), any
// type definitions the concrete value needs (each followed by a byte count
// when more follows), the concrete type id, a byte count, and the value
// itself encoded as a top-level value.
Value Decoder::DecodeInterface(WireReader& in, int depth) {
  Value value = Scalar(Value::Kind::kInterface, kInterfaceId);
  value.bytes = in.LengthPrefixed();
  // An empty name is a nil interface, and nothing follows it.
  if (value.bytes.empty()) return value;
  int64_t concrete_id = in.Int();
  // Negative ids ahead of the concrete id are definitions the value needs. Each is stored as it
  // arrives, and the byte count after it is read and dropped only while bytes remain.
  while (concrete_id < 0) {
    if (concrete_id == INT64_MIN) throw ProtocolError("gob: type id out of range");
    ReceiveType(in, -concrete_id);
    if (!in.empty()) in.Uint();
    concrete_id = in.Int();
  }
  // The byte count that follows does not cover type definitions written
  // inside the value, so, like Go's decoder, decode in place and ignore it.
  in.Uint();
  // The concrete value goes through DecodeTopLevel: a struct is read directly, while any other
  // kind expects the zero singleton delta first.
  value.elements.push_back(DecodeTopLevel(in, concrete_id, depth + 1));
  return value;
}

}  // namespace kx::gob
