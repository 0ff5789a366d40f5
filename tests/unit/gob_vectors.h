// Bytes captured between Go's plugin library and a Go host, one framed gob
// message per string, and a helper to write them as hex.
#ifndef KX_TESTS_UNIT_GOB_VECTORS_H_
#define KX_TESTS_UNIT_GOB_VECTORS_H_

#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kx::testing {

// "2f ff 81" -> the three bytes. Blanks are ignored.
inline std::string Hex(std::string_view text) {
  std::string bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\n') continue;
    const int digit =
        std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high << 4 | digit));
      high = -1;
    }
  }
  return bytes;
}

inline std::string Hex(std::initializer_list<std::string_view> messages) {
  std::string bytes;
  for (std::string_view message : messages) bytes += Hex(message);
  return bytes;
}

// Plugin to host: the definition of net/rpc's Request, first on every connection.
inline const std::string kRequestDefinition =
    Hex("2f ff 81 03 01 01 07 52 65 71 75 65 73 74 01 ff 82 00 01 02 01 0d 53 65 72 76 69 63 65 4d "
        "65 74 68 6f 64 01 0c"
        " 00 01 03 53 65 71 01 06 00 00 00");
inline const std::string kEmptyStringArgument = Hex("03 0c 00 00");

// Host to plugin: the definition of net/rpc's Response, as id 65.
inline const std::string kResponseDefinition =
    Hex("3a ff 81 03 01 01 08 52 65 73 70 6f 6e 73 65 01 ff 82 00 01 03 01 0d 53 65 72 76 69 63 65 "
        "4d 65 74 68 6f 64 01"
        " 0c 00 01 03 53 65 71 01 06 00 01 05 45 72 72 6f 72 01 0c 00 00 00");

// The header value "CliRpcCmd.<method>" with Seq 0 and no Error, type 65:
// the same bytes in a request and in a successful response.
inline std::string HeaderValue(std::string_view method) {
  const std::string name = "CliRpcCmd." + std::string(method);
  std::string body = Hex("ff 82 01");
  body.push_back(static_cast<char>(name.size()));
  body += name;
  body.push_back('\0');
  return std::string(1, static_cast<char>(body.size())) + body;
}

// A response header carrying the host's error text for "CliRpcCmd.<method>".
inline std::string ErrorHeaderValue(std::string_view method, std::string_view error) {
  const std::string name = "CliRpcCmd." + std::string(method);
  std::string body = Hex("ff 82 01");
  body.push_back(static_cast<char>(name.size()));
  body += name;
  body.push_back('\x02');  // skips Seq: field 2, Error
  body.push_back(static_cast<char>(error.size()));
  body += error;
  body.push_back('\0');
  return std::string(1, static_cast<char>(body.size())) + body;
}

// The placeholder body of every error reply: a nameless empty struct, id 66.
inline const std::string kErrorBodyDefinition = Hex("0a ff 83 03 01 02 ff 84 00 00 00");
inline const std::string kErrorBodyValue = Hex("03 ff 84 00");

// GetCurrentSpace -> {Guid "s-guid", Name "dev"}: Space 66, SpaceFields 67.
inline const std::string kSpaceReply = Hex({
    "24 ff 83 03 01 01 05 53 70 61 63 65 01 ff 84 00 01 01 01 0b 53 70 61 63 65 46 69 65 6c 64 73 "
    "01 ff 86 00 00 00",
    "2b ff 85 03 01 01 0b 53 70 61 63 65 46 69 65 6c 64 73 01 ff 86 00 01 02 01 04 47 75 69 64 01 "
    "0c 00 01 04 4e 61"
    " 6d 65 01 0c 00 00 00",
    "12 ff 84 01 01 06 73 2d 67 75 69 64 01 03 64 65 76 00 00",
});

// GetCurrentOrg -> {Guid "o-guid", Name "acme"} with its empty quota:
// Organization 66, OrganizationFields 67, QuotaFields 68.
inline const std::string kOrganizationReply = Hex({
    "32 ff 83 03 01 01 0c 4f 72 67 61 6e 69 7a 61 74 69 6f 6e 01 ff 84 00 01 01 01 12 4f 72 67 61 "
    "6e 69 7a 61 74 69"
    " 6f 6e 46 69 65 6c 64 73 01 ff 86 00 00 00",
    "47 ff 85 03 01 01 12 4f 72 67 61 6e 69 7a 61 74 69 6f 6e 46 69 65 6c 64 73 01 ff 86 00 01 03 "
    "01 04 47 75 69 64"
    " 01 0c 00 01 04 4e 61 6d 65 01 0c 00 01 0f 51 75 6f 74 61 44 65 66 69 6e 69 74 69 6f 6e 01 ff "
    "88 00 00 00",
    "ff 91 ff 87 03 01 01 0b 51 75 6f 74 61 46 69 65 6c 64 73 01 ff 88 00 01 07 01 04 47 75 69 64 "
    "01 0c 00 01 04 4e"
    " 61 6d 65 01 0c 00 01 0b 4d 65 6d 6f 72 79 4c 69 6d 69 74 01 04 00 01 13 49 6e 73 74 61 6e 63 "
    "65 4d 65 6d 6f 72"
    " 79 4c 69 6d 69 74 01 04 00 01 0b 52 6f 75 74 65 73 4c 69 6d 69 74 01 04 00 01 0d 53 65 72 76 "
    "69 63 65 73 4c 69"
    " 6d 69 74 01 04 00 01 17 4e 6f 6e 42 61 73 69 63 53 65 72 76 69 63 65 73 41 6c 6c 6f 77 65 64 "
    "01 02 00 00 00",
    "15 ff 84 01 01 06 6f 2d 67 75 69 64 01 04 61 63 6d 65 01 00 00 00",
});

}  // namespace kx::testing

#endif  // KX_TESTS_UNIT_GOB_VECTORS_H_
