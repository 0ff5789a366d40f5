// The gob codec against bytes captured from Go: what we send must match Go's
// plugin library byte for byte, and whatever a Go host sends must decode,
// whichever type ids it happens to use. Malformed input must fail cleanly.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "gob_vectors.h"
#include "platform/cfplugin/gob_decoder.h"
#include "platform/cfplugin/gob_encoder.h"
#include "platform/cfplugin/gob_stream.h"
#include "platform/cfplugin/gob_wire.h"
#include "platform/cfplugin/protocol_error.h"
#include "scripted_host.h"

namespace kx {
namespace {

using gob::Value;
using testing::Hex;

// ---- Scalars ----

struct UintCase {
  // The value to encode.
  uint64_t value;
  // The expected bytes as space-separated hex, converted by Hex.
  const char* hex;
};

// A value below 128 takes one byte. A larger value takes a byte holding its negated byte count,
// followed by its big-endian bytes: 256 needs two bytes, so fe (-2) precedes 01 00.
TEST(GobWire, UnsignedIntegersUseTheShortestForm) {
  const UintCase cases[] = {
      {0, "00"},
      {127, "7f"},
      {128, "ff 80"},
      {255, "ff ff"},
      {256, "fe 01 00"},
      {65536, "fd 01 00 00"},
      {UINT64_MAX, "f8 ff ff ff ff ff ff ff ff"},
  };
  for (const UintCase& c : cases) {
    gob::WireWriter writer;
    writer.Uint(c.value);
    EXPECT_EQ(writer.bytes(), Hex(c.hex)) << c.value;
    gob::WireReader reader(writer.bytes());
    EXPECT_EQ(reader.Uint(), c.value);
    // The reader must consume exactly the bytes written, with none left over.
    EXPECT_TRUE(reader.empty());
  }
}

// The value to encode and its expected bytes, as in UintCase.
struct IntCase {
  int64_t value;
  const char* hex;
};

// A non-negative n is written as the unsigned n << 1; a negative n as (~n << 1) | 1. For -65,
// ~(-65) is 64, and 64 << 1 | 1 is 129, which needs the counted form "ff 81".
TEST(GobWire, SignedIntegersFoldTheSignIntoBitZero) {
  const IntCase cases[] = {
      {0, "00"},
      {1, "02"},
      {-1, "01"},
      {3, "06"},
      {63, "7e"},
      {64, "ff 80"},
      {-64, "7f"},
      {-65, "ff 81"},
      {65, "ff 82"},
      {127, "ff fe"},
      {128, "fe 01 00"},
      {-129, "fe 01 01"},
      {INT64_MIN, "f8 ff ff ff ff ff ff ff ff"},
      {INT64_MAX, "f8 ff ff ff ff ff ff ff fe"},
  };
  for (const IntCase& c : cases) {
    gob::WireWriter writer;
    writer.Int(c.value);
    EXPECT_EQ(writer.bytes(), Hex(c.hex)) << c.value;
    gob::WireReader reader(writer.bytes());
    EXPECT_EQ(reader.Int(), c.value);
  }
}

// Floats are read from a byte-reversed IEEE bit pattern, so a value with few significant bits has
// a short form. The last line shows the reader accepting a counted form for a value that would fit
// in one byte.
TEST(GobWire, ReadsFloatsAndNonMinimalIntegers) {
  EXPECT_EQ(gob::WireReader(Hex("fe 31 40")).Float(), 17.0);
  EXPECT_EQ(gob::WireReader(Hex("fe 0c 40")).Float(), 3.5);
  EXPECT_EQ(gob::WireReader(Hex("ff 05")).Uint(), 5u);
}

// Each malformed prefix throws ProtocolError instead of reading past the end. The cases are: a
// byte count over eight, a count longer than the bytes that follow, a length prefix longer than
// its data, and empty input.
TEST(GobWire, RejectsCountsBeyondEightBytesAndBeyondTheMessage) {
  EXPECT_THROW(gob::WireReader(Hex("f7 01 02 03 04 05 06 07 08 09")).Uint(), ProtocolError);
  EXPECT_THROW(gob::WireReader(Hex("fe 01")).Uint(), ProtocolError);
  EXPECT_THROW(gob::WireReader(Hex("05 61 62")).LengthPrefixed(), ProtocolError);
  EXPECT_THROW(gob::WireReader("").Uint(), ProtocolError);
}

// ---- Encoding what the plugin sends ----

TEST(GobEncoder, WritesTheRequestAndArgumentOfAGetterAsGoDoes) {
  // The first header on a fresh encoder carries the request type definition ahead of its value.
  // The second argument becomes the header's sequence number.
  gob::Encoder encoder;
  EXPECT_EQ(encoder.RequestHeader("CliRpcCmd.IsLoggedIn", 0),
            testing::kRequestDefinition + testing::HeaderValue("IsLoggedIn"));
  EXPECT_EQ(encoder.String(""), testing::kEmptyStringArgument);
  EXPECT_EQ(encoder.String("6.7.0"), Hex("08 0c 00 05 36 2e 37 2e 30"));
  EXPECT_EQ(encoder.Bool(true), Hex("03 02 00 01"));
  EXPECT_EQ(encoder.Bool(false), Hex("03 02 00 00"));
}

// The second header from the same encoder carries no definition, so the encoder remembers, per
// connection, which types it has already sent.
TEST(GobEncoder, DefinesEachTypeOncePerConnectionAndCountsSeq) {
  gob::Encoder encoder;
  encoder.RequestHeader("CliRpcCmd.IsLoggedIn", 0);
  EXPECT_EQ(encoder.RequestHeader("CliRpcCmd.Username", 1),
            Hex("19 ff 82 01 12 43 6c 69 52 70 63 43 6d 64 2e 55 73 65 72 6e 61 6d 65 01 01 00"));
}

// Builds the exact metadata whose Go encoding was captured. Any change to a field here breaks the
// byte-for-byte comparison below.
PluginMetadata CapturedMetadata() {
  PluginMetadata metadata;
  metadata.Name = "kx-plugin";
  metadata.Version = {1, 0, 0};
  metadata.MinCliVersion = {6, 7, 0};
  Command command;
  command.Name = "kx";
  command.HelpText = "kx help";
  command.UsageDetails.Usage = "CF_NAME kx [--json]";
  command.UsageDetails.Options = {{"json", "print JSON"}};
  metadata.Commands.push_back(command);
  return metadata;
}

// The type definitions Go's plugin library sends before its first metadata.
const std::string kMetadataDefinitions = Hex({
    "67 ff 83 03 01 01 0e 50 6c 75 67 69 6e 4d 65 74 61 64 61 74 61 01 ff 84 00 01 05 01 04 4e 61 "
    "6d 65 01 0c 00 01"
    " 07 56 65 72 73 69 6f 6e 01 ff 86 00 01 0e 4c 69 62 72 61 72 79 56 65 72 73 69 6f 6e 01 ff 86 "
    "00 01 0d 4d 69 6e"
    " 43 6c 69 56 65 72 73 69 6f 6e 01 ff 86 00 01 08 43 6f 6d 6d 61 6e 64 73 01 ff 8e 00 00 00",
    "37 ff 85 03 01 01 0b 56 65 72 73 69 6f 6e 54 79 70 65 01 ff 86 00 01 03 01 05 4d 61 6a 6f 72 "
    "01 04 00 01 05 4d"
    " 69 6e 6f 72 01 04 00 01 05 42 75 69 6c 64 01 04 00 00 00",
    "1f ff 8d 02 01 01 10 5b 5d 70 6c 75 67 69 6e 2e 43 6f 6d 6d 61 6e 64 01 ff 8e 00 01 ff 88 00 "
    "00",
    "47 ff 87 03 01 01 07 43 6f 6d 6d 61 6e 64 01 ff 88 00 01 04 01 04 4e 61 6d 65 01 0c 00 01 05 "
    "41 6c 69 61 73 01"
    " 0c 00 01 08 48 65 6c 70 54 65 78 74 01 0c 00 01 0c 55 73 61 67 65 44 65 74 61 69 6c 73 01 ff "
    "8a 00 00 00",
    "2a ff 89 03 01 01 05 55 73 61 67 65 01 ff 8a 00 01 02 01 05 55 73 61 67 65 01 0c 00 01 07 4f "
    "70 74 69 6f 6e 73"
    " 01 ff 8c 00 00 00",
    "21 ff 8b 04 01 01 11 6d 61 70 5b 73 74 72 69 6e 67 5d 73 74 72 69 6e 67 01 ff 8c 00 01 0c 01 "
    "0c 00 00",
});

TEST(GobEncoder, WritesMetadataAsGosPluginLibraryDoes) {
  gob::Encoder encoder;
  // The header is written first so the metadata types are defined after the header's types, in the
  // same order as in the capture.
  encoder.RequestHeader("CliRpcCmd.SetPluginMetadata", 0);
  EXPECT_EQ(encoder.Metadata(CapturedMetadata()),
            kMetadataDefinitions +
                Hex("53 ff 84 01 09 6b 78 2d 70 6c 75 67 69 6e 01 01 02 00 01 00 01 01 0c 01 0e 00 "
                    "01 01 01 02 6b 78"
                    " 02 07 6b 78 20 68 65 6c 70 01 01 13 43 46 5f 4e 41 4d 45 20 6b 78 20 5b 2d "
                    "2d 6a 73 6f 6e 5d"
                    " 01 01 04 6a 73 6f 6e 0a 70 72 69 6e 74 20 4a 53 4f 4e 00 00 00"));
}

// Empty strings and zero fields are left out of the encoding, but the command is still written
// even though only its Name is set.
TEST(GobEncoder, LeavesOutZeroFieldsButKeepsNestedStructs) {
  PluginMetadata minimal;
  minimal.Name = "kx";
  minimal.Commands.push_back(Command{"kx", "", "", {}});
  gob::Encoder encoder;
  encoder.RequestHeader("CliRpcCmd.SetPluginMetadata", 0);
  EXPECT_EQ(encoder.Metadata(minimal),
            kMetadataDefinitions +
                Hex("16 ff 84 01 02 6b 78 01 00 01 00 01 00 01 01 01 02 6b 78 03 00 00 00"));
}

// ---- Decoding what the host sends ----

std::vector<Value> DecodeAll(const std::string& stream_bytes) {
  // Values are read until Next returns an empty optional. A ProtocolError propagates to the
  // caller, which the malformed-input tests rely on. Type definitions are consumed inside the
  // reader and never appear among the returned values.
  std::string written;
  testing::ScriptedStream stream(stream_bytes, &written, 5);
  gob::ValueReader reader(stream);
  std::vector<Value> values;
  while (std::optional<Value> value = reader.Next()) values.push_back(std::move(*value));
  return values;
}

std::string Text(const Value& parent, const char* name) {
  const Value* field = parent.Field(name);
  // A missing field yields "<absent>", so a test fails with a readable comparison instead of
  // dereferencing null.
  return field ? field->bytes : "<absent>";
}

// The definitions in the stream are not returned, leaving two values. Seq is zero, and zero fields
// are not sent, so Field returns nullptr for it.
TEST(GobDecoder, DecodesAResponseHeaderAndABoolReply) {
  const auto values = DecodeAll(testing::kResponseDefinition + testing::HeaderValue("IsLoggedIn") +
                                Hex("03 02 00 01"));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].kind, Value::Kind::kStruct);
  EXPECT_EQ(Text(values[0], "ServiceMethod"), "CliRpcCmd.IsLoggedIn");
  EXPECT_EQ(values[0].Field("Seq"), nullptr);
  EXPECT_EQ(values[1].kind, Value::Kind::kBool);
  EXPECT_TRUE(values[1].boolean);
}

