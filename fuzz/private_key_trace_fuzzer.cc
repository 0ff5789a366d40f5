// Feeds arbitrary bytes to the trace of the certificate reply as its body
// would arrive, and checks what must hold for any input: no crash and no deep
// recursion; every object that Go's reader accepts is followed (so the trace
// shows it rather than hiding it whole); and hiding twice changes nothing,
// which fails when a replaced span is off by even one byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json/go_json_scan.h"
#include "plugin/client_certs.h"
#include "plugin/header_trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string shown = kx::HidePrivateKey(body);

  size_t first = body.find_first_not_of(" \t\r\n");
  bool is_object =
      first != std::string_view::npos && body[first] == '{' && kx::json::CheckGoSyntax(body).ok();
  if (is_object && shown == kx::kPrivateDataHidden) std::abort();
  if (kx::HidePrivateKey(shown) != shown) std::abort();
  return 0;
}
