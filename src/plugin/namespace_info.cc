/*
 * Pulls the "namespace" text out of a registry reply, or gives empty text when it is absent.
 */
#include "plugin/namespace_info.h"

#include "platform/json/json_reader.h"

namespace kx {

std::string NamespaceFromReply(std::string_view body) {
  json::TextMap values;
  json::DecodeTolerant(body, &values);
  auto found = values.find("namespace");
  return found == values.end() ? std::string() : found->second;
}

}  // namespace kx
