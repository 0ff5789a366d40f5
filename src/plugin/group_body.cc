/*
 * Builds the JSON request bodies for group create and group update with json::JsonWriter, plus the
 * small checks and rewrites that group create applies to its options first. AdjustInstanceCounts,
 * CompleteImage, IsValidVolume and intInSlice with MEM_FLAVORS prepare or check the values that go
 * into GroupSettings. GroupCreateBody and GroupUpdateBody then write those values, sharing
 * WriteInstance for the counts object and WriteTextsOrNull for lists that may be absent.
 */
#include "plugin/group_body.h"

#include <algorithm>
#include <array>

#include "platform/json/json_writer.h"
#include "platform/text/go_strconv.h"

namespace kx {
namespace {

// Divisor for NumberCpus: memory 256 gives 4 and 64 gives 1.
constexpr int64_t kSmallestMemoryFlavor = 64;
constexpr int64_t kCpuShares = 1024;

// When all three counts are empty this writes {}.
void WriteInstance(json::JsonWriter& out, const InstanceCounts& counts) {
  out.BeginObject();
  if (!counts.desired.empty()) out.Key("Desired").Text(counts.desired);
  if (!counts.max.empty()) out.Key("Max").Text(counts.max);
  if (!counts.min.empty()) out.Key("Min").Text(counts.min);
  out.EndObject();
}

// A list that is present but empty is written as [], unlike an absent one.
void WriteTextsOrNull(json::JsonWriter& out, const std::optional<std::vector<std::string>>& texts) {
  if (texts) {
    out.TextList(*texts);
  } else {
    out.Null();
  }
}

}  // namespace

InstanceCounts AdjustInstanceCounts(InstanceCounts counts) {
  if (counts.max.empty()) counts.max = counts.desired;
  // The counts are compared as numbers but written back as text: desired "5" with max "3" leaves
  // desired "3".
  if (DecimalOrZero(counts.desired) > DecimalOrZero(counts.max)) counts.desired = counts.max;
  return counts;
}

const std::vector<int64_t>& MEM_FLAVORS() {
  static const std::vector<int64_t> flavors = {64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};
  return flavors;
}

// Callers only test whether a position exists, so a match at index 0 (64 in MEM_FLAVORS) still
// counts as found.
std::optional<size_t> intInSlice(int64_t a, const std::vector<int64_t>& list) {
  auto found = std::find(list.begin(), list.end(), a);
  if (found == list.end()) return std::nullopt;
  return static_cast<size_t>(found - list.begin());
}

bool is_public_image(const std::string& image) {
  static constexpr std::array<std::string_view, 4> kPublicImageNames = {"ostrelweb", "ostrelnode",
                                                                        "ubuntu", "testidbbox"};
  return std::find(kPublicImageNames.begin(), kPublicImageNames.end(), image) !=
         kPublicImageNames.end();
}

std::string CompleteImage(const std::string& image, const std::string& reg_host) {
  // This is a substring test anywhere in the name, not only at its start.
  bool has_registry = image.find(reg_host) != std::string::npos;
  bool needs_registry = image.find('/') != std::string::npos || is_public_image(image);
  if (!has_registry && needs_registry) return reg_host + "/" + image;
  return image;
}

bool IsValidVolume(const std::string& volume) {
  size_t colon = volume.find(':');
  // Only the first colon is checked: ":b" and "a:" fail, while "a:b" and "a:b:c" pass.
  return colon != std::string::npos && colon > 0 && colon + 1 < volume.size();
}

std::string GroupCreateBody(const GroupSettings& group) {
  json::JsonWriter out;
  // Keys are added in ascending byte order, so a new key must go in its sorted place to keep that
  // order.
  out.BeginObject();
  // Sent as the text "true" or "false", not as a JSON boolean.
  out.Key("Autorecovery").Text(group.autorecovery ? "true" : "false");
  out.Key("Cmd").TextList(group.cmd);
  out.Key("CpuShares").Integer(kCpuShares);
  out.Key("Env");
  WriteTextsOrNull(out, group.env);
  out.Key("Image").Text(group.image);
  out.Key("Memory").Integer(group.memory);
  out.Key("Name").Text(group.name);
  if (!group.bind.empty()) out.Key("NimbaraApp").Text(group.bind);
  out.Key("NumberCpus").Integer(group.memory / kSmallestMemoryFlavor);
  out.Key("NumberInstances");
  WriteInstance(out, group.counts);
  if (!group.publish.empty()) out.Key("Port").Integer(DecimalOrZero(group.publish));
  if (!group.hostname.empty() && !group.domain.empty()) {
    out.Key("Route").BeginObject();
    out.Key("domain").Text(group.domain).Key("host").Text(group.hostname);
    out.EndObject();
  }
  out.Key("Volumes");
  WriteTextsOrNull(out, group.volumes);
  out.Key("WorkingDir").Text("");
  out.EndObject();
  return out.text();
}

// The counts go out as given, with no AdjustInstanceCounts step, so empty fields are simply left
// out.
std::string GroupUpdateBody(const InstanceCounts& counts, const std::string& autorecovery) {
  json::JsonWriter out;
  out.BeginObject();
  if (!autorecovery.empty()) out.Key("Autorecovery").Text(autorecovery);
  out.Key("NumberInstances");
  WriteInstance(out, counts);
  out.EndObject();
  return out.text();
}

}  // namespace kx
