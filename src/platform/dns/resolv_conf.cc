#include "platform/dns/resolv_conf.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <optional>

#include "platform/dns/dns_message.h"
#include "platform/dns/dns_text.h"
#include "platform/net/ip_address.h"

namespace kx {

namespace {

constexpr size_t kMaxServers = 3;

// The number at the start of text, as Go's resolver reads one: digits as far
// as they go, 0 for none, at most 2^24 - 1.
int LeadingNumber(std::string_view text) {
  constexpr int kBig = 0xFFFFFF;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    if (number >= kBig) return kBig;
  }
  return number;
}

// "ndots:2" and the like: the number, limited to [low, high]; false when the
// option is not this one.
bool ReadOption(std::string_view option, std::string_view prefix, int low, int high, int* value) {
  if (!option.starts_with(prefix)) return false;
  *value = std::clamp(LeadingNumber(option.substr(prefix.size())), low, high);
  return true;
}

bool ReadFlag(std::string_view option, std::initializer_list<std::string_view> names, bool* value) {
  if (std::find(names.begin(), names.end(), option) == names.end()) return false;
  *value = true;
  return true;
}

void ReadOptions(const std::vector<std::string_view>& fields, ResolverConfig* config) {
  constexpr int kNoBound = std::numeric_limits<int>::max();
  for (size_t i = 1; i < fields.size(); ++i) {
    ReadOption(fields[i], "ndots:", 0, 15, &config->ndots) ||
        ReadOption(fields[i], "timeout:", 1, kNoBound, &config->timeout_seconds) ||
        ReadOption(fields[i], "attempts:", 1, kNoBound, &config->attempts) ||
        ReadFlag(fields[i], {"rotate"}, &config->rotate) ||
        ReadFlag(fields[i], {"single-request", "single-request-reopen"}, &config->single_request) ||
        ReadFlag(fields[i], {"use-vc", "usevc", "tcp"}, &config->use_tcp);
  }
}

// Whether a nameserver line's address can be asked: IPv4, or IPv6 with any
// zone after its last "%" (which may be empty, as Go allows).
bool IsServerAddress(std::string_view text) {
  if (IsIpLiteral(text)) return true;
  const size_t percent = text.rfind('%');
  if (percent == 0 || percent == std::string_view::npos) return false;
  std::optional<IpAddress> ip = ParseIpLiteral(text.substr(0, percent));
  return ip && !ip->is_v4();
}

}  // namespace

ResolverConfig ParseResolvConf(std::string_view text, std::string_view hostname) {
  ResolverConfig config;
  bool search_set = false;
  // A comment line's first field is no keyword, so it falls through.
  for (const std::vector<std::string_view>& fields : FieldsOfLines(text, "")) {
    const std::string_view keyword = fields[0];
    if (keyword == "nameserver" && fields.size() > 1) {
      if (config.servers.size() < kMaxServers && IsServerAddress(fields[1])) {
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
      ReadOptions(fields, &config);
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
