// Reading JSON replies into plain structs, by the rules of Go's encoding/json
// (the service and its other clients are written in Go):
//  - a key names the field spelled exactly like it or, failing that, the first
//    declared field spelled like it without regard to ASCII letter case;
//  - keys that no field names are ignored; a missing key or a null leaves the
//    field as it was (empty text, 0, empty list);
//  - an integer field takes a JSON number without fraction or exponent within
//    the int64 range;
//  - input that is not valid JSON leaves the whole value empty; a value of the
//    wrong type leaves only its own field or list element empty.
// DecodeStrict also reports the first problem in encoding/json's wording
// ("unexpected end of JSON input", "json: cannot unmarshal string into Go
// struct field InstanceInfo.Memory of type int64"); DecodeTolerant reports nothing.
// Nesting depth costs no stack: the parser is iterative and deeper than 10000
// levels is refused, as in Go.
//
// A record is declared once, field by field:
//
//   struct Group { std::string Id; int64_t Port = 0; std::vector<int64_t> Ports; };
//   const json::Record<Group>& GroupRecord() {
//     static const json::Record<Group> record = json::Record<Group>("Group")
//         .Text("Id", &Group::Id).Integer("Port", &Group::Port)
//         .IntegerList("Ports", &Group::Ports);
//     return record;
//   }
//   std::vector<Group> groups;
//   json::DecodeTolerant(body, json::ListOf(GroupRecord()), &groups);
//   Status status = json::DecodeStrict(body, GroupRecord(), &group);
#ifndef KX_PLATFORM_JSON_JSON_READER_H_
#define KX_PLATFORM_JSON_JSON_READER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status/status.h"

namespace kx::json {

// A value of any JSON kind, kept for display.
struct AnyValue {
  enum class Kind { kNull, kBool, kNumber, kText, kList, kObject };
  Kind kind = Kind::kNull;
  std::string text;  // the text itself for kText; compact JSON for the others
  bool operator==(const AnyValue&) const = default;
};

using TextMap = std::map<std::string, std::string>;

namespace detail {

struct RecordSpec;

// How one JSON value is stored; targets are reached through type-erased
// accessors so the parser lives in one translation unit.
struct ValueSpec {
  enum class Kind { kText, kInteger, kBool, kAny, kTextMap, kRecord, kList };
  Kind kind = Kind::kText;
  std::string go_type;                         // as Go names it in messages
  std::shared_ptr<const RecordSpec> record;    // kRecord
  std::shared_ptr<const ValueSpec> element;    // kList
  std::function<void(void*)> clear_list;       // kList
  std::function<void*(void*)> append_element;  // kList: a new default element
};

struct FieldSpec {
  std::string key;
  ValueSpec value;
  std::function<void*(void*)> member;  // record address -> member address
};

struct RecordSpec {
  std::string name;  // Go's struct name in messages; may be empty
  std::vector<FieldSpec> fields;
};

template <typename T>
ValueSpec ScalarSpec();
template <>
inline ValueSpec ScalarSpec<std::string>() {
  return {ValueSpec::Kind::kText, "string", {}, {}, {}, {}};
}
template <>
inline ValueSpec ScalarSpec<int64_t>() {
  return {ValueSpec::Kind::kInteger, "int64", {}, {}, {}, {}};
}
template <>
inline ValueSpec ScalarSpec<bool>() {
  return {ValueSpec::Kind::kBool, "bool", {}, {}, {}, {}};
}
template <>
inline ValueSpec ScalarSpec<AnyValue>() {
  return {ValueSpec::Kind::kAny, "interface {}", {}, {}, {}, {}};
}
template <>
inline ValueSpec ScalarSpec<TextMap>() {
  return {ValueSpec::Kind::kTextMap, "map[string]string", {}, {}, {}, {}};
}

template <typename E>
ValueSpec ListSpec(ValueSpec element) {
  ValueSpec list;
  list.kind = ValueSpec::Kind::kList;
  list.go_type = "[]" + element.go_type;
  list.element = std::make_shared<const ValueSpec>(std::move(element));
  list.clear_list = [](void* target) { static_cast<std::vector<E>*>(target)->clear(); };
  list.append_element = [](void* target) -> void* {
    return &static_cast<std::vector<E>*>(target)->emplace_back();
  };
  return list;
}

struct DecodeOutcome {
  bool syntax_error = false;  // nothing usable was read
  Status status;              // the first problem, in Go's wording
};

DecodeOutcome DecodeValue(std::string_view json, const ValueSpec& spec, void* target);

}  // namespace detail

// The fields of a struct T, keyed by their JSON names.
template <typename T>
class Record {
 public:
  explicit Record(std::string go_name = "") : spec_(std::make_shared<detail::RecordSpec>()) {
    spec_->name = std::move(go_name);
  }

