/*
 * Walks JSON text that has already passed the syntax check and reports each token to a JsonEvents
 * sink; the inside of a string is decoded only when a caller passes it to DecodeJsonString.
 * WalkJson keeps a stack of open containers to tell keys from string values, and steps over each
 * token by its shape alone, with no error checks of its own.
 */
#include "platform/json/json_walk.h"

#include <vector>

#include "platform/json/unicode_escape.h"
#include "platform/text/utf8.h"

namespace kx::json {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the number token at text[start]: sign, digits, fraction and
// exponent as far as they go.
size_t NumberLength(std::string_view text, size_t start) {
  size_t i = start;
  auto digits = [&] {
    while (i < text.size() && IsDigit(text[i])) ++i;
  };
  if (i < text.size() && text[i] == '-') ++i;
  digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits();
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    digits();
  }
  return i - start;
}

// Where the string whose opening quote is at text[start] ends: at its
// closing quote.
size_t StringEnd(std::string_view text, size_t start) {
  // Stepping two bytes at each backslash keeps an escaped quote, as in \", from ending the string;
  // with no closing quote the result is text.size().
  size_t i = start + 1;
  while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
  return i;
}

// The escape at raw[*i] (its backslash), decoded into *out.
void DecodeEscape(std::string_view raw, size_t* i, std::string* out) {
  const char escape = *i + 1 < raw.size() ? raw[*i + 1] : '\\';
  switch (escape) {
    case 'b': out->push_back('\b'); break;
    case 'f': out->push_back('\f'); break;
    case 'n': out->push_back('\n'); break;
    case 'r': out->push_back('\r'); break;
    case 't': out->push_back('\t'); break;
    case 'u':
      if (const size_t read = AppendEscapedRune(raw, *i, out)) {
        *i += read;
        return;
      }
      break;
    default: out->push_back(escape); break;  // '"', '\\', '/'
  }
  *i += 2;
}

}  // namespace

void WalkJson(std::string_view text, JsonEvents* events) {
  std::vector<bool> in_object;  // per open container
  bool key_next = false;        // the next string names a member
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '{':
      case '[':
        events->Open(c == '{');
        in_object.push_back(c == '{');
        // Only an object's first member starts with a key; in an array every string is a value.
        key_next = c == '{';
        ++i;
        break;
      case '}':
      case ']':
        events->Close(c == '}');
        in_object.pop_back();
        key_next = false;
        ++i;
        break;
      case ',':
        // After a comma the next string is a key only when the innermost open container is an
        // object.
        key_next = !in_object.empty() && in_object.back();
        ++i;
        break;
      case '"': {
        const size_t end = StringEnd(text, i);
        const std::string_view raw = text.substr(i + 1, end - i - 1);
        key_next ? events->Key(raw) : events->String(raw);
        key_next = false;
        i = end + 1;
        break;
      }
      // Literals are stepped over by length, true and null 4 bytes and false 5, relying on the
      // earlier check that they are spelled in full.
      case 't': events->Bool(true), i += 4; break;
      case 'f': events->Bool(false), i += 5; break;
      case 'n': events->Null(), i += 4; break;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': {
        const size_t length = NumberLength(text, i);
        events->Number(text.substr(i, length));
        i += length;
        break;
      }
      default: ++i;  // blanks and ':'
    }
  }
}

std::string DecodeJsonString(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == '\\') {
      DecodeEscape(raw, &i, &out);
    } else if (c < 0x80) {
      out.push_back(raw[i++]);
    } else {
      const DecodedRune rune = DecodeRune(raw, i);
      // Only a byte that starts no valid UTF-8 sequence is reported as kRuneError of size 1 and
      // replaced; a real encoded U+FFFD takes 3 bytes and is copied as it stands.
      if (rune.rune == kRuneError && rune.size == 1) {
        AppendRune(&out, kRuneError);
      } else {
        out.append(raw.substr(i, rune.size));
      }
      i += rune.size;
    }
  }
  return out;
}

}  // namespace kx::json
