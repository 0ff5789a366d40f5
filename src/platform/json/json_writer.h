// Compact JSON text as Go's encoding/json writes it: no blanks, no final line
// break, and strings escaped the Go way (<, > and & as \u003c \u003e \u0026,
// U+2028 and U+2029 escaped, each invalid UTF-8 byte as \ufffd). Commas are
// placed by the writer; keys come in the order they are written, so a record
// writes its fields in declared order and a map-built object passes its keys
// in ascending byte order (a std::map<std::string, ...> iterates that way).
//
//   JsonWriter out;
//   out.BeginObject().Key("domain").Text(domain).Key("host").Text(host).EndObject();
//   out.text();  // {"domain":"d","host":"h"}
#ifndef KX_PLATFORM_JSON_JSON_WRITER_H_
#define KX_PLATFORM_JSON_JSON_WRITER_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kx::json {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view key);
  JsonWriter& Text(std::string_view value);
  JsonWriter& Integer(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // A value that is already JSON text, copied as it stands.
  JsonWriter& Raw(std::string_view json);
  // A list of texts as an array, [] when empty (Go writes a nil list as null:
  // use Null() for that).
  JsonWriter& TextList(const std::vector<std::string>& values);
  // An object from a map, keys in ascending byte order.
  JsonWriter& TextMap(const std::map<std::string, std::string>& values);

  const std::string& text() const { return out_; }

 private:
  void BeforeValue();
  JsonWriter& Open(char bracket);
  JsonWriter& Close(char bracket);

  std::string out_;
  std::vector<bool> has_member_;  // per open container: a member was written
  bool after_key_ = false;
};

// value as a JSON string, quotes included.
std::string QuoteJson(std::string_view value);
void AppendQuotedJson(std::string* out, std::string_view value);

}  // namespace kx::json

#endif  // KX_PLATFORM_JSON_JSON_WRITER_H_
