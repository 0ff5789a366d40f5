/*
 * Looks up a struct field by exact name: a linear scan where the first match wins.
 */
#include "platform/cfplugin/gob_value.h"

namespace kx::gob {

const Value* Value::Field(std::string_view name) const {
  for (const StructField& field : fields) {
    if (field.name == name) return &field.value;
  }
  return nullptr;
}

}  // namespace kx::gob