// An error reply carries its text in the header's Error field, and its body is an empty struct.
TEST(GobDecoder, DecodesAnErrorReplyAndItsPlaceholderBody) {
  const auto values = DecodeAll(testing::kResponseDefinition +
                                Hex("2d ff 82 01 15 43 6c 69 52 70 63 43 6d 64 2e 41 63 63 65 73 "
                                    "73 54 6f 6b 65 6e 02 11 6e 6f 74 20 61 20 63"
                                    " 6f 6d 70 61 63 74 20 4a 57 53 00") +
                                testing::kErrorBodyDefinition + testing::kErrorBodyValue);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(Text(values[0], "Error"), "not a compact JWS");
  EXPECT_EQ(values[1].kind, Value::Kind::kStruct);
  EXPECT_TRUE(values[1].fields.empty());
}

// The host's type ids depend on what it sent before; the same Space reply
// must decode whichever ids it uses and in whichever order it defines them.
TEST(GobDecoder, DecodesTheSpaceReplyWhateverItsTypeIds) {
  // The same Space reply with every type id moved. The reply is identical, only the numbering
  // differs.
  const std::string shifted = Hex({
      "24 ff 85 03 01 01 05 53 70 61 63 65 01 ff 86 00 01 01 01 0b 53 70 61 63 65 46 69 65 6c 64 "
      "73 01 ff 88 00 00 00",
      "2b ff 87 03 01 01 0b 53 70 61 63 65 46 69 65 6c 64 73 01 ff 88 00 01 02 01 04 47 75 69 64 "
      "01 0c 00 01 04 4e 61"
      " 6d 65 01 0c 00 00 00",
      "12 ff 86 01 01 06 73 2d 67 75 69 64 01 03 64 65 76 00 00",
  });
  // The nested type is defined before the outer one that refers to it, with ids different again.
  const std::string inner_first = Hex({
      "2b ff 8f 03 01 01 0b 53 70 61 63 65 46 69 65 6c 64 73 01 ff 90 00 01 02 01 04 47 75 69 64 "
      "01 0c 00 01 04 4e 61"
      " 6d 65 01 0c 00 00 00",
      "24 ff 8d 03 01 01 05 53 70 61 63 65 01 ff 8e 00 01 01 01 0b 53 70 61 63 65 46 69 65 6c 64 "
      "73 01 ff 90 00 00 00",
      "12 ff 8e 01 01 06 73 2d 67 75 69 64 01 03 64 65 76 00 00",
  });
  // All three encodings must decode to the same Guid and Name, so the decoder has to resolve ids
  // only through the definitions it has seen.
  for (const std::string& reply : {testing::kSpaceReply, shifted, inner_first}) {
    const auto values = DecodeAll(reply);
    ASSERT_EQ(values.size(), 1u);
    const Value* fields = values[0].Field("SpaceFields");
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(Text(*fields, "Guid"), "s-guid");
    EXPECT_EQ(Text(*fields, "Name"), "dev");
  }
}

