/*
 * Builds compact JSON text in one growing string. Each value call first asks BeforeValue whether a
 * comma is due, from a per-container stack of "has a member" flags and a flag set right after a
 * key. Begin and End calls must nest correctly.
 */
#include "platform/json/json_writer.h"

#include "platform/text/utf8.h"

namespace kx::json {

void AppendQuotedJson(std::string* out, std::string_view value) {
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  size_t i = 0;
  while (i < value.size()) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out->append("\\\""); break;
        case '\\': out->append("\\\\"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        default:
          if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            out->append("\\u00");
            out->push_back(kHex[c >> 4]);
            out->push_back(kHex[c & 0xF]);
          } else {
            out->push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    DecodedRune rune = DecodeRune(value, i);
    // Each byte that starts no valid UTF-8 sequence is escaped on its own; every valid multi-byte
    // sequence except U+2028 and U+2029 is copied raw.
    if (rune.rune == kRuneError && rune.size == 1) {
      out->append("\\ufffd");
    } else if (rune.rune == 0x2028 || rune.rune == 0x2029) {
      out->append(rune.rune == 0x2028 ? "\\u2028" : "\\u2029");
    } else {
      out->append(value.substr(i, rune.size));
    }
    i += rune.size;
  }
  out->push_back('"');
}

std::string QuoteJson(std::string_view value) {
  std::string out;
  AppendQuotedJson(&out, value);
  return out;
}

void JsonWriter::BeforeValue() {
  // A value right after its key follows the colon and takes no comma. Inside a container, every
  // member after the first gets one: for BeginObject, Key("a"), Text("x"), Key("b") the flag is
  // false at "a" and true at "b", giving {"a":"x","b":. At top level nothing is added.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_member_.empty()) {
    if (has_member_.back()) out_.push_back(',');
    has_member_.back() = true;
  }
}

JsonWriter& JsonWriter::Open(char bracket) {
  BeforeValue();
  out_.push_back(bracket);
  has_member_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
  // Closing writes no comma and skips BeforeValue; it expects an open container from a matching
  // Begin call.
  out_.push_back(bracket);
  has_member_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::BeginObject() { return Open('{'); }
JsonWriter& JsonWriter::EndObject() { return Close('}'); }
JsonWriter& JsonWriter::BeginArray() { return Open('['); }
JsonWriter& JsonWriter::EndArray() { return Close(']'); }

JsonWriter& JsonWriter::Key(std::string_view key) {
  BeforeValue();
  AppendQuotedJson(&out_, key);
  out_.push_back(':');
  // Set so the value that follows adds no comma of its own after this key.
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::Text(std::string_view value) {
  BeforeValue();
  AppendQuotedJson(&out_, value);
  return *this;
}

JsonWriter& JsonWriter::Integer(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  out_.append(json);
  return *this;
}

JsonWriter& JsonWriter::TextList(const std::vector<std::string>& values) {
  BeginArray();
  for (const std::string& value : values) Text(value);
  return EndArray();
}

JsonWriter& JsonWriter::TextMap(const std::map<std::string, std::string>& values) {
  BeginObject();
  for (const auto& [key, value] : values) Key(key).Text(value);
  return EndObject();
}

}  // namespace kx::json
