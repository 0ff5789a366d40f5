#include "platform/ini/ini_file.h"

#include <algorithm>

#include "platform/text/format.h"
#include "platform/text/strings.h"

namespace kx {

namespace {

// Resolution of "%(name)s" stops after this many substitutions per value, after
// this many nested references, or before a substitution would make a value
// longer than this. Cycles and self-multiplying references thus end quickly.
constexpr int kMaxResolvePasses = 200;
constexpr size_t kMaxResolveDepth = 200;
constexpr size_t kMaxResolvedSize = 1 << 16;

constexpr std::string_view kTripleQuote = "\"\"\"";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string CouldNotParse(std::string_view line) {
  return "could not parse line: " + std::string(line);
}

struct KeyLine {
  std::string key;
  std::string value;
  bool dash_key = false;
};

// Splits one trimmed key line; nullopt when it is malformed.
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  KeyLine parsed;
  std::string_view quote;
  if (line[0] == '"') {
    quote = line.size() >= 6 && line.substr(0, 3) == kTripleQuote ? kTripleQuote : "\"";
  } else if (line[0] == '`') {
    quote = "`";
  }

  size_t separator;
  if (!quote.empty()) {
    size_t closing = line.find(quote, quote.size());
    if (closing == std::string_view::npos) return std::nullopt;
    separator = line.find_first_of("=:", closing);
    if (separator == std::string_view::npos) return std::nullopt;
    parsed.key = std::string(line.substr(quote.size(), closing - quote.size()));
  } else {
    separator = line.find_first_of("=:");
    if (separator == std::string_view::npos || separator == 0) return std::nullopt;
    parsed.key = std::string(TrimAsciiSpace(line.substr(0, separator)));
    parsed.dash_key = parsed.key == "-";
  }

  std::string_view value = TrimAsciiSpace(line.substr(separator + 1));
  std::string_view value_quote;
  if (value.size() >= 2 && value[0] == '`') {
    value_quote = "`";
  } else if (value.size() >= 6 && value.substr(0, 3) == kTripleQuote) {
    value_quote = kTripleQuote;
  }
  if (!value_quote.empty()) {
    std::string_view inner = value.substr(value_quote.size());
    size_t closing = inner.rfind(value_quote);
    if (closing == std::string_view::npos) return std::nullopt;
    value = inner.substr(0, closing);
  }
  parsed.value = std::string(value);
  return parsed;
}

// True when line, as the reader sees it, is a key line for key and value;
// as_dash asks for a "-" line, which the reader numbers.
bool ReadsBack(std::string_view line, std::string_view key, std::string_view value, bool as_dash) {
  if (line.find('\n') != std::string_view::npos) return false;
  line = TrimAsciiSpace(line);
  if (line.empty() || line[0] == '#' || line[0] == ';') return false;
  if (line[0] == '[' && line.back() == ']') return false;
  std::optional<KeyLine> parsed = ParseKeyLine(line);
  return parsed && parsed->dash_key == as_dash && parsed->key == key && parsed->value == value;
}

// The key line for key and value: plain when that reads back unchanged, else
// with the key and then the value quoted. A backquoted value reads back up to
// its last backquote, so it holds any value without a line feed. Nothing when
// no form reads back (a line feed in the key or value, every quote taken).
std::optional<std::string> KeyLineText(const std::string& key, const std::string& value,
                                       bool as_dash) {
  const std::string triple(kTripleQuote);
  const std::vector<std::string> key_forms =
      as_dash ? std::vector<std::string>{"-"}
              : std::vector<std::string>{key, "`" + key + "`", "\"" + key + "\"",
                                         triple + key + triple};
  const std::string value_forms[] = {value, "`" + value + "`"};
  std::string line;
  for (const std::string& key_form : key_forms) {
    for (const std::string& value_form : value_forms) {
      line = key_form + " = " + value_form;
      if (ReadsBack(line, as_dash ? "-" : key, value, as_dash)) return line;
    }
  }
  return std::nullopt;
}

// A header line gives back exactly the name in it unless the name holds a
// line feed or is trimmed by the reader.
bool HeaderReadsBack(const std::string& name) {
  return name.find('\n') == std::string::npos && TrimAsciiSpace(name) == name;
}

// The leftmost "%(name)s"; npos when there is none.
size_t FindReference(const std::string& text, std::string* name, size_t* length) {
  for (size_t start = text.find("%("); start != std::string::npos;
       start = text.find("%(", start + 1)) {
    size_t close = text.find(')', start + 2);
    if (close == std::string::npos) return std::string::npos;
    if (close > start + 2 && close + 1 < text.size() && text[close + 1] == 's') {
      *name = text.substr(start + 2, close - start - 2);
      *length = close + 2 - start;
      return start;
    }
  }
  return std::string::npos;
}

// Replaces every occurrence of from; false (text untouched) when the result
// would outgrow the limit.
bool ReplaceAllWithinLimit(std::string& text, const std::string& from, const std::string& to) {
  size_t count = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + from.size()))
    ++count;
  size_t new_size = text.size() - count * from.size() + count * to.size();
  if (new_size > kMaxResolvedSize && new_size > text.size()) return false;
  std::string result;
  result.reserve(new_size);
  size_t done = 0;
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + from.size())) {
    result.append(text, done, at - done);
    result += to;
    done = at + from.size();
  }
  result.append(text, done);
  text = std::move(result);
  return true;
}

}  // namespace