TEST(GobDecoder, DecodesTheOrganizationReplyWithItsQuota) {
  const auto values = DecodeAll(testing::kOrganizationReply);
  ASSERT_EQ(values.size(), 1u);
  const Value* fields = values[0].Field("OrganizationFields");
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(Text(*fields, "Guid"), "o-guid");
  EXPECT_EQ(Text(*fields, "Name"), "acme");
  // Only the presence of the quota is checked, not its contents.
  ASSERT_NE(fields->Field("QuotaDefinition"), nullptr);
}

// Encoded by Go 1.19 from a struct holding a float, a complex, a uint, a
// negative int, []byte, [3]int, map[int]string, [][]string, time.Time (a
// GobEncoder), an interface holding a registered struct, a nil interface and
// a pointer to a struct.
const std::string kEveryKind = Hex({
    "69 ff 81 03 01 01 06 45 78 6f 74 69 63 01 ff 82 00 01 0c 01 01 46 01 08 00 01 01 43 01 0e 00 "
    "01 01 55 01 06 00"
    " 01 03 4e 65 67 01 04 00 01 01 42 01 0a 00 01 03 41 72 72 01 ff 84 00 01 01 4d 01 ff 86 00 01 "
    "01 53 01 ff 8a 00"
    " 01 01 54 01 ff 8c 00 01 03 41 6e 79 01 10 00 01 03 4e 69 6c 01 10 00 01 01 50 01 ff 8e 00 00 "
    "00",
    "16 ff 83 01 01 01 06 5b 33 5d 69 6e 74 01 ff 84 00 01 04 01 06 00 00",
    "1e ff 85 04 01 01 0e 6d 61 70 5b 69 6e 74 5d 73 74 72 69 6e 67 01 ff 86 00 01 04 01 0c 00 00",
    "19 ff 89 02 01 01 0a 5b 5d 5b 5d 73 74 72 69 6e 67 01 ff 8a 00 01 ff 88 00 00",
    "0c ff 87 02 01 02 ff 88 00 01 0c 00 00",
    "10 ff 8b 05 01 01 04 54 69 6d 65 01 ff 8c 00 00 00",
    "1f ff 8d 03 01 01 05 49 6e 6e 65 72 01 ff 8e 00 01 02 01 01 41 01 04 00 01 01 42 01 0c 00 00 "
    "00",
    "56 ff 82 01 fd 80 31 40 01 fe f0 3f ff c0 01 fe 01 2c 01 ff 81 01 02 68 69 01 03 02 00 06 01 "
    "01 0a 04 66 69 76"
    " 65 01 02 01 01 61 00 01 0f 01 00 00 00 0e d5 9f 54 a5 00 00 00 00 ff ff 01 0a 6d 61 69 6e 2e "
    "49 6e 6e 65 72 ff"
    " 8e 06 01 0e 01 01 78 00 02 01 02 00 00",
});