  Record& Text(std::string key, std::string T::*member) { return Add(std::move(key), member); }
  Record& Integer(std::string key, int64_t T::*member) { return Add(std::move(key), member); }
  Record& Bool(std::string key, bool T::*member) { return Add(std::move(key), member); }
  Record& Any(std::string key, AnyValue T::*member) { return Add(std::move(key), member); }
  Record& Map(std::string key, TextMap T::*member) { return Add(std::move(key), member); }
  Record& TextList(std::string key, std::vector<std::string> T::*member) {
    return AddList<std::string>(std::move(key), member, detail::ScalarSpec<std::string>());
  }
  Record& IntegerList(std::string key, std::vector<int64_t> T::*member) {
    return AddList<int64_t>(std::move(key), member, detail::ScalarSpec<int64_t>());
  }
  Record& AnyList(std::string key, std::vector<AnyValue> T::*member) {
    return AddList<AnyValue>(std::move(key), member, detail::ScalarSpec<AnyValue>());
  }
  template <typename U>
  Record& Object(std::string key, U T::*member, const Record<U>& record) {
    return AddField(std::move(key), member, record.value_spec());
  }
  template <typename U>
  Record& ObjectList(std::string key, std::vector<U> T::*member, const Record<U>& record) {
    return AddList<U>(std::move(key), member, record.value_spec());
  }

  detail::ValueSpec value_spec() const {
    detail::ValueSpec spec;
    spec.kind = detail::ValueSpec::Kind::kRecord;
    spec.go_type = spec_->name.empty() ? "struct" : "main." + spec_->name;
    spec.record = spec_;
    return spec;
  }

 private:
  template <typename M>
  Record& Add(std::string key, M T::*member) {
    return AddField(std::move(key), member, detail::ScalarSpec<M>());
  }
  template <typename E>
  Record& AddList(std::string key, std::vector<E> T::*member, detail::ValueSpec element) {
    return AddField(std::move(key), member, detail::ListSpec<E>(std::move(element)));
  }
  template <typename M>
  Record& AddField(std::string key, M T::*member, detail::ValueSpec value) {
    spec_->fields.push_back({std::move(key), std::move(value), [member](void* record) -> void* {
                               return &(static_cast<T*>(record)->*member);
                             }});
    return *this;
  }

  std::shared_ptr<detail::RecordSpec> spec_;
};

// A JSON array of records, read into a std::vector<T>.
template <typename T>
struct ListOfRecords {
  const Record<T>& record;
};
template <typename T>
ListOfRecords<T> ListOf(const Record<T>& record) {
  return {record};
}

namespace detail {

template <typename Target>
Status Decode(std::string_view json, const ValueSpec& spec, Target* out) {
  DecodeOutcome outcome = DecodeValue(json, spec, out);
  if (outcome.syntax_error) *out = Target{};
  return outcome.status;
}

}  // namespace detail

// Strict: the first problem, a wrongly typed value included, as Go words it.
template <typename T>
Status DecodeStrict(std::string_view json, const Record<T>& record, T* out) {
  return detail::Decode(json, record.value_spec(), out);
}
template <typename T>
Status DecodeStrict(std::string_view json, ListOfRecords<T> list, std::vector<T>* out) {
  return detail::Decode(json, detail::ListSpec<T>(list.record.value_spec()), out);
}
// A JSON object read as a map from texts to texts; keys match exactly.
inline Status DecodeStrict(std::string_view json, TextMap* out) {
  return detail::Decode(json, detail::ScalarSpec<TextMap>(), out);
}

// Whether a key names the field of this name: spelled the same, or as Go
// folds an ASCII name, differing in letter case only, with the Kelvin sign
// and the long s standing for 'k' and 's'. (A field spelled exactly like the
// key wins over one it folds to.)
bool KeyMatchesField(std::string_view key, std::string_view field_name);

// Tolerant: whatever could be read; problems are not reported.
template <typename T>
void DecodeTolerant(std::string_view json, const Record<T>& record, T* out) {
  (void)DecodeStrict(json, record, out);
}
template <typename T>
void DecodeTolerant(std::string_view json, ListOfRecords<T> list, std::vector<T>* out) {
  (void)DecodeStrict(json, list, out);
}
inline void DecodeTolerant(std::string_view json, TextMap* out) { (void)DecodeStrict(json, out); }

}  // namespace kx::json

#endif  // KX_PLATFORM_JSON_JSON_READER_H_
