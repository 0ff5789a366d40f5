// Feeds arbitrary bytes to the JSON reader as a reply body would arrive, and
// checks what must hold for any input: no crash, no unbounded recursion, the
// decoder and Go's syntax check agree on what is valid JSON, and any text the
// writer quotes reads back as itself (invalid UTF-8 as U+FFFD).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/json/go_json_scan.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_walk.h"
#include "platform/json/json_writer.h"

namespace {

using namespace kx::json;

struct Inner {
  std::string Id;
  std::vector<int64_t> Ports;
};

struct Outer {
  std::string Name;
  int64_t Count = 0;
  bool Flag = false;
  Inner Group;
  std::vector<Inner> Items;
  std::vector<std::string> Words;
  std::vector<AnyValue> Extra;
  TextMap Labels;
};

const Record<Outer>& OuterRecord() {
  static const Record<Inner> inner =
      Record<Inner>("Inner").Text("Id", &Inner::Id).IntegerList("Ports", &Inner::Ports);
  static const Record<Outer> record = Record<Outer>("Outer")
                                          .Text("Name", &Outer::Name)
                                          .Integer("Count", &Outer::Count)
                                          .Bool("Flag", &Outer::Flag)
                                          .Object("Group", &Outer::Group, inner)
                                          .ObjectList("Items", &Outer::Items, inner)
                                          .TextList("Words", &Outer::Words)
                                          .AnyList("Extra", &Outer::Extra)
                                          .Map("Labels", &Outer::Labels);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  Outer outer;
  kx::Status status = DecodeStrict(input, OuterRecord(), &outer);
  std::vector<Outer> list;
  DecodeTolerant(input, ListOf(OuterRecord()), &list);
  TextMap map;
  DecodeTolerant(input, &map);

  bool go_valid = CheckGoSyntax(input).ok();
  bool read_valid = status.ok() || status.message().starts_with("json: cannot unmarshal");
  if (go_valid != read_valid) std::abort();

  std::string quoted = QuoteJson(input);
  if (!CheckGoSyntax(quoted).ok()) std::abort();
  Outer holder;
  JsonWriter writer;
  writer.BeginObject().Key("Words").BeginArray().Text(input).EndArray().EndObject();
  if (!DecodeStrict(writer.text(), OuterRecord(), &holder).ok() || holder.Words.size() != 1)
    std::abort();
  // What was read back is UTF-8, and as such reads back exactly.
  const std::string& word = holder.Words[0];
  const std::string requoted = QuoteJson(word);
  if (DecodeJsonString(std::string_view(requoted).substr(1, requoted.size() - 2)) != word) {
    std::abort();
  }
  return 0;
}
