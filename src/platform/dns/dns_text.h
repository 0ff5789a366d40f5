// Small text helpers shared by the readers of the resolver's files and of DNS
// replies.
#ifndef KX_PLATFORM_DNS_DNS_TEXT_H_
#define KX_PLATFORM_DNS_DNS_TEXT_H_

#include <string_view>
#include <vector>

namespace kx {

// name without one final "."; DNS names are the same with or without it.
std::string_view WithoutFinalDot(std::string_view name);

// Whether two names are the same in DNS's sense: ASCII case and a final "."
// do not count.
bool SameDomainName(std::string_view a, std::string_view b);

// The blank-separated fields of each line of text that has any; a line ends
// at the first of comment_starts.
std::vector<std::vector<std::string_view>> FieldsOfLines(std::string_view text,
                                                         std::string_view comment_starts);

}  // namespace kx

#endif  // KX_PLATFORM_DNS_DNS_TEXT_H_
