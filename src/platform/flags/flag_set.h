// Option sets that behave like Go's standard flag package, whose rules the
// host's users know: one or two dashes; "-name=value" or the value as the next
// word; a boolean option never takes the next word; parsing stops at the first
// plain word, at a lone "-", or after "--" (which is dropped). An option may
// have a long and a short name sharing one value. "-h"/"-help" asks for help
// unless the set defines that name.
//
// Parse is pure: it fills the values and returns the outcome, the failure in
// the words of Go's flag package or, for help, HelpRequested(). ParseOrExit is
// the command-line form: on an error it prints the message and the usage on
// standard error, on help the usage alone, and ends the command with status 2
// (it throws a CommandExit, see platform/status/command_exit.h).
//
//   FlagSet options("plugin_command");
//   const int64_t& memory = options.Int("memory", "m", 256, "Memory", "Memory(shorthand)");
//   const auto& env = options.Strings("env", "e", "Env Variables", "Env Variables(shorthand)");
//   Words rest = options.ParseOrExit(words);
#ifndef KX_PLATFORM_FLAGS_FLAG_SET_H_
#define KX_PLATFORM_FLAGS_FLAG_SET_H_

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/status/status.h"

namespace kx {

class FlagSet {
 public:
  explicit FlagSet(std::string name);
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Each declaration returns the value, which lives as long as the set. The
  // forms with two names declare both; the last one given on the line wins.
  const bool& Bool(const std::string& name, bool value, const std::string& usage);
  const bool& Bool(const std::string& name, const std::string& short_name, bool value,
                   const std::string& usage, const std::string& short_usage);
  const int64_t& Int(const std::string& name, int64_t value, const std::string& usage);
  const int64_t& Int(const std::string& name, const std::string& short_name, int64_t value,
                     const std::string& usage, const std::string& short_usage);
  const std::string& String(const std::string& name, const std::string& value,
                            const std::string& usage);
  const std::string& String(const std::string& name, const std::string& short_name,
                            const std::string& value, const std::string& usage,
                            const std::string& short_usage);
  // Repeatable: each use of either name appends its value. Never given, the
  // list stays empty.
  const std::vector<std::string>& Strings(const std::string& name, const std::string& usage);
  const std::vector<std::string>& Strings(const std::string& name, const std::string& short_name,
                                          const std::string& usage, const std::string& short_usage);

  // Sets *rest to the words after the options. Fails with the message line
  // ("flag provided but not defined: -x"), or with HelpRequested() for
  // "-h"/"-help" when the set does not define that name.
  Status Parse(const std::vector<std::string>& words, std::vector<std::string>* rest);
  // Go's flag.ErrHelp.
  static Status HelpRequested();

  // "Usage of NAME:" and one line per option name in ascending byte order:
  // "  -name=default: usage", the default in Go quotes for a text option.
  std::string Usage() const;

  std::vector<std::string> ParseOrExit(const std::vector<std::string>& words);

 private:
  enum class Kind { kBool, kInt, kString, kStrings };
  struct Value {
    Kind kind;
    bool boolean = false;
    int64_t integer = 0;
    std::string text;
    std::vector<std::string> texts;
  };
  struct Flag {
    Value* value;
    std::string usage;
    std::string default_text;
  };

  Value& NewValue(Kind kind);
  void Define(const std::string& name, Value& value, const std::string& usage);
  // Gives the value of name a second name; returns the value.
  template <typename T>
  const T& Alias(const T& value, const std::string& name, const std::string& alias,
                 const std::string& usage) {
    Define(alias, *flags_.at(name).value, usage);
    return value;
  }
  Status SetValue(const std::string& name, Flag& flag, const std::string& text);

  std::string name_;
  std::deque<Value> values_;           // stable addresses for the returned references
  std::map<std::string, Flag> flags_;  // std::string orders by bytes
};

}  // namespace kx

#endif  // KX_PLATFORM_FLAGS_FLAG_SET_H_
