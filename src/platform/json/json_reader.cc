// The decoder is a SAX handler: nlohmann's parser walks the input without
// recursion and without building a document, and each event is stored straight
// into the target described by the ValueSpec.
#include "platform/json/json_reader.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "platform/json/go_json_scan.h"
#include "platform/json/json_writer.h"
#include "platform/text/strings.h"

namespace kx::json {

// Go's fold for an ASCII field name: letters match either case, and the Kelvin
// sign and the long s of the key match 'k' and 's'.
bool KeyMatchesField(std::string_view key, std::string_view field_name) {
  size_t k = 0;
  for (char n : field_name) {
    if (k >= key.size()) return false;
    char folded = AsciiLower(n);
    if (key.compare(k, 3, "\xE2\x84\xAA") == 0 && folded == 'k') {
      k += 3;
    } else if (key.compare(k, 2, "\xC5\xBF") == 0 && folded == 's') {
      k += 2;
    } else if (AsciiLower(key[k]) == folded) {
      ++k;
    } else {
      return false;
    }
  }
  return k == key.size();
}

namespace detail {

namespace {

using Kind = ValueSpec::Kind;
using nlohmann::json;

const FieldSpec* FindField(const RecordSpec& record, std::string_view key) {
  for (const FieldSpec& field : record.fields) {
    if (field.key == key) return &field;
  }
  for (const FieldSpec& field : record.fields) {
    if (KeyMatchesField(key, field.key)) return &field;
  }
  return nullptr;
}

// Where the next value goes: a spec and a target, or nowhere (ignored key).
struct Slot {
  const ValueSpec* spec = nullptr;
  void* target = nullptr;
};

class Decoder {
 public:
  using Overflowing = std::vector<std::pair<size_t, std::string>>;

  // overflowing: numbers the parser sees as 0, with their real text.
  Decoder(const ValueSpec& root, void* target, const Overflowing* overflowing)
      : root_{&root, target}, overflowing_(overflowing) {}

  // nlohmann's SAX interface.
  bool null() {
    if (JsonWriter* capture = Capture()) {
      capture->Null();
      return true;
    }
    Slot slot = TakeSlot();
    if (!slot.spec) return true;
    switch (slot.spec->kind) {
      case Kind::kList: slot.spec->clear_list(slot.target); break;
      case Kind::kTextMap: static_cast<TextMap*>(slot.target)->clear(); break;
      case Kind::kAny:
        *static_cast<AnyValue*>(slot.target) = {AnyValue::Kind::kNull, "null"};
        break;
      default: break;
    }
    return true;
  }

  bool boolean(bool value) {
    if (JsonWriter* capture = Capture()) {
      capture->Bool(value);
      return true;
    }
    Slot slot = TakeSlot();
    if (!slot.spec) return true;
    if (slot.spec->kind == Kind::kBool) {
      *static_cast<bool*>(slot.target) = value;
    } else if (slot.spec->kind == Kind::kAny) {
      *static_cast<AnyValue*>(slot.target) = {AnyValue::Kind::kBool, value ? "true" : "false"};
    } else {
      TypeError("bool", *slot.spec);
    }
    return true;
  }

  bool number_integer(json::number_integer_t value) {
    return Number(std::to_string(value), value, true);
  }
  bool number_unsigned(json::number_unsigned_t value) {
    bool fits = value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return Number(std::to_string(value), fits ? static_cast<int64_t>(value) : 0, fits);
  }
  bool number_float(json::number_float_t, const json::string_t& text) {
    return Number(text, 0, false);
  }

  bool string(json::string_t& value) {
    if (JsonWriter* capture = Capture()) {
      capture->Text(value);
      return true;
    }
    Slot slot = TakeSlot();
    if (!slot.spec) return true;
    if (slot.spec->kind == Kind::kText) {
      static_cast<std::string*>(slot.target)->swap(value);
    } else if (slot.spec->kind == Kind::kAny) {
      *static_cast<AnyValue*>(slot.target) = {AnyValue::Kind::kText, std::move(value)};
    } else {
      TypeError("string", *slot.spec);
    }
    return true;
  }

