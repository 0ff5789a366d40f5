// Gob's type identifiers and a generic value: what the decoder makes of any
// value the host sends, whether or not we know its Go type. Callers pick the
// parts they need by field name; anything else is carried along and ignored.
#ifndef KX_PLATFORM_CFPLUGIN_GOB_VALUE_H_
#define KX_PLATFORM_CFPLUGIN_GOB_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::gob {

using TypeId = int64_t;

// Predefined type ids: never defined on the wire.
inline constexpr TypeId kBoolId = 1;
inline constexpr TypeId kIntId = 2;
inline constexpr TypeId kUintId = 3;
inline constexpr TypeId kFloatId = 4;
inline constexpr TypeId kBytesId = 5;
inline constexpr TypeId kStringId = 6;
inline constexpr TypeId kComplexId = 7;
inline constexpr TypeId kInterfaceId = 8;
// The types that describe types (gob's own wireType and its parts).
inline constexpr TypeId kWireTypeId = 16;
inline constexpr TypeId kArrayTypeId = 17;
inline constexpr TypeId kCommonTypeId = 18;
inline constexpr TypeId kSliceTypeId = 19;
inline constexpr TypeId kStructTypeId = 20;
inline constexpr TypeId kFieldTypeId = 21;
inline constexpr TypeId kFieldTypeSliceId = 22;
inline constexpr TypeId kMapTypeId = 23;
inline constexpr TypeId kGobEncoderTypeId = 24;
// Every id below this one is reserved; a stream may define ids from here on.
inline constexpr TypeId kFirstUserId = 64;

struct MapEntry;
struct StructField;

struct Value {
  enum class Kind {
    kBool,
    kInt,
    kUint,
    kFloat,
    kComplex,
    kBytes,
    kString,
    kStruct,
    kSlice,
    kArray,
    kMap,
    kInterface,
    kOpaque,  // a GobEncoder, BinaryMarshaler or TextMarshaler value: its raw bytes
  };

  Kind kind = Kind::kStruct;
  TypeId type = 0;  // the wire type id this value was decoded as

  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double real = 0;
  double imaginary = 0;
  // kBytes, kString, kOpaque: the bytes; kInterface: the concrete type's name ("" is nil).
  std::string bytes;
  // kSlice, kArray: the elements; kInterface: the concrete value, absent for nil.
  std::vector<Value> elements;
  // kMap: the entries in wire order.
  std::vector<MapEntry> entries;
  // kStruct: the fields present on the wire, in wire order. A field left out means zero.
  std::vector<StructField> fields;

  // The struct field with this exact name, or nullptr when it was not sent.
  const Value* Field(std::string_view name) const;
};

struct MapEntry {
  Value key;
  Value value;
};

struct StructField {
  std::string name;
  Value value;
};

}  // namespace kx::gob

#endif  // KX_PLATFORM_CFPLUGIN_GOB_VALUE_H_
