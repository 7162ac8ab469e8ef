/*
 * Keeps an INI file as its raw lines, so saving writes back everything it read with only the
 * changed values rewritten. load splits the text into a preamble and sections, each holding its
 * header line and the lines after it, and firstSection_ maps a lower-cased name to the index of
 * the first section of that name. value and setValue find the section through that map and then
 * scan its lines for the key with keyAndValue, so nothing is parsed ahead of a lookup.
 */
#include "ini_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <utility>

namespace orvx::app {
namespace {

constexpr std::string_view kBlanks = " \t\r\f\v";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Returns an empty view when the text is all blanks; otherwise the span from the first to the last
// non-blank character, so "  a b \r" gives "a b".
std::string_view trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Comparing sizes first is only a shortcut: lower() maps each byte to one byte, so names of
// different lengths could never match anyway.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower(a) == lower(b);
}

// The name of a section header line ("[name]"), or false when the line is none.
bool sectionName(std::string_view line, std::string& name) {
  line = trim(line);
  // Only the first ']' ends the name, and the text after it is ignored: "[ Motor ] ; x" gives
  // "Motor". A line with '[' and no ']' still counts as a header, with its name running to the end
  // of the line.
  if (line.empty() || line.front() != '[') return false;
  const size_t close = line.find(']');
  name = std::string(trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)));
  return true;
}

// Splits "key = value"; false for comments and lines without '='.
bool keyAndValue(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::string_view trimmed = trim(line);
  // Only ';' starts a comment line. The key is everything before the first '=', so "a=b=c" has key
  // "a" and value "b=c".
  if (trimmed.empty() || trimmed.front() == ';') return false;
  const size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return false;
  key = trim(trimmed.substr(0, equals));
  value = trim(trimmed.substr(equals + 1));
  return true;
}

std::string_view unquote(std::string_view value) {
  // Strips one pair of matching quotes only: 'x' gives x, while a value opening with " and closing
  // with ' stays as it is.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string keyLine(std::string_view key, std::string_view value) {
  return std::string(key) + "=" + std::string(value);
}

}  // namespace

bool IniFile::load(const std::string& path) {
  *this = IniFile();
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::stringstream content;
  content << file.rdbuf();
  if (file.bad()) return false;
  std::string text = content.str();
  // A UTF-8 byte order mark would otherwise become part of the first line and hide a header there.
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // getline splits on '\n' only, so a CR LF file leaves '\r' at each line end. It is dropped
    // here so that save() does not write it twice.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string name;
    if (sectionName(line, name)) {
      addSection(name, line);
    } else if (sections_.empty()) {
      preamble_.push_back(line);
    } else {
      sections_.back().lines.push_back(line);
    }
  }
  return true;
}

bool IniFile::save(const std::string& path) const {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  for (const std::string& line : preamble_) file << line << "\r\n";
  for (const Section& section : sections_) {
    file << section.header << "\r\n";
    for (const std::string& line : section.lines) file << line << "\r\n";
  }
  file.close();
  return !file.fail();
}

std::string IniFile::value(std::string_view section, std::string_view key,
                           std::string_view fallback) const {
  const Section* found = find(section);
  if (!found) return std::string(fallback);
  for (const std::string& line : found->lines) {
    std::string_view name;
    std::string_view text;
    if (keyAndValue(line, name, text) && sameName(name, key)) {
      // Quotes are removed before the cut, so the limit counts only the characters inside them.
      return std::string(unquote(text).substr(0, kMaxIniValueLength));
    }
  }
  return std::string(fallback);
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
  Section* target = find(section);
  if (!target) {
    // addSection may grow sections_, so the target is taken from back() afterwards rather than
    // from any earlier pointer.
    addSection(std::string(section), "[" + std::string(section) + "]");
    target = &sections_.back();
  }
  // lastContent ends one past the last non-blank line, so a new key goes before the section's
  // trailing blank lines: lines {"a=1", "", ""} put it at index 1, and an empty or all-blank
  // section puts it at index 0.
  size_t lastContent = 0;
  for (size_t i = 0; i < target->lines.size(); ++i) {
    std::string_view name;
    std::string_view text;
    if (keyAndValue(target->lines[i], name, text) && sameName(name, key)) {
      target->lines[i] = keyLine(key, value);
      return;
    }
    if (!trim(target->lines[i]).empty()) lastContent = i + 1;
  }
  target->lines.insert(target->lines.begin() + static_cast<std::ptrdiff_t>(lastContent),
                       keyLine(key, value));
}

IniFile::Section* IniFile::find(std::string_view name) {
  // Reuses the const lookup; since *this is not const here, the language allows casting const away
  // from the result.
  return const_cast<Section*>(std::as_const(*this).find(name));
}

const IniFile::Section* IniFile::find(std::string_view name) const {
  const auto found = firstSection_.find(lower(name));
  // The pointer points into sections_ and stays valid only until addSection grows the vector.
  return found == firstSection_.end() ? nullptr : &sections_[found->second];
}

void IniFile::addSection(const std::string& name, std::string header) {
  // try_emplace keeps the index of the first section with a given name; a later duplicate is still
  // stored and saved but never found. sections_.size() before the push is the new section's index.
  firstSection_.try_emplace(lower(name), sections_.size());
  sections_.push_back({std::move(header), {}});
}

}  // namespace orvx::app