// Each wire kind lands in its own Value member: real and imaginary, unsigned_integer, integer,
// bytes, elements and entries. A GobEncoder type such as time.Time stays kOpaque with its raw
// bytes. An interface keeps the concrete type's name in bytes and the value as its only element. A
// nil interface is absent. A pointer is read straight through as its struct.
TEST(GobDecoder, DecodesEveryWireKind) {
  const auto values = DecodeAll(kEveryKind);
  ASSERT_EQ(values.size(), 1u);
  const Value& v = values[0];
  EXPECT_EQ(v.Field("F")->real, 17.5);
  EXPECT_EQ(v.Field("C")->real, 1.0);
  EXPECT_EQ(v.Field("C")->imaginary, -2.0);
  EXPECT_EQ(v.Field("U")->unsigned_integer, 300u);
  EXPECT_EQ(v.Field("Neg")->integer, -65);
  EXPECT_EQ(v.Field("B")->bytes, "hi");
  const Value* array = v.Field("Arr");
  ASSERT_EQ(array->elements.size(), 3u);
  EXPECT_EQ(array->elements[2].integer, 3);
  const Value* map = v.Field("M");
  ASSERT_EQ(map->entries.size(), 1u);
  EXPECT_EQ(map->entries[0].key.integer, 5);
  EXPECT_EQ(map->entries[0].value.bytes, "five");
  const Value* nested = v.Field("S");
  ASSERT_EQ(nested->elements.size(), 2u);
  EXPECT_EQ(nested->elements[0].elements[0].bytes, "a");
  EXPECT_TRUE(nested->elements[1].elements.empty());
  EXPECT_EQ(v.Field("T")->kind, Value::Kind::kOpaque);
  EXPECT_EQ(v.Field("T")->bytes.size(), 15u);
  const Value* held = v.Field("Any");
  EXPECT_EQ(held->bytes, "main.Inner");
  ASSERT_EQ(held->elements.size(), 1u);
  EXPECT_EQ(held->elements[0].Field("A")->integer, 7);
  EXPECT_EQ(Text(held->elements[0], "B"), "x");
  EXPECT_EQ(v.Field("Nil"), nullptr);
  EXPECT_EQ(v.Field("P")->Field("A")->integer, 1);
}