Status IniFile::Parse(std::string_view text) {
  sections_.clear();
  section_index_.clear();
  text = TrimPrefix(text, kByteOrderMark);

  std::string current = kDefaultSection;
  int dash_counter = 1;
  std::string comments;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = TrimAsciiSpace(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    if (line.empty()) continue;
    if (line[0] == '#' || line[0] == ';') {
      if (!comments.empty()) comments += '\n';
      comments += line;
      continue;
    }
    if (line[0] == '[' && line.back() == ']') {
      current = std::string(TrimAsciiSpace(line.substr(1, line.size() - 2)));
      Section& section = SectionNamed(current);
      if (!comments.empty()) section.comment = std::move(comments);
      comments.clear();
      dash_counter = 1;
      continue;
    }
    Status error;
    if (current.empty()) {
      error = Status::Error("empty section name not allowed");
    } else if (std::optional<KeyLine> parsed = ParseKeyLine(line)) {
      if (parsed->dash_key) parsed->key = "#" + std::to_string(dash_counter++);
      Section& section = SectionNamed(current);
      bool is_new = section.index.count(parsed->key) == 0;
      Key& key = KeyNamed(section, parsed->key);
      if (is_new) key.numbered = parsed->dash_key;
      key.value = std::move(parsed->value);
      if (!comments.empty()) key.comment = std::move(comments);
      comments.clear();
      continue;
    } else {
      error = Status::Error(CouldNotParse(line));
    }
    sections_.clear();
    section_index_.clear();
    return error;
  }
  return Status::OK();
}

IniFile::Section& IniFile::SectionNamed(const std::string& name) {
  auto [it, inserted] = section_index_.try_emplace(name, sections_.size());
  if (inserted) sections_.push_back(Section{name, {}, {}, {}});
  return sections_[it->second];
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const {
  auto it = section_index_.find(name);
  return it == section_index_.end() ? nullptr : &sections_[it->second];
}

IniFile::Key& IniFile::KeyNamed(Section& section, const std::string& name) {
  auto [it, inserted] = section.index.try_emplace(name, section.keys.size());
  if (inserted) section.keys.push_back(Key{name, {}, {}, false});
  return section.keys[it->second];
}

std::optional<std::string> IniFile::GetRaw(const std::string& section,
                                           const std::string& key) const {
  const Section* found = FindSection(section);
  if (!found) return std::nullopt;
  auto it = found->index.find(key);
  if (it == found->index.end()) return std::nullopt;
  return found->keys[it->second].value;
}

std::string IniFile::Get(const std::string& section, const std::string& key) const {
  std::map<std::string, std::string> resolved;
  std::vector<std::string> resolving;
  // A value of DEFAULT that names its own key is a cycle from the start.
  if (section == kDefaultSection) resolving.push_back(key);
  return Resolve(GetRaw(section, key).value_or(""), resolved, resolving);
}

// A reference to a key that is being resolved further up (a cycle), or nested
// too deep, reads as the empty text. Each key of DEFAULT is resolved at most
// once per Get, so references that fan out cost no more than the keys they name.
std::string IniFile::Resolve(std::string text, std::map<std::string, std::string>& resolved,
                             std::vector<std::string>& resolving) const {
  for (int pass = 0; pass < kMaxResolvePasses; ++pass) {
    std::string name;
    size_t length = 0;
    size_t start = FindReference(text, &name, &length);
    if (start == std::string::npos) break;

    std::string value;
    if (auto known = resolved.find(name); known != resolved.end()) {
      value = known->second;
    } else if (std::find(resolving.begin(), resolving.end(), name) == resolving.end() &&
               resolving.size() < kMaxResolveDepth) {
      resolving.push_back(name);
      value = Resolve(GetRaw(kDefaultSection, name).value_or(""), resolved, resolving);
      resolving.pop_back();
      resolved[name] = value;
    }
    if (!ReplaceAllWithinLimit(text, text.substr(start, length), value)) break;
  }
  return text;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  KeyNamed(SectionNamed(section), key).value = value;
}

Status IniFile::Serialize(std::string* text) const {
  std::string out;
  for (const Section& section : sections_) {
    if (!section.comment.empty()) out += section.comment + "\n";
    if (section.name != kDefaultSection) {
      if (!HeaderReadsBack(section.name)) {
        return Status::Error(Sprintf(
            "could not write section %q: the header would not read back unchanged", section.name));
      }
      out += "[" + section.name + "]\n";
    }
    // A "-" line reads back as the next number, so only keys that still carry
    // exactly that number are written as "-".
    int dash_counter = 1;
    for (const Key& key : section.keys) {
      if (!key.comment.empty()) out += key.comment + "\n";
      bool as_dash = key.numbered && key.name == "#" + std::to_string(dash_counter);
      if (as_dash) ++dash_counter;
      std::optional<std::string> line = KeyLineText(key.name, key.value, as_dash);
      if (!line) {
        return Status::Error(
            Sprintf("could not write key %q: the line would not read back unchanged", key.name));
      }
      out += *line + "\n";
    }
    out += "\n";
  }
  // The reader drops a byte-order mark at the very start, even one that is the
  // beginning of the first key; an empty line in front keeps it.
  if (out.starts_with(kByteOrderMark)) out.insert(0, "\n");
  // DEFAULT written after a section whose name is empty would put its keys
  // under that name, which the reader refuses.
  IniFile written;
  if (Status read = written.Parse(out); !read.ok()) {
    return Status::Error("could not write a file its reader refuses: " + read.message());
  }
  *text = std::move(out);
  return Status::OK();
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

std::vector<std::string> IniFile::KeysOf(const std::string& section) const {
  std::vector<std::string> names;
  if (const Section* found = FindSection(section)) {
    for (const Key& key : found->keys) names.push_back(key.name);
  }
  return names;
}

}  // namespace kx