  bool binary(json::binary_t&) { return true; }

  bool start_object(std::size_t) { return Open(/*object=*/true); }
  bool start_array(std::size_t) { return Open(/*object=*/false); }
  bool end_object() { return Close(/*object=*/true); }
  bool end_array() { return Close(/*object=*/false); }

  bool key(json::string_t& key) {
    Frame& frame = frames_.back();
    if (frame.type == Frame::Type::kCapture) {
      frame.capture.Key(key);
    } else if (frame.type == Frame::Type::kRecord) {
      field_path_.resize(frame.path_size);
      frame.field = FindField(*frame.spec->record, key);
      if (frame.field) field_path_.push_back(frame.field->key);
    } else if (frame.type == Frame::Type::kTextMap) {
      frame.map_key = std::move(key);
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  bool depth_exceeded() const { return depth_exceeded_; }
  // The first value of the wrong type, in Go's wording.
  const Status& type_error() const { return type_error_; }

 private:
  struct Frame {
    enum class Type { kRecord, kList, kTextMap, kSkip, kCapture };
    Type type;
    const ValueSpec* spec = nullptr;
    void* target = nullptr;
    size_t path_size = 0;
    const FieldSpec* field = nullptr;  // kRecord: the field of the last key
    std::string map_key;               // kTextMap: the last key
    int depth = 0;                     // kSkip, kCapture: levels still open
    JsonWriter capture;                // kCapture: the value so far
  };

  // Inside a value kept whole for an AnyValue, every event is written out.
  JsonWriter* Capture() {
    if (frames_.empty() || frames_.back().type != Frame::Type::kCapture) return nullptr;
    return &frames_.back().capture;
  }

  // The slot of the value that starts now. A list gets its element here, so a
  // wrongly typed element still occupies its place, as in Go.
  Slot TakeSlot() {
    if (frames_.empty()) return root_;
    Frame& frame = frames_.back();
    switch (frame.type) {
      case Frame::Type::kRecord: {
        const FieldSpec* field = frame.field;
        frame.field = nullptr;
        if (!field) return {};
        return {&field->value, field->member(frame.target)};
      }
      case Frame::Type::kList:
        return {frame.spec->element.get(), frame.spec->append_element(frame.target)};
      case Frame::Type::kTextMap: {
        static const ValueSpec kText = ScalarSpec<std::string>();
        auto* map = static_cast<TextMap*>(frame.target);
        std::string& value = (*map)[frame.map_key];
        value.clear();
        return {&kText, &value};
      }
      default: return {};
    }
  }

  bool Number(const std::string& parsed_text, int64_t parsed_value, bool parsed_fits) {
    std::string text = parsed_text;
    int64_t value = parsed_value;
    bool fits = parsed_fits;
    if (overflowing_ && next_overflowing_ < overflowing_->size() &&
        (*overflowing_)[next_overflowing_].first == numbers_seen_) {
      text = (*overflowing_)[next_overflowing_++].second;
      value = 0;
      fits = false;
    }
    ++numbers_seen_;
    if (JsonWriter* capture = Capture()) {
      capture->Raw(text);
      return true;
    }
    Slot slot = TakeSlot();
    if (!slot.spec) return true;
    if (slot.spec->kind == Kind::kInteger) {
      if (fits) {
        *static_cast<int64_t*>(slot.target) = value;
      } else {
        TypeError("number " + text, *slot.spec);
      }
    } else if (slot.spec->kind == Kind::kAny) {
      *static_cast<AnyValue*>(slot.target) = {AnyValue::Kind::kNumber, text};
    } else {
      TypeError("number", *slot.spec);
    }
    return true;
  }

  bool Open(bool object) {
    if (++depth_ > kMaxNestingDepth) {
      depth_exceeded_ = true;
      return false;
    }
    if (!frames_.empty()) {
      Frame& top = frames_.back();
      if (top.type == Frame::Type::kSkip) {
        ++top.depth;
        return true;
      }
      if (top.type == Frame::Type::kCapture) {
        ++top.depth;
        object ? top.capture.BeginObject() : top.capture.BeginArray();
        return true;
      }
    }
    Slot slot = TakeSlot();
    Frame frame;
    frame.type = Frame::Type::kSkip;
    frame.spec = slot.spec;
    frame.target = slot.target;
    frame.path_size = field_path_.size();
    frame.depth = 1;
    if (slot.spec) {
      Kind kind = slot.spec->kind;
      if (object && kind == Kind::kRecord) {
        frame.type = Frame::Type::kRecord;
      } else if (object && kind == Kind::kTextMap) {
        frame.type = Frame::Type::kTextMap;
      } else if (!object && kind == Kind::kList) {
        frame.type = Frame::Type::kList;
        slot.spec->clear_list(slot.target);
      } else if (kind == Kind::kAny) {
        frame.type = Frame::Type::kCapture;
        object ? frame.capture.BeginObject() : frame.capture.BeginArray();
      } else {
        TypeError(object ? "object" : "array", *slot.spec);
      }
    }
    frames_.push_back(std::move(frame));
    return true;
  }

  bool Close(bool object) {
    --depth_;
    Frame& top = frames_.back();
    if (top.type == Frame::Type::kSkip || top.type == Frame::Type::kCapture) {
      if (top.type == Frame::Type::kCapture) {
        object ? top.capture.EndObject() : top.capture.EndArray();
      }
      if (--top.depth > 0) return true;
      if (top.type == Frame::Type::kCapture) {
        *static_cast<AnyValue*>(top.target) = {
            object ? AnyValue::Kind::kObject : AnyValue::Kind::kList, top.capture.text()};
      }
    }
    field_path_.resize(top.path_size);
    frames_.pop_back();
    return true;
  }

  // Go keeps the first type error and goes on decoding the rest.
  void TypeError(const std::string& json_kind, const ValueSpec& spec) {
    if (!type_error_.ok()) return;
    const RecordSpec* record = nullptr;
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
      if (it->type == Frame::Type::kRecord) {
        record = it->spec->record.get();
        break;
      }
    }
    std::string text = "json: cannot unmarshal " + json_kind + " into Go ";
    if (record || !field_path_.empty()) {
      text += "struct field " + (record ? record->name : std::string()) + ".";
      for (size_t i = 0; i < field_path_.size(); ++i) {
        if (i > 0) text += '.';
        text += field_path_[i];
      }
    } else {
      text += "value";
    }
    type_error_ = Status::Error(text + " of type " + spec.go_type);
  }

  Slot root_;
  const Overflowing* overflowing_;
  size_t next_overflowing_ = 0;
  size_t numbers_seen_ = 0;
  std::vector<Frame> frames_;
  std::vector<std::string_view> field_path_;  // names of the fields being read
  size_t depth_ = 0;
  bool depth_exceeded_ = false;
  Status type_error_;
};

}  // namespace

DecodeOutcome DecodeValue(std::string_view input, const ValueSpec& spec, void* target) {
  // Go's scanner judges the input first, in memory that does not grow with
  // it. nlohmann's lexer keeps every byte since its last string or number,
  // and on an error spells them all out: 64 MiB of blanks would cost it
  // gigabytes to refuse. (Go's scanner also refuses what nlohmann would let
  // through: a NUL byte, which nlohmann takes for the end, and a leading
  // byte-order mark, which it skips.)
  if (Status syntax = CheckGoSyntax(input); !syntax.ok()) return {true, syntax};
  std::optional<Repaired> repaired = RepairForParser(input);
  std::string_view text = repaired ? std::string_view(repaired->text) : input;
  Decoder decoder(spec, target, repaired ? &repaired->overflowing_numbers : nullptr);
  if (json::sax_parse(text.begin(), text.end(), &decoder)) return {false, decoder.type_error()};
  return {true,
          Status::Error(decoder.depth_exceeded() ? "exceeded max depth" : "invalid JSON input")};
}

}  // namespace detail
}  // namespace kx::json
