/*
 * Produces the gob bytes the plugin sends to the host: the net/rpc request header and the call
 * arguments. A fixed table gives each type the plugin sends a wire id, its fields and its key and
 * element types. Define walks that table depth first and emits each type's definition message once
 * per connection, recording sent ids in defined_. StructWriter writes struct values, turning field
 * numbers into deltas; fields must be written in increasing order and closed with End. Each public
 * method returns any needed definitions followed by one framed value message.
 */
#include "platform/cfplugin/gob_encoder.h"

#include <cstdlib>
#include <span>
#include <utility>

#include "platform/cfplugin/gob_wire.h"

namespace kx::gob {
namespace {

// Our types and the ids Go's plugin library gives them.
constexpr TypeId kRequestId = 65;
constexpr TypeId kPluginMetadataId = 66;
constexpr TypeId kVersionTypeId = 67;
constexpr TypeId kCommandId = 68;
constexpr TypeId kUsageId = 69;
constexpr TypeId kOptionsMapId = 70;
constexpr TypeId kCommandSliceId = 71;

// One struct field in the table: Go's field name and the type id it holds. Its index in the array
// is its field number.
struct FieldDefinition {
  std::string_view name;
  TypeId type;
};

// Enough about one type to write its gob definition. Only the members for its kind are read:
// fields for structs, key and elem for maps, and elem for slices.
struct TypeDefinition {
  enum class Kind { kStruct, kSlice, kMap };
  TypeId id;
  Kind kind;
  std::string_view name;  // Go's name for it; the receiver ignores it
  std::span<const FieldDefinition> fields = {};
  TypeId key = 0;
  TypeId elem = 0;
};

constexpr FieldDefinition kRequestFields[] = {{"ServiceMethod", kStringId}, {"Seq", kUintId}};
constexpr FieldDefinition kPluginMetadataFields[] = {
    {"Name", kStringId},
    {"Version", kVersionTypeId},
    {"LibraryVersion", kVersionTypeId},
    {"MinCliVersion", kVersionTypeId},
    {"Commands", kCommandSliceId},
};
constexpr FieldDefinition kVersionTypeFields[] = {
    {"Major", kIntId}, {"Minor", kIntId}, {"Build", kIntId}};
constexpr FieldDefinition kCommandFields[] = {
    {"Name", kStringId}, {"Alias", kStringId}, {"HelpText", kStringId}, {"UsageDetails", kUsageId}};
constexpr FieldDefinition kUsageFields[] = {{"Usage", kStringId}, {"Options", kOptionsMapId}};

// Every field, key and elem id here is either predefined, below kFirstUserId, or another entry in
// this table, so Define only asks DefinitionOf for listed ids.
constexpr TypeDefinition kDefinitions[] = {
    {kRequestId, TypeDefinition::Kind::kStruct, "Request", kRequestFields},
    {kPluginMetadataId, TypeDefinition::Kind::kStruct, "PluginMetadata", kPluginMetadataFields},
    {kVersionTypeId, TypeDefinition::Kind::kStruct, "VersionType", kVersionTypeFields},
    {kCommandId, TypeDefinition::Kind::kStruct, "Command", kCommandFields},
    {kUsageId, TypeDefinition::Kind::kStruct, "Usage", kUsageFields},
    {kOptionsMapId, TypeDefinition::Kind::kMap, "map[string]string", {}, kStringId, kStringId},
    {kCommandSliceId, TypeDefinition::Kind::kSlice, "[]plugin.Command", {}, 0, kCommandId},
};

const TypeDefinition& DefinitionOf(TypeId id) {
  for (const TypeDefinition& definition : kDefinitions) {
    if (definition.id == id) return definition;
  }
  std::abort();  // only ids from the table above are ever asked for
}

// Writes one struct: each field as the delta from the previous field number,
// then a zero delta.
class StructWriter {
 public:
  explicit StructWriter(WireWriter& out) : out_(out) {}
  // Writes number - last_ as the delta and returns the writer so the caller can append the field's
  // value. Numbers must rise from call to call; for example, fields 0 and 3 give deltas 1 and 3.
  WireWriter& Field(int number) {
    out_.Uint(static_cast<uint64_t>(number - last_));
    last_ = number;
    return out_;
  }
  // The zero delta is what DecodeStruct and Go's decoder take as the end of the struct.
  void End() { out_.Uint(0); }