// An interface inside an interface's value: Go writes the inner concrete
// type's definition inline, inside the outer value.
TEST(GobDecoder, DecodesTypeDefinitionsInsideInterfaceValues) {
  // The inner concrete type is defined inline, inside the outer interface value.
  const auto values = DecodeAll(Hex({
      "1e ff 8f 03 01 01 07 57 72 61 70 70 65 72 01 ff 90 00 01 01 01 04 48 65 6c 64 01 10 00 00 "
      "00",
      "47 ff 90 01 0c 6d 61 69 6e 2e 57 72 61 70 70 65 72 ff 90 2b 01 0a 6d 61 69 6e 2e 49 6e 6e "
      "65 72 ff 8d 03 01 01"
      " 05 49 6e 6e 65 72 01 ff 8e 00 01 02 01 01 41 01 04 00 01 01 42 01 0c 00 00 00 07 ff 8e 03 "
      "01 04 00 00 00",
  }));
  ASSERT_EQ(values.size(), 1u);
  // at() throws if the element is missing, so a missing element fails the test instead of causing
  // undefined behaviour.
  const Value& outer = values[0].Field("Held")->elements.at(0);
  const Value& inner = outer.Field("Held")->elements.at(0);
  EXPECT_EQ(inner.Field("A")->integer, 2);
}

TEST(GobDecoder, DecodesTopLevelScalarsAndSlices) {
  // Values at top level need not be structs: a float and a slice of strings each decode as one
  // value.
  const auto values = DecodeAll(Hex({"05 08 00 fe 0c 40", "0c ff 87 02 01 02 ff 88 00 01 0c 00 00",
                                     "0b ff 88 00 01 06 74 61 72 67 65 74"}));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].real, 3.5);
  ASSERT_EQ(values[1].elements.size(), 1u);
  EXPECT_EQ(values[1].elements[0].bytes, "target");
}

// ---- Malformed input ----

// A type 65 whose only field refers to itself, and a slice of itself.
const std::string kSelfReferentialStruct =
    Hex("19 ff 81 03 01 01 01 52 01 ff 82 00 01 01 01 04 4e 65 78 74 01 ff 82 00 00 00");
// Like the struct above: a type whose elements are of its own type.
const std::string kSelfReferentialSlice = Hex("10 ff 81 02 01 01 01 53 01 ff 82 00 01 ff 82 00 00");

