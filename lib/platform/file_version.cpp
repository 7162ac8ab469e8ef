/*
 * Finds a version stamp in a 64-bit ELF file. The whole file is read into memory, the section-name
 * table is located, and the section headers are scanned for the name kFileVersionNoteSection. That
 * section must start with a note of the expected type, name and 8-byte descriptor, whose four
 * version fields are returned. Header reads are bounds-checked, so a truncated file yields no
 * version. fileContaining maps a code or data address to the path of the loaded object holding it.
 */
#include "platform/file_version.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace orvx {
namespace {

using Bytes = std::vector<char>;

bool readWholeFile(const std::string& path, Bytes& contents) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

template <typename T>
bool readAt(const Bytes& file, uint64_t offset, T& value) {
  // Offset is checked against the size first, so offset + sizeof(T) never needs to be formed and
  // cannot wrap.
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return true;
}

bool isElf64(const Elf64_Ehdr& header) {
  // Requiring e_shentsize to equal sizeof(Elf64_Shdr) lets the section table be stepped in whole
  // Elf64_Shdr records.
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr);
}

bool sectionName(const Bytes& file, const Elf64_Shdr& names, uint32_t nameOffset,
                 std::string& name) {
  if (nameOffset >= names.sh_size) return false;
  const uint64_t start = names.sh_offset + nameOffset;
  if (start >= file.size()) return false;
  const char* begin = file.data() + start;
  // The name is bounded by both the file end and the table end, so an unterminated name stops at
  // the nearer one.
  const size_t room = std::min<uint64_t>(file.size() - start, names.sh_size - nameOffset);
  name.assign(begin, strnlen(begin, room));
  return true;
}

std::optional<FileVersion> versionFromNote(const Bytes& file, const Elf64_Shdr& section) {
  FileVersionNote note{};
  if (section.sh_size < sizeof(note) || !readAt(file, section.sh_offset, note)) return {};
  if (note.type != kFileVersionNoteType || note.descriptorSize != 8 ||
      std::memcmp(note.name, "ORVX", 5) != 0) {
    return {};
  }
  return FileVersion{note.version[0], note.version[1], note.version[2], note.version[3]};
}

}  // namespace

std::optional<FileVersion> readFileVersion(const std::string& path) {
  Bytes file;
  Elf64_Ehdr header{};
  if (!readWholeFile(path, file) || !readAt(file, 0, header) || !isElf64(header)) return {};
  Elf64_Shdr names{};
  if (!readAt(file, header.e_shoff + uint64_t{header.e_shstrndx} * sizeof(Elf64_Shdr), names)) {
    return {};
  }
  for (uint16_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section{};
    std::string name;
    // A section header that lies past the file's end fails the whole lookup.
    if (!readAt(file, header.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), section)) return {};
    if (sectionName(file, names, section.sh_name, name) && name == kFileVersionNoteSection) {
      // The first section with the name decides; an invalid note there does not lead to a search
      // for another.
      return versionFromNote(file, section);
    }
  }
  return {};
}

std::string fileContaining(const void* address) {
  Dl_info info{};
  // Returns an empty string when the address lies in no loaded object or the object has no file
  // name.
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

}  // namespace orvx
