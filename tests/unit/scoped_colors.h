// Test helper: fixes the colour decision for one test through NIMBARA_COLOR
// and puts the previous decision back afterwards.
#ifndef KX_TESTS_UNIT_SCOPED_COLORS_H_
#define KX_TESTS_UNIT_SCOPED_COLORS_H_

#include <cstdlib>
#include <optional>
#include <string>

#include "terminal/color.h"

namespace kx::testing {

class ScopedColors {
 public:
  explicit ScopedColors(bool on) {
    if (const char* old = std::getenv("NIMBARA_COLOR")) old_ = old;
    setenv("NIMBARA_COLOR", on ? "true" : "false", 1);
    InitColorSupport();
  }
  ~ScopedColors() {
    if (old_) {
      setenv("NIMBARA_COLOR", old_->c_str(), 1);
    } else {
      unsetenv("NIMBARA_COLOR");
    }
    InitColorSupport();
  }
  ScopedColors(const ScopedColors&) = delete;
  ScopedColors& operator=(const ScopedColors&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace kx::testing

#endif  // KX_TESTS_UNIT_SCOPED_COLORS_H_
