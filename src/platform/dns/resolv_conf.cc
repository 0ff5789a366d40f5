#include "platform/dns/resolv_conf.h"

#include <algorithm>
#include <charconv>

#include "platform/dns/dns_message.h"
#include "platform/dns/dns_text.h"
#include "platform/net/ip_address.h"

namespace kx {

namespace {

constexpr size_t kMaxServers = 3;

// "ndots:2" and the like: the number, limited to [low, high]; nothing when
// the option is not this one or its number cannot be read.
bool ReadOption(std::string_view option, std::string_view prefix, int low, int high, int* value) {
  if (!option.starts_with(prefix)) return false;
  option.remove_prefix(prefix.size());
  int number = 0;
  auto [end, error] = std::from_chars(option.data(), option.data() + option.size(), number);
  if (error == std::errc::result_out_of_range && !option.empty() && option[0] != '-') {
    number = high;
  } else if (error != std::errc() || end != option.data() + option.size()) {
    return false;
  }
  *value = std::clamp(number, low, high);
  return true;
}

}  // namespace

ResolverConfig ParseResolvConf(std::string_view text, std::string_view hostname) {
  ResolverConfig config;
  bool search_set = false;
  for (const std::vector<std::string_view>& fields : FieldsOfLines(text, ";#")) {
    const std::string_view keyword = fields[0];
    if (keyword == "nameserver" && fields.size() > 1) {
      if (config.servers.size() < kMaxServers && IsIpLiteral(fields[1])) {
        config.servers.emplace_back(fields[1]);
      }
    } else if ((keyword == "search" || keyword == "domain") && fields.size() > 1) {
      search_set = true;
      config.search.clear();
      const size_t last = keyword == "domain" ? 2 : fields.size();
      for (size_t i = 1; i < last; ++i) {
        std::string domain(WithoutFinalDot(fields[i]));
        if (!domain.empty()) config.search.push_back(std::move(domain));
      }
    } else if (keyword == "options") {
      for (size_t i = 1; i < fields.size(); ++i) {
        ReadOption(fields[i], "ndots:", 0, 15, &config.ndots) ||
            ReadOption(fields[i], "timeout:", 1, 30, &config.timeout_seconds) ||
            ReadOption(fields[i], "attempts:", 1, 5, &config.attempts);
      }
    }
  }
  if (config.servers.empty()) config.servers = {"127.0.0.1", "::1"};
  if (!search_set) {
    const size_t dot = hostname.find('.');
    if (dot != std::string_view::npos && dot + 1 < hostname.size()) {
      config.search.emplace_back(WithoutFinalDot(hostname.substr(dot + 1)));
    }
  }
  return config;
}

std::vector<std::string> NamesToQuery(std::string_view name, const ResolverConfig& config) {
  if (!name.empty() && name.back() == '.') return {std::string(WithoutFinalDot(name))};
  const bool enough_dots =
      std::count(name.begin(), name.end(), '.') >= static_cast<std::ptrdiff_t>(config.ndots);
  std::vector<std::string> names;
  if (enough_dots) names.emplace_back(name);
  for (const std::string& domain : config.search) {
    // A name that no query can carry (a label beyond 63 bytes, a whole
    // beyond 253) would go out garbled: it is not asked for.
    std::string candidate = std::string(name) + "." + domain;
    if (IsDomainName(candidate)) names.push_back(std::move(candidate));
  }
  if (!enough_dots) names.emplace_back(name);
  return names;
}

}  // namespace kx
