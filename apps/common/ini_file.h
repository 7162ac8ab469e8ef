// INI files read and written the way profile-string services do it: the programs' description
// and settings files are exchanged with users, so lookups forgive case and blanks, values are
// bounded, and writing keeps the file's own order and text (keys in the order they were written,
// nothing escaped).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvx::app {

// Longest value a lookup returns; longer values are cut.
inline constexpr size_t kMaxIniValueLength = 254;

class IniFile {
 public:
  // Reads the file; false when it cannot be read (a missing file too), leaving this empty.
  bool load(const std::string& path);
  // Writes the file with CR LF line ends; false when it cannot be written completely.
  bool save(const std::string& path) const;

  // The value of `key` in `section`: the first section and key of those names, compared without
  // regard to case, blanks around the value removed and one pair of enclosing quotes too, at
  // most kMaxIniValueLength characters. `fallback` when either is missing.
  std::string value(std::string_view section, std::string_view key,
                    std::string_view fallback) const;

  // Sets `key` in `section`: in place when the key is there, else after the section's last
  // line, else in a new section at the end of the file.
  void setValue(std::string_view section, std::string_view key, std::string_view value);

 private:
  struct Section {
    std::string header;              // the raw header line
    std::vector<std::string> lines;  // the raw lines after it
  };

  Section* find(std::string_view name);
  const Section* find(std::string_view name) const;
  void addSection(const std::string& name, std::string header);

  std::vector<std::string> preamble_;  // lines before the first section
  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> firstSection_;  // by lower-case name
};

}  // namespace orvx::app
