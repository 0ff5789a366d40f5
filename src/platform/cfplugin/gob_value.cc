#include "platform/cfplugin/gob_value.h"

namespace kx::gob {

const Value* Value::Field(std::string_view name) const {
  for (const auto& [field_name, value] : fields) {
    if (field_name == name) return &value;
  }
  return nullptr;
}

}  // namespace kx::gob
