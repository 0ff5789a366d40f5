// The decoder takes the events of the walk (json_walk.h), which reads the
// input without recursion and without building a document, and stores each
// value straight into the target described by the ValueSpec.
#include "platform/json/json_reader.h"

#include <charconv>
#include <limits>

#include "platform/json/go_json_scan.h"
#include "platform/json/json_walk.h"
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

class Decoder : public JsonEvents {
 public:
  Decoder(const ValueSpec& root, void* target) : root_{&root, target} {}

  void Null() override {
    if (JsonWriter* capture = Capture()) {
      capture->Null();
      return;
    }
    Slot slot = TakeSlot();
    if (!slot.spec) return;
    switch (slot.spec->kind) {
      case Kind::kList: slot.spec->clear_list(slot.target); break;
      case Kind::kTextMap: static_cast<TextMap*>(slot.target)->clear(); break;
      case Kind::kAny:
        *static_cast<AnyValue*>(slot.target) = {AnyValue::Kind::kNull, "null"};
        break;
      default: break;
    }
  }

  void Bool(bool value) override {
    if (JsonWriter* capture = Capture()) {
      capture->Bool(value);
      return;
    }
    Slot slot = TakeSlot();
    if (!slot.spec) return;
    if (slot.spec->kind == Kind::kBool) {
      *static_cast<bool*>(slot.target) = value;
    } else if (slot.spec->kind == Kind::kAny) {
      *static_cast<AnyValue*>(slot.target) = {AnyValue::Kind::kBool, value ? "true" : "false"};
    } else {
      TypeError("bool", *slot.spec);
    }
  }

  // An integer within int64 keeps its value; any other number only its text.
  void Number(std::string_view token) override {
    int64_t value = 0;
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    const bool fits = error == std::errc() && stop == end;
    StoreNumber(fits ? std::to_string(value) : std::string(token), value, fits);
  }

  // Decoded only where it is kept: a string no field wants costs nothing.
  void String(std::string_view raw) override {
    if (JsonWriter* capture = Capture()) {
      capture->Text(DecodeJsonString(raw));
      return;
    }
    Slot slot = TakeSlot();
    if (!slot.spec) return;
    if (slot.spec->kind == Kind::kText) {
      *static_cast<std::string*>(slot.target) = DecodeJsonString(raw);
    } else if (slot.spec->kind == Kind::kAny) {
      *static_cast<AnyValue*>(slot.target) = {AnyValue::Kind::kText, DecodeJsonString(raw)};
    } else {
      TypeError("string", *slot.spec);
    }
  }

  void Key(std::string_view raw) override {
    Frame& frame = frames_.back();
    if (frame.type == Frame::Type::kCapture) {
      frame.capture.Key(DecodeJsonString(raw));
    } else if (frame.type == Frame::Type::kRecord) {
      field_path_.resize(frame.path_size);
      frame.field = FindField(*frame.spec->record, DecodeJsonString(raw));
      if (frame.field) field_path_.push_back(frame.field->key);
    } else if (frame.type == Frame::Type::kTextMap) {
      frame.map_key = DecodeJsonString(raw);
    }
  }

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

  void StoreNumber(const std::string& text, int64_t value, bool fits) {
    if (JsonWriter* capture = Capture()) {
      capture->Raw(text);
      return;
    }
    Slot slot = TakeSlot();
    if (!slot.spec) return;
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
  }

  void Open(bool object) override {
    if (!frames_.empty()) {
      Frame& top = frames_.back();
      if (top.type == Frame::Type::kSkip) {
        ++top.depth;
        return;
      }
      if (top.type == Frame::Type::kCapture) {
        ++top.depth;
        object ? top.capture.BeginObject() : top.capture.BeginArray();
        return;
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
  }

  void Close(bool object) override {
    Frame& top = frames_.back();
    if (top.type == Frame::Type::kSkip || top.type == Frame::Type::kCapture) {
      if (top.type == Frame::Type::kCapture) {
        object ? top.capture.EndObject() : top.capture.EndArray();
      }
      if (--top.depth > 0) return;
      if (top.type == Frame::Type::kCapture) {
        *static_cast<AnyValue*>(top.target) = {
            object ? AnyValue::Kind::kObject : AnyValue::Kind::kList, top.capture.text()};
      }
    }
    field_path_.resize(top.path_size);
    frames_.pop_back();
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
  std::vector<Frame> frames_;
  std::vector<std::string_view> field_path_;  // names of the fields being read
  Status type_error_;
};

}  // namespace

DecodeOutcome DecodeValue(std::string_view input, const ValueSpec& spec, void* target) {
  // Go's scanner judges the input first, in memory that does not grow with
  // it; the walk then reads only what it accepted.
  if (Status syntax = CheckGoSyntax(input); !syntax.ok()) return {true, syntax};
  Decoder decoder(spec, target);
  WalkJson(input, &decoder);
  return {false, decoder.type_error()};
}

}  // namespace detail
}  // namespace kx::json