// The deep bodies built below go through gob::Frame before they are appended after the
// definitions.
std::string Framed(const std::string& body) { return gob::Frame(body); }

struct MalformedCase {
  const char* name;
  std::string stream;
  // The test passes if this fragment occurs anywhere in the error text.
  const char* error;  // a part of the error text
};

// Each stream must throw a ProtocolError whose text contains the fragment. A stream that decodes
// without error is reported by name. An exception of any other type escapes the loop and fails the
// whole test.
TEST(GobDecoder, RejectsMalformedStreamsCleanly) {
  const MalformedCase cases[] = {
      {"message cut short", Hex("05 ff 82 01"), "unexpected EOF"},
      {"length prefix cut short", Hex("fe 01"), "unexpected EOF"},
      {"definition without its value", testing::kResponseDefinition, "unexpected EOF"},
      {"absurd message length", Hex("f8 7f ff ff ff ff ff ff ff"), "invalid message length"},
      {"length prefix over eight bytes", Hex("f7 00"), "out of range"},
      {"string longer than its message", Hex("04 0c 00 09 41"), "exceeds the message"},
      {"absurd slice count",
       Hex({"0c ff 87 02 01 02 ff 88 00 01 0c 00 00", "0d ff 88 00 f8 7f ff ff ff ff ff ff ff 00"}),
       "exceeds the message"},
      {"absurd map count",
       Hex({"1e ff 85 04 01 01 0e 6d 61 70 5b 69 6e 74 5d 73 74 72 69 6e 67 01 ff 86 00 01 04 01 "
            "0c 00 00",
            "07 ff 86 00 fe ff ff 02"}),
       "exceeds the message"},
      {"array of the wrong length",
       Hex({"16 ff 83 01 01 01 06 5b 33 5d 69 6e 74 01 ff 84 00 01 04 01 06 00 00",
            "05 ff 84 00 01 02"}),
       "length mismatch"},
      {"unknown type id", Hex("03 ff 90 00"), "undefined type id 72"},
      {"reserved type id", Hex("02 12 00"), "undefined type id 9"},
      {"type defined twice", testing::kResponseDefinition + testing::kResponseDefinition,
       "duplicate type"},
      {"type id below 64", Hex("04 7d 03 00 00"), "duplicate type"},
      {"type id out of range", Hex("09 f8 ff ff ff ff ff ff ff ff"), "out of range"},
      {"definition with data after it", Hex("04 ff 81 00 07"), "extra data in buffer"},
      {"singleton with a field delta", Hex("03 0c 01 00"), "non-zero delta"},
      {"field beyond the struct", testing::kResponseDefinition + Hex("04 ff 82 04 00"),
       "out of range"},
      {"field delta that overflows",
       testing::kResponseDefinition + Hex("0b ff 82 f8 ff ff ff ff ff ff ff ff"), "out of range"},
      {"value of a type with no kind", Hex({"03 ff 81 00", "03 ff 82 00"}), "cannot decode"},
      {"interface name longer than its message",
       Hex({"15 ff 81 03 01 01 01 49 01 ff 82 00 01 01 01 01 41 01 10 00 00 00",
            "05 ff 82 01 09 41"}),
       "exceeds the message"},
  };
  for (const MalformedCase& c : cases) {
    try {
      DecodeAll(c.stream);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ProtocolError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

// One byte per level builds a value nested 5000 deep through the self-referential types. The
// decoder must refuse it with a ProtocolError instead of recursing until the stack runs out.
TEST(GobDecoder, BoundsNestingThroughSelfReferentialTypes) {
  std::string deep_struct = Hex("ff 82");
  std::string deep_slice = Hex("ff 82 00");
  for (int i = 0; i < 5000; ++i) {
    deep_struct += Hex("01");
    deep_slice += Hex("01");
  }
  for (const std::string& stream :
       {kSelfReferentialStruct + Framed(deep_struct), kSelfReferentialSlice + Framed(deep_slice)}) {
    EXPECT_THROW(DecodeAll(stream), ProtocolError);
  }
  // A shallow value of the same types is fine.
  EXPECT_EQ(DecodeAll(kSelfReferentialStruct + Framed(Hex("ff 82 01 01 00 00"))).size(), 1u);
  // The same holds for a short slice of the self-referential slice type.
  EXPECT_EQ(DecodeAll(kSelfReferentialSlice + Framed(Hex("ff 82 00 02 00 01 00"))).size(), 1u);
}

}  // namespace
}  // namespace kx
