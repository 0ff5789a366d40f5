// The walk of the JSON reader over text that Go's scanner has accepted
// (CheckGoSyntax in go_json_scan.h): each token becomes one event, in order,
// without recursion. It keeps nothing of the text: a string goes to the
// events as it stands between its quotes, and is decoded only by the one who
// keeps it (DecodeJsonString), so that a value no field wants costs nothing
// however long it is.
//
// Strings decode as Go's encoding/json decodes them: bytes that are not UTF-8
// and \u escapes of lone surrogates become U+FFFD.
//
//   class Printer : public JsonEvents { ... };
//   if (CheckGoSyntax(text).ok()) WalkJson(text, &printer);
#ifndef KX_PLATFORM_JSON_JSON_WALK_H_
#define KX_PLATFORM_JSON_JSON_WALK_H_

#include <string>
#include <string_view>

namespace kx::json {

class JsonEvents {
 public:
  virtual ~JsonEvents() = default;

  virtual void Null() = 0;
  virtual void Bool(bool value) = 0;
  // A number token as it stands: "-12", "1.5e300", "1e999".
  virtual void Number(std::string_view token) = 0;
  // A string value, and an object's key, between their quotes and undecoded.
  virtual void String(std::string_view raw) = 0;
  virtual void Key(std::string_view raw) = 0;
  virtual void Open(bool object) = 0;
  virtual void Close(bool object) = 0;
};

// text must be one JSON value that Go's scanner accepts.
void WalkJson(std::string_view text, JsonEvents* events);

// The text of a string as the walk hands it over, escapes decoded.
std::string DecodeJsonString(std::string_view raw);

}  // namespace kx::json

#endif  // KX_PLATFORM_JSON_JSON_WALK_H_
