// The INI dialect of the configuration file, as text in and text out.
//
// Reading: a UTF-8 byte-order mark is skipped; lines are trimmed; "#" and ";"
// lines are comments attached to the next header or key; "[name]" starts a
// section; key lines split at the first "=" or ":"; keys may be quoted with "`",
// "\"" or "\"\"\"", values with "`" or "\"\"\""; a key "-" is numbered "#1",
// "#2", ... per section; a repeated key keeps its place and takes the later value.
// Key lines before any header belong to "DEFAULT".
//
// Writing: sections in order of first appearance, "DEFAULT" without a header,
// "key = value" lines (quoted only where the plain line would read back as
// something else), an empty line after each section, LF line ends. Whatever
// was read reads back unchanged, except keys of a "DEFAULT" that follows
// another section: the next read gives them to that section. A document that
// cannot be written so (a line feed in a value, DEFAULT keys after a section
// whose name is empty) is an error of the writer, never a broken file.
#ifndef KX_PLATFORM_INI_INI_FILE_H_
#define KX_PLATFORM_INI_INI_FILE_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status/status.h"

namespace kx {

inline constexpr char kDefaultSection[] = "DEFAULT";

class IniFile {
 public:
  // Replaces the contents with the parsed text. On a parse error the file is
  // left empty and the error is returned ("could not parse line: ...",
  // "empty section name not allowed").
  Status Parse(std::string_view text);

  // The value with "%(name)s" references replaced by the values of those keys in
  // "DEFAULT". A missing section or key gives the empty text.
  std::string Get(const std::string& section, const std::string& key) const;

  // The value as stored, references left alone; nullopt when missing.
  std::optional<std::string> GetRaw(const std::string& section, const std::string& key) const;

  // Creates the section (at the end) and the key (at the end of its section)
  // when they are new; an existing key keeps its place.
  void Set(const std::string& section, const std::string& key, const std::string& value);

  // The text of the file; on error ("could not write key ...", "could not
  // write section ...", "could not write a file its reader refuses: ...")
  // text is left alone.
  Status Serialize(std::string* text) const;

  // Section names in order, and the keys of one section in order.
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeysOf(const std::string& section) const;

 private:
  struct Key {
    std::string name;
    std::string value;
    std::string comment;
    bool numbered = false;  // read from a "-" line
  };
  struct Section {
    std::string name;
    std::string comment;
    std::vector<Key> keys;
    std::map<std::string, size_t> index;  // key name -> position in keys
  };

  Section& SectionNamed(const std::string& name);
  const Section* FindSection(const std::string& name) const;
  Key& KeyNamed(Section& section, const std::string& name);
  std::string Resolve(std::string text, std::map<std::string, std::string>& resolved,
                      std::vector<std::string>& resolving) const;

  std::vector<Section> sections_;
  std::map<std::string, size_t> section_index_;
};

}  // namespace kx

#endif  // KX_PLATFORM_INI_INI_FILE_H_
