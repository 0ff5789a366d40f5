// The JSON bodies that group create and group update send, and the small rules
// that shape them. The service reads these bodies with Go's encoding/json, so
// types matter: counts are texts, sizes are numbers, an absent list is null.
//
//   InstanceCounts counts = AdjustInstanceCounts({desired, max, min});
//   std::string body = GroupUpdateBody(counts, "true");
//   // {"Autorecovery":"true","NumberInstances":{"Desired":"2","Max":"2","Min":"0"}}
#ifndef KX_PLUGIN_GROUP_BODY_H_
#define KX_PLUGIN_GROUP_BODY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The instance counts as the user typed them. In JSON ("Instance") the keys
// "Desired", "Max" and "Min" come in this order, each left out when empty.
struct InstanceCounts {
  std::string desired;
  std::string max;
  std::string min;
};

// group create's counts: an empty max takes desired's text, then a desired
// above max takes max's text. The texts are kept, not their numbers.
InstanceCounts AdjustInstanceCounts(InstanceCounts counts);

// The memory sizes in MB that the service offers, smallest first.
const std::vector<int64_t>& MEM_FLAVORS();

// The position of a's first occurrence in list; none when a is not there.
std::optional<size_t> intInSlice(int64_t a, const std::vector<int64_t>& list);

// True for the exact names of the public images the registry serves.
bool is_public_image(const std::string& image);

// The image as the service needs it: an image that does not already hold
// reg_host and is either a namespaced name ("ns/app") or a public image gets
// "reg_host/" in front; any other stays as typed.
std::string CompleteImage(const std::string& image, const std::string& reg_host);

// "source:target": a colon that is not the first character and has at least
// one character after it.
bool IsValidVolume(const std::string& volume);

// The settings of a new group, as group create sends them.
struct GroupSettings {
  std::string name;
  std::string image;                            // completed
  std::vector<std::string> cmd;                 // the words after the image
  std::optional<std::vector<std::string>> env;  // absent: null
  std::optional<std::vector<std::string>> volumes;
  int64_t memory = 256;  // one of MEM_FLAVORS
  bool autorecovery = false;
  InstanceCounts counts;  // adjusted
  std::string publish;    // "Port" only when not empty
  std::string hostname;   // "Route" only when both are set
  std::string domain;
  std::string bind;  // "NimbaraApp" only when not empty
};

// The body of group create: one compact object, keys in ascending byte order.
std::string GroupCreateBody(const GroupSettings& group);

// The body of group update: "Autorecovery" when autorecovery is not empty,
// then "NumberInstances".
std::string GroupUpdateBody(const InstanceCounts& counts, const std::string& autorecovery);

}  // namespace kx

#endif  // KX_PLUGIN_GROUP_BODY_H_