 private:
  WireWriter& out_;
  int last_ = -1;
};

void WriteCommonType(WireWriter& out, const TypeDefinition& definition) {
  StructWriter common(out);
  // An empty name is left out as a zero value, while the id field is always written.
  if (!definition.name.empty()) common.Field(0).Text(definition.name);
  common.Field(1).Int(definition.id);
  common.End();
}

// gob's wireType: field 1 SliceT, 2 StructT, 3 MapT; each begins with CommonType.
std::string DefinitionMessage(const TypeDefinition& definition) {
  WireWriter out;
  // The negated id marks this message as the definition of type id.
  out.Int(-definition.id);
  StructWriter wire_type(out);
  switch (definition.kind) {
    case TypeDefinition::Kind::kStruct: {
      // The nested writer appends to the same buffer right after the StructT delta, so the
      // structType fields become that field's value.
      StructWriter struct_type(wire_type.Field(2));
      WriteCommonType(struct_type.Field(0), definition);
      WireWriter& fields = struct_type.Field(1);
      // The Field slice: the element count, then each fieldType struct with Name as field 0 and Id
      // as field 1.
      fields.Uint(definition.fields.size());
      for (const FieldDefinition& field : definition.fields) {
        StructWriter field_type(fields);
        field_type.Field(0).Text(field.name);
        field_type.Field(1).Int(field.type);
        field_type.End();
      }
      struct_type.End();
      break;
    }
    case TypeDefinition::Kind::kSlice: {
      StructWriter slice_type(wire_type.Field(1));
      WriteCommonType(slice_type.Field(0), definition);
      slice_type.Field(1).Int(definition.elem);
      slice_type.End();
      break;
    }
    case TypeDefinition::Kind::kMap: {
      StructWriter map_type(wire_type.Field(3));
      WriteCommonType(map_type.Field(0), definition);
      map_type.Field(1).Int(definition.key);
      map_type.Field(2).Int(definition.elem);
      map_type.End();
      break;
    }
  }
  wire_type.End();
  // Frame adds the length prefix, making this one whole message.
  return Frame(out.bytes());
}

// Zero scalars and empty texts, lists and maps are left out, as Go does;
// nested structs are always written.
void WriteVersion(WireWriter& out, const VersionType& version) {
  StructWriter fields(out);
  // Example, version 1.2.0: delta 1 with 1, delta 1 with 2, then 0; Build is left out.
  if (version.Major != 0) fields.Field(0).Int(version.Major);
  if (version.Minor != 0) fields.Field(1).Int(version.Minor);
  if (version.Build != 0) fields.Field(2).Int(version.Build);
  fields.End();
}

void WriteUsage(WireWriter& out, const Usage& usage) {
  StructWriter fields(out);
  if (!usage.Usage.empty()) fields.Field(0).Text(usage.Usage);
  // The options map is written as its entry count, then each key and value string in the
  // container's iteration order.
  if (!usage.Options.empty()) {
    WireWriter& options = fields.Field(1);
    options.Uint(usage.Options.size());
    for (const auto& [name, description] : usage.Options) {
      options.Text(name);
      options.Text(description);
    }
  }
  fields.End();
}

void WriteCommand(WireWriter& out, const Command& command) {
  StructWriter fields(out);
  if (!command.Name.empty()) fields.Field(0).Text(command.Name);
  if (!command.Alias.empty()) fields.Field(1).Text(command.Alias);
  if (!command.HelpText.empty()) fields.Field(2).Text(command.HelpText);
  // UsageDetails is a nested struct and is always written, so field 3 carries at least a zero
  // delta even when the usage is empty.
  WriteUsage(fields.Field(3), command.UsageDetails);
  fields.End();
}

// A top-level value that is not a struct: its type id, a zero, the value.
std::string Singleton(TypeId type, const WireWriter& value) {
  WireWriter out;
  // The id, then a zero field delta, then the value: the singleton form DecodeTopLevel reads for
  // non-struct types.
  out.Int(type);
  out.Uint(0);
  out.Raw(value.bytes());
  return Frame(out.bytes());
}

}  // namespace

void Encoder::Define(TypeId id, std::string& out) {
  // Predefined ids and ids already sent return at once. The id is recorded before its definition
  // is written and before recursing, so the outer type comes first and each id is written at most
  // once per Encoder.
  if (id < kFirstUserId || !defined_.insert(id).second) return;
  const TypeDefinition& definition = DefinitionOf(id);
  out += DefinitionMessage(definition);
  for (const FieldDefinition& field : definition.fields) Define(field.type, out);
  // Kinds without a key or elem leave them 0, which the first check skips.
  Define(definition.key, out);
  Define(definition.elem, out);
}

std::string Encoder::RequestHeader(std::string_view service_method, uint64_t seq) {
  std::string out;
  // Any definitions come before the value message, so the receiver knows the type before decoding
  // the value.
  Define(kRequestId, out);
  WireWriter value;
  // A top-level struct is written as its id followed directly by its fields, with no singleton
  // zero.
  value.Int(kRequestId);
  StructWriter fields(value);
  if (!service_method.empty()) fields.Field(0).Text(service_method);
  // Seq 0 is left out like any zero value, and the receiver reads its absence as 0.
  if (seq != 0) fields.Field(1).Uint(seq);
  fields.End();
  return out + Frame(value.bytes());
}

std::string Encoder::String(std::string_view text) {
  WireWriter value;
  value.Text(text);
  return Singleton(kStringId, value);
}

std::string Encoder::Bool(bool flag) {
  WireWriter value;
  value.Uint(flag ? 1 : 0);
  return Singleton(kBoolId, value);
}

std::string Encoder::Metadata(const PluginMetadata& metadata) {
  std::string out;
  Define(kPluginMetadataId, out);
  WireWriter value;
  value.Int(kPluginMetadataId);
  StructWriter fields(value);
  if (!metadata.Name.empty()) fields.Field(0).Text(metadata.Name);
  WriteVersion(fields.Field(1), metadata.Version);
  // LibraryVersion: zero, which every host reads as the first library version.
  WriteVersion(fields.Field(2), VersionType{});
  WriteVersion(fields.Field(3), metadata.MinCliVersion);
  // An empty command list is omitted altogether, so field 4 is not written.
  if (!metadata.Commands.empty()) {
    WireWriter& commands = fields.Field(4);
    commands.Uint(metadata.Commands.size());
    for (const Command& command : metadata.Commands) WriteCommand(commands, command);
  }
  fields.End();
  return out + Frame(value.bytes());
}

}  // namespace kx::gob
