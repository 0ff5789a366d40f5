/*
 * Keeps each declared option's value in a deque and maps each name (one, or a long and a short
 * one) to that value through a Flag record, which also holds the usage and the default text. Parse
 * walks the words left to right, looks each name up in the map and writes the parsed text into the
 * shared value, so a later use overwrites an earlier one, or appends for a list. Usage reads the
 * same map in key order, and ParseOrExit joins Parse and Usage and ends the command by throwing.
 */
#include "platform/flags/flag_set.h"

#include <unistd.h>

#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/io/write_all.h"
#include "platform/status/command_exit.h"
#include "platform/text/format.h"
#include "platform/text/go_strconv.h"

namespace kx {

FlagSet::FlagSet(std::string name) : name_(std::move(name)) {}

// A deque keeps earlier elements in place on push_back, so references handed out by earlier
// declarations stay valid.
FlagSet::Value& FlagSet::NewValue(Kind kind) {
  values_.push_back(Value{kind, false, 0, {}, {}});
  return values_.back();
}

void FlagSet::Define(const std::string& name, Value& value, const std::string& usage) {
  std::string default_text;
  // The default text is taken at definition, before any parse, so Usage shows the declared default
  // even after values change.
  switch (value.kind) {
    case Kind::kBool: default_text = value.boolean ? "true" : "false"; break;
    case Kind::kInt: default_text = std::to_string(value.integer); break;
    case Kind::kString: default_text = GoQuote(value.text); break;
    case Kind::kStrings: break;  // a list's text form is empty
  }
  // emplace refuses a name already present, so declaring either name of an option a second time
  // throws.
  if (!flags_.emplace(name, Flag{&value, usage, default_text}).second) {
    throw std::logic_error(name_ + " flag redefined: " + name);
  }
}

const bool& FlagSet::Bool(const std::string& name, bool value, const std::string& usage) {
  Value& v = NewValue(Kind::kBool);
  v.boolean = value;
  Define(name, v, usage);
  return v.boolean;
}

const bool& FlagSet::Bool(const std::string& name, const std::string& short_name, bool value,
                          const std::string& usage, const std::string& short_usage) {
  // The long name is defined first; Alias then finds its Value through flags_ and gives the same
  // Value the short name.
  return Alias(Bool(name, value, usage), name, short_name, short_usage);
}

const int64_t& FlagSet::Int(const std::string& name, int64_t value, const std::string& usage) {
  Value& v = NewValue(Kind::kInt);
  v.integer = value;
  Define(name, v, usage);
  return v.integer;
}

const int64_t& FlagSet::Int(const std::string& name, const std::string& short_name, int64_t value,
                            const std::string& usage, const std::string& short_usage) {
  return Alias(Int(name, value, usage), name, short_name, short_usage);
}

const std::string& FlagSet::String(const std::string& name, const std::string& value,
                                   const std::string& usage) {
  Value& v = NewValue(Kind::kString);
  v.text = value;
  Define(name, v, usage);
  return v.text;
}

const std::string& FlagSet::String(const std::string& name, const std::string& short_name,
                                   const std::string& value, const std::string& usage,
                                   const std::string& short_usage) {
  return Alias(String(name, value, usage), name, short_name, short_usage);
}

const std::vector<std::string>& FlagSet::Strings(const std::string& name,
                                                 const std::string& usage) {
  Value& v = NewValue(Kind::kStrings);
  Define(name, v, usage);
  return v.texts;
}

const std::vector<std::string>& FlagSet::Strings(const std::string& name,
                                                 const std::string& short_name,
                                                 const std::string& usage,
                                                 const std::string& short_usage) {
  return Alias(Strings(name, usage), name, short_name, short_usage);
}

Status FlagSet::SetValue(const std::string& name, Flag& flag, const std::string& text) {
  Value& value = *flag.value;
  switch (value.kind) {
    case Kind::kBool:
      // An unparsable boolean yields, for example, invalid boolean value "maybe" for -v followed
      // by the parser's message.
      if (Status parsed = ParseGoBool(text, &value.boolean); !parsed.ok()) {
        return Status::Error(
            Sprintf("invalid boolean value %q for -%s: %v", text, name, parsed.message()));
      }
      break;
    case Kind::kInt:
      if (Status parsed = ParseGoInt(text, &value.integer); !parsed.ok()) {
        return Status::Error(
            Sprintf("invalid value %q for flag -%s: %v", text, name, parsed.message()));
      }
      break;
    case Kind::kString: value.text = text; break;
    case Kind::kStrings: value.texts.push_back(text); break;
  }
  return Status::OK();
}

// ParseOrExit compares statuses with ==, so every call must build an equal Status.
Status FlagSet::HelpRequested() { return Status::Error("flag: help requested"); }

Status FlagSet::Parse(const std::vector<std::string>& words, std::vector<std::string>* rest) {
  size_t next = 0;
  while (next < words.size()) {
    const std::string& word = words[next];
    // An empty word, a lone "-" or any word not starting with '-' ends the options and stays in
    // rest.
    if (word.size() < 2 || word[0] != '-') break;
    size_t dashes = word[1] == '-' ? 2 : 1;
    // next moves past "--", so it is dropped from rest.
    if (word == "--") {
      ++next;
      break;
    }
    std::string name = word.substr(dashes);
    // Rejects "---x", "-=v" and "--=v", whose name would start with '-' or '='.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Status::Error("bad flag syntax: " + word);
    }
    ++next;

    bool has_value = false;
    std::string value;
    // Splits at the first '=': "-e=A=B" gives name "e" and value "A=B"; "-e=" gives an empty
    // value.
    if (size_t equals = name.find('=', 1); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      has_value = true;
    }

    auto found = flags_.find(name);
    if (found == flags_.end()) {
      // Help is only considered after the lookup fails, so a set that defines "h" or "help" gets
      // its own option.
      if (name == "help" || name == "h") return HelpRequested();
      return Status::Error("flag provided but not defined: -" + name);
    }
    Flag& flag = found->second;
    if (flag.value->kind == Kind::kBool) {
      // A boolean never consumes the next word: "-v false" sets true and leaves "false" as the
      // first word of rest.
      if (!has_value) value = "true";
    } else if (!has_value) {
      if (next == words.size()) return Status::Error("flag needs an argument: -" + name);
      // The next word is taken whatever it looks like: "-m -5" gives the value -5.
      value = words[next++];
    }
    if (Status set = SetValue(name, flag, value); !set.ok()) return set;
  }
  rest->assign(words.begin() + static_cast<std::ptrdiff_t>(next), words.end());
  return Status::OK();
}

std::string FlagSet::Usage() const {
  std::string text = "Usage of " + name_ + ":\n";
  // Each name has its own line, so a long and a short name of one option both appear, e.g. "  -e=:
  // Env Variables(shorthand)" for a list.
  for (const auto& [name, flag] : flags_) {
    text += "  -" + name + "=" + flag.default_text + ": " + flag.usage + "\n";
  }
  return text;
}

std::vector<std::string> FlagSet::ParseOrExit(const std::vector<std::string>& words) {
  std::vector<std::string> rest;
  Status parsed = Parse(words, &rest);
  if (parsed.ok()) return rest;
  // Help prints the usage alone; any other failure prints its message line before the usage.
  const std::string message = parsed == HelpRequested() ? "" : parsed.message() + "\n";
  WriteAllBestEffort(STDERR_FILENO, message + Usage());
  throw CommandExit(2);
}

}  // namespace kx
