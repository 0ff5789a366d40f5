// The registry namespace reply, read by namespace get/set, init/login and info.
// The body is read as a JSON object of texts; the namespace is its "namespace"
// value. A missing key, a value that is not text, null or a body that is not an
// object gives the empty text: the reply is shown, never judged.
#ifndef KX_PLUGIN_NAMESPACE_INFO_H_
#define KX_PLUGIN_NAMESPACE_INFO_H_

#include <string>
#include <string_view>

namespace kx {

std::string NamespaceFromReply(std::string_view body);

}  // namespace kx

#endif  // KX_PLUGIN_NAMESPACE_INFO_H_
