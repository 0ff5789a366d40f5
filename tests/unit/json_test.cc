/*
 * Tests for the JSON reader, the Go syntax checker, the top-level member scanner and the writer,
 * most of them held against the results and error texts of Go's encoding/json. Two records
 * describe the test structs. ItemRecord binds each field kind the record builder offers to a
 * member of Item, and SizesRecord is a nameless record that gives Go's ".Field" wording.
 * DecodeItem runs tolerant decoding, where a wrongly typed value empties only its own slot. The
 * DecodeStrict cases check the exact Go error text and which error wins. The writer tests check
 * compact output and Go's string quoting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/go_json_scan.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_writer.h"
#include "platform/json/object_members.h"

namespace kx::json {
namespace {

// Nested struct used both as a single object field (Item::Group) and as list elements
// (Item::Owners), so both bindings share one Record<Owner>.
struct Owner {
  std::string Id;
  std::string Name;
};

// One member for each field kind the record builder offers. The defaults of 0 and false are what
// tolerant decoding leaves when a value is missing, null or wrongly typed, and the tests below
// compare against them.
struct Item {
  std::string Id;
  int64_t Port = 0;
  bool Ready = false;
  Owner Group;
  std::vector<int64_t> Ports;
  std::vector<std::string> Names;
  std::vector<Owner> Owners;
  // Each AnyValue keeps the element's kind together with its raw JSON text. For example, 1.5 is
  // kept as "1.5" and null as "null".
  std::vector<AnyValue> Warnings;
  TextMap Labels;
};

// Function-local statics build each record once, on the first call, and keep it for every later
// test. The owner record is declared first because the item record is handed it for both Group and
// Owners.
const Record<Item>& ItemRecord() {
  static const Record<Owner> owner =
      Record<Owner>("Owner").Text("Id", &Owner::Id).Text("Name", &Owner::Name);
  // The name given here appears in strict error texts: for example, "Go struct field Item.Port".
  static const Record<Item> record = Record<Item>("Item")
                                         .Text("Id", &Item::Id)
                                         .Integer("Port", &Item::Port)
                                         .Bool("Ready", &Item::Ready)
                                         .Object("Group", &Item::Group, owner)
                                         .IntegerList("Ports", &Item::Ports)
                                         .TextList("Names", &Item::Names)
                                         .ObjectList("Owners", &Item::Owners, owner)
                                         .AnyList("Warnings", &Item::Warnings)
                                         .Map("Labels", &Item::Labels);
  // Callers hold a reference to the static, so the record is never rebuilt between tests.
  return record;
}

// The struct the Go message of a nameless record shows as ".Field".
struct Sizes {
  int64_t Memory = 0;
};
// Built with no name, so strict errors read ".Memory" for the field, "struct" for an element and
// "[]struct" for the list.
const Record<Sizes>& SizesRecord() {
  static const Record<Sizes> record = Record<Sizes>().Integer("Memory", &Sizes::Memory);
  return record;
}

// Tolerant decoding returns no status. Whatever could not be read stays at Item's defaults.
Item DecodeItem(std::string_view text) {
  Item item;
  DecodeTolerant(text, ItemRecord(), &item);
  return item;
}

// Every binding kind is fed a well-typed value at once, including nested containers inside
// Warnings.
TEST(JsonReader, ReadsEveryKindOfField) {
  Item item =
      DecodeItem(R"({"Id":"g1","Port":8080,"Ready":true,"Group":{"Id":"x","Name":"web"},)"
                 R"("Ports":[80,443],"Names":["a","b"],"Owners":[{"Name":"o1"},{"Id":"i2"}],)"
                 R"("Warnings":["w",1.5,null,{"k":[1,"x"]},[true]],"Labels":{"a":"1","b":"2"}})");
  EXPECT_EQ(item.Id, "g1");
  EXPECT_EQ(item.Port, 8080);
  EXPECT_TRUE(item.Ready);
  EXPECT_EQ(item.Group.Id, "x");
  EXPECT_EQ(item.Group.Name, "web");
  EXPECT_EQ(item.Ports, (std::vector<int64_t>{80, 443}));
  EXPECT_EQ(item.Names, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(item.Owners.size(), 2u);
  EXPECT_EQ(item.Owners[0].Name, "o1");
  EXPECT_EQ(item.Owners[1].Id, "i2");
  using K = AnyValue::Kind;
  // Nested objects and lists inside Warnings come back as their exact source text, not
  // re-serialised, and null keeps its own kind.
  EXPECT_EQ(item.Warnings, (std::vector<AnyValue>{{K::kText, "w"},
                                                  {K::kNumber, "1.5"},
                                                  {K::kNull, "null"},
                                                  {K::kObject, R"({"k":[1,"x"]})"},
                                                  {K::kList, "[true]"}}));
  EXPECT_EQ(item.Labels, (TextMap{{"a", "1"}, {"b", "2"}}));
}

TEST(JsonReader, KeysMatchExactlyFirstThenWithoutCase) {
  // "id" has no exact match among Item's keys, so it folds onto Id. "ID" and "pOrT" fold in the
  // same way.
  EXPECT_EQ(DecodeItem(R"({"id":"lower"})").Id, "lower");
  EXPECT_EQ(DecodeItem(R"({"ID":"upper","pOrT":7})").Port, 7);
  // Later keys overwrite earlier ones, whichever spelling they use.
  EXPECT_EQ(DecodeItem(R"({"Id":"exact","id":"folded"})").Id, "folded");
  EXPECT_EQ(DecodeItem(R"({"id":"folded","Id":"exact"})").Id, "exact");
  // Go folds the long s and the Kelvin sign onto s and k.
  struct Keyed {
    std::string Status, Kind;
  } keyed;
  // The record here is a temporary with no name, built inline for the one call.
  DecodeTolerant("{\"\xC5\xBFtatus\":\"up\",\"\xE2\x84\xAAind\":\"k\"}",
                 Record<Keyed>().Text("Status", &Keyed::Status).Text("Kind", &Keyed::Kind), &keyed);
  EXPECT_EQ(keyed.Status, "up");
  EXPECT_EQ(keyed.Kind, "k");
  // Map keys are taken as they stand.
  TextMap map;
  // The map overload takes no record. Each key is stored as spelled, so two spellings give two
  // entries.
  DecodeTolerant(R"({"Namespace":"n1","namespace":"n2"})", &map);
  EXPECT_EQ(map["namespace"], "n2");
  EXPECT_EQ(map["Namespace"], "n1");
}

// Unknown keys are skipped at any depth. A top-level null leaves every field at its default rather
// than failing.
TEST(JsonReader, MissingNullAndUnknownLeaveFieldsEmpty) {
  Item item =
      DecodeItem(R"({"Id":null,"Port":null,"Extra":{"deep":[1,2,{"x":null}]},"Ports":null})");
  EXPECT_EQ(item.Id, "");
  EXPECT_EQ(item.Port, 0);
  EXPECT_TRUE(item.Ports.empty());
  EXPECT_TRUE(DecodeItem("null").Id.empty());
}

TEST(JsonReader, TolerantModeEmptiesOnlyWhatIsWronglyTyped) {
  Item item = DecodeItem(
      R"({"Id":5,"Port":"80","Ready":1,"Group":"g","Ports":[1,"x",2.5,3],"Names":["a",{}],)"
      R"("Owners":["o",{"Id":"i"}],"Labels":{"a":1,"b":"2"},"Warnings":"w"})");
  EXPECT_EQ(item.Id, "");
  EXPECT_EQ(item.Port, 0);
  EXPECT_FALSE(item.Ready);
  EXPECT_EQ(item.Group.Id, "");
  EXPECT_EQ(item.Ports, (std::vector<int64_t>{1, 0, 0, 3}));
  EXPECT_EQ(item.Names, (std::vector<std::string>{"a", ""}));
  ASSERT_EQ(item.Owners.size(), 2u);
  EXPECT_EQ(item.Owners[0].Id, "");
  EXPECT_EQ(item.Owners[1].Id, "i");
  // The number 1 under "a" is no text, so that entry stays with an empty value while "b" is kept.
  EXPECT_EQ(item.Labels, (TextMap{{"a", ""}, {"b", "2"}}));
  EXPECT_TRUE(item.Warnings.empty());
}

// Only integer tokens that fit in int64 are taken. "1.0" and "1e3" name whole numbers yet read as
// 0, and one past INT64_MAX reads as 0 rather than wrapping.
TEST(JsonReader, IntegersTakeOnlyWholeNumbersInRange) {
  struct Case {
    const char* number;
    int64_t value;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", 0},
      {"18446744073709551616", 0},
      {"1.0", 0},
      {"1e3", 0},
      {"-2", -2},
  };
  for (const Case& c : cases) {
    // Each number is spliced into {"Port":N}, and the number text is streamed into the failure
    // message so a failing case names itself.
    EXPECT_EQ(DecodeItem(std::string(R"({"Port":)") + c.number + "}").Port, c.value) << c.number;
  }
}

// Truncation, trailing bytes, empty input, a trailing comma and an array given for an object
// record all leave every field at its default. This differs from the per-field emptying that wrong
// types cause.
TEST(JsonReader, InvalidInputLeavesTheWholeRecordEmpty) {
  for (const char* text : {R"({"Id":"x","Port":1)", R"({"Id":"x"} trailing)", "", "<html>",
                           R"({"Id":"x",})", R"([{"Id":"x"}])"}) {
    Item item = DecodeItem(text);
    EXPECT_EQ(item.Id, "") << text;
    EXPECT_EQ(item.Port, 0) << text;
  }
  std::vector<Item> items;
  // ListOf wraps a record for a top-level array. An object in its place yields no elements. Inside
  // a valid array, the string and the null become default Items, so four elements come back.
  DecodeTolerant(R"({"Id":"x"})", ListOf(ItemRecord()), &items);
  EXPECT_TRUE(items.empty());
  DecodeTolerant(R"([{"Id":"x"},"y",null,{"Id":"z"}])", ListOf(ItemRecord()), &items);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].Id, "x");
  EXPECT_EQ(items[1].Id, "");
  EXPECT_EQ(items[3].Id, "z");
}

// Each input decodes into a list of the nameless Sizes record. Type errors name the JSON kind, and
// add the number text when a number does not fit the field. Syntax errors name the offending
// character and the parser's context.
TEST(JsonReader, StrictModeReportsInGoWording) {
  struct Case {
    const char* input;
    const char* error;  // nullptr: no error
  } cases[] = {
      {R"([{"Memory":1}])", nullptr},
      {R"([{"Memory":"1"}])",
       "json: cannot unmarshal string into Go struct field .Memory of type int64"},
      {R"([{"Memory":1.5}])",
       "json: cannot unmarshal number 1.5 into Go struct field .Memory of type int64"},
      {R"([{"Memory":99999999999999999999}])",
       "json: cannot unmarshal number 99999999999999999999 into Go struct field .Memory of type "
       "int64"},
      {R"({"Memory":1})", "json: cannot unmarshal object into Go value of type []struct"},
      {R"([1])", "json: cannot unmarshal number into Go value of type struct"},
      {"", "unexpected end of JSON input"},
      {"[{\"Memory\":1}", "unexpected end of JSON input"},
      {"<html>", "invalid character '<' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\"}", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"[] x", "invalid character 'x' after top-level value"},
      {"[\"a\x01\"]", "invalid character '\\x01' in string literal"},
      {"[\"\\x\"]", "invalid character 'x' in string escape code"},
      {"[\"\\u12g4\"]", "invalid character 'g' in \\u hexadecimal character escape"},
      {"[-a]", "invalid character 'a' in numeric literal"},
      {"[1.]", "invalid character ']' after decimal point in numeric literal"},
      {"[1e+]", "invalid character ']' in exponent of numeric literal"},
      {"[tru]", "invalid character ']' in literal true (expecting 'e')"},
      {"[nul", "invalid character ' ' in literal null (expecting 'l')"},
      {"[fals", "invalid character ' ' in literal false (expecting 'e')"},
      {"[0]x", "invalid character 'x' after top-level value"},
      {"['a']", "invalid character '\\'' looking for beginning of value"},
      {"\xC3\xA9", "invalid character '\xC3\x83' looking for beginning of value"},
      {"\x80", "invalid character '\\u0080' looking for beginning of value"},
      // A byte-order mark is no white space to Go: it reads it as a character.
      {"\xEF\xBB\xBF[]", "invalid character '\xC3\xAF' looking for beginning of value"},
  };
  for (const Case& c : cases) {
    std::vector<Sizes> sizes;
    Status status = DecodeStrict(c.input, ListOf(SizesRecord()), &sizes);
    // An OK status prints as "OK", which is what a case with a nullptr error compares against.
    EXPECT_EQ(status.ToString(), c.error ? c.error : "OK") << c.input;
  }
}

// A nested path starts from the inner record's name: Group's Id reads "Owner.Group.Id". A bad
// element of a scalar list, or a bad map value, names the list or map field itself with the
// element type.
TEST(JsonReader, StrictModeNamesNestedFieldsAsGoDoes) {
  struct Case {
    const char* input;
    const char* error;
  } cases[] = {
      {R"({"Group":{"Id":1}})",
       "json: cannot unmarshal number into Go struct field Owner.Group.Id of type string"},
      {R"({"Ports":[1,"2"]})",
       "json: cannot unmarshal string into Go struct field Item.Ports of type int64"},
      {R"({"Owners":[{"Name":true}]})",
       "json: cannot unmarshal bool into Go struct field Owner.Owners.Name of type string"},
      {R"({"Labels":{"a":[]}})",
       "json: cannot unmarshal array into Go struct field Item.Labels of type string"},
      {R"({"Group":{"Id":"i"},"Port":"p"})",
       "json: cannot unmarshal string into Go struct field Item.Port of type int64"},
      // The first type error is the one reported.
      {R"({"Id":1,"Port":"p"})",
       "json: cannot unmarshal number into Go struct field Item.Id of type string"},
      {R"({"Names":{}})",
       "json: cannot unmarshal object into Go struct field Item.Names of type []string"},
  };
  for (const Case& c : cases) {
    Item item;
    EXPECT_EQ(DecodeStrict(c.input, ItemRecord(), &item).ToString(), c.error) << c.input;
  }
  // A syntax error outranks a type error met before it.
  Item item;
  // Decoding goes on past the type error on Id, and the later end of input replaces it with the
  // syntax error.
  EXPECT_EQ(DecodeStrict(R"({"Id":1,)", ItemRecord(), &item).message(),
            "unexpected end of JSON input");
}

// Invalid bytes and lone surrogates are replaced rather than rejected, and a valid surrogate pair
// joins into one four-byte UTF-8 character.
TEST(JsonReader, TextGoAcceptsAndNlohmannWouldNot) {
  // Bytes that are not UTF-8 and lone surrogates read as U+FFFD, as in Go.
  Item item = DecodeItem(
      "{\"Id\":\"a\xFF"
      "b\",\"Names\":[\"\\ud800x\",\"\\ud83d\\ude00\"]}");
  EXPECT_EQ(item.Id,
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(item.Names, (std::vector<std::string>{"\xEF\xBF\xBDx", "\xF0\x9F\x98\x80"}));
}

// 200000 open brackets must fail with Go's max-depth error rather than exhaust the stack. 9000
// levels stay under the limit, so the unknown Extra value is skipped and Id after it is still
// read.
TEST(JsonReader, DeepNestingIsRefusedWithoutRecursion) {
  std::string deep(200000, '[');
  Item item;
  EXPECT_EQ(DecodeStrict(deep, ItemRecord(), &item).message(),
            "invalid character '[' exceeded max depth");
  std::string nested =
      R"({"Extra":)" + std::string(9000, '[') + std::string(9000, ']') + R"(,"Id":"kept"})";
  EXPECT_EQ(DecodeStrict(nested, ItemRecord(), &item), Status::OK());
  EXPECT_EQ(item.Id, "kept");
}

// CheckGoSyntax only validates. The cases include a non-UTF-8 byte inside a string and a signed
// zero with an exponent, both of which must pass.
TEST(CheckGoSyntax, AcceptsWhatGoAccepts) {
  for (const char* text : {"0", " [ ] ", "{}", R"({"a":[1,-2.5e+3,true,false,null,"\u00e9"]})",
                           "\"\xFF\"", "-0.0E-0"}) {
    EXPECT_EQ(CheckGoSyntax(text), Status::OK()) << text;
  }
}

// Each member comes back in input order with its key decoded and its value as a byte span into the
// original text. The spans are found by scanning, so the "]" inside a string does not end the
// array.
TEST(TopLevelMembers, DecodesKeysAndKeepsValueSpans) {
  // A byte that is no UTF-8 reads as U+FFFD, as the reader reads it.
  const std::string text = R"( {"a\u0041":1 , "\ud83d\ude00":[2,"]"], "\ud800x":{"y":null}, ")"
                           "\xFF"
                           R"(":0} )";
  std::optional<std::vector<ObjectMember>> members = TopLevelMembers(text);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 4u);
  std::vector<std::string> keys, values;
  for (const ObjectMember& m : *members) {
    keys.push_back(m.key);
    // value_end is exclusive, so the span's length is end minus begin.
    values.push_back(text.substr(m.value_begin, m.value_end - m.value_begin));
  }
  EXPECT_EQ(keys,
            (std::vector<std::string>{"aA", "\xF0\x9F\x98\x80", "\xEF\xBF\xBDx", "\xEF\xBF\xBD"}));
  EXPECT_EQ(values, (std::vector<std::string>{"1", R"([2,"]"])", R"({"y":null})", "0"}));
  // Anything other than exactly one well-formed object gives nullopt, including a bad or short
  // escape inside a key.
  for (const char* not_one_object :
       {"[1]", R"({"a":1} {})", R"({"a":[1})", R"({"a\q":1})", R"({"a\u12":1})", ""}) {
    EXPECT_FALSE(TopLevelMembers(not_one_object)) << not_one_object;
  }
}

// 1e999 overflows a double yet is valid JSON. Strict decoding reports it as a type error for Port,
// keeps reading so that Id is filled, and keeps -1e400 as raw number text in Warnings.
TEST(JsonReader, NumbersBeyondDoubleAreValidJsonButNoInteger) {
  Item item;
  // Malformed or run-together numbers stay invalid.
  EXPECT_EQ(DecodeStrict("1e999e5", ItemRecord(), &item).message(),
            "invalid character 'e' after top-level value");
  EXPECT_EQ(DecodeStrict("[01e999]", ItemRecord(), &item).message(),
            "invalid character '1' after array element");
  EXPECT_EQ(DecodeStrict("--2E590", ItemRecord(), &item).message(),
            "invalid character '-' in numeric literal");
  EXPECT_EQ(DecodeStrict(R"({"Port":--1e999})", ItemRecord(), &item).message(),
            "invalid character '-' in numeric literal");
  EXPECT_EQ(DecodeStrict("5-90e3100", ItemRecord(), &item).message(),
            "invalid character '-' after top-level value");
  EXPECT_EQ(DecodeStrict("[1,-1e999-]", ItemRecord(), &item).message(),
            "invalid character '-' after array element");
  EXPECT_EQ(DecodeStrict(R"({"Port":1e999,"Id":"kept","Warnings":[-1e400,2]})", ItemRecord(), &item)
                .message(),
            "json: cannot unmarshal number 1e999 into Go struct field Item.Port of type int64");
  EXPECT_EQ(item.Id, "kept");
  using K = AnyValue::Kind;
  EXPECT_EQ(item.Warnings, (std::vector<AnyValue>{{K::kNumber, "-1e400"}, {K::kNumber, "2"}}));
}

// Object keys appear in call order. The map's entries come out in byte order (B, a, b) whatever
// order they were given in. Raw inserts its text unchanged, and an empty TextList writes [].
TEST(JsonWriter, WritesCompactJsonWithGoEscaping) {
  JsonWriter out;
  out.BeginObject()
      .Key("Cmd")
      .TextList({})
      .Key("Env")
      .Null()
      .Key("Memory")
      .Integer(-256)
      .Key("Ok")
      .Bool(true)
      .Key("Route")
      .BeginObject()
      .Key("domain")
      .Text("d")
      .Key("host")
      .Text("h")
      .EndObject()
      .Key("Labels")
      .TextMap({{"b", "2"}, {"B", "1"}, {"a", "0"}})
      .Key("Raw")
      .Raw("[1,2]")
      .EndObject();
  EXPECT_EQ(out.text(),
            R"({"Cmd":[],"Env":null,"Memory":-256,"Ok":true,"Route":{"domain":"d","host":"h"},)"
            R"("Labels":{"B":"1","a":"0","b":"2"},"Raw":[1,2]})");
}

TEST(JsonWriter, QuotesStringsLikeGo) {
  struct Case {
    std::string text;
    const char* quoted;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\n\r\t\b\f\x01\x7f", R"("\n\r\t\u0008\u000c\u0001)"
                             "\x7f\""},
      {"<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"\xC3\xA9", "\"\xC3\xA9\""},
      {"a\xFF\xC3", R"("a\ufffd\ufffd")"},
      {std::string("\0", 1), R"("\u0000")"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteJson(c.text), c.quoted) << c.text;
}

}  // namespace
}  // namespace kx::json
