// File version of a shared library: embedded as an ELF note when the library is built, read back
// from the file on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvx {

struct FileVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t revision = 0;
};

// Reads the version note from the ELF file at `path`; nothing when the file is missing, is not
// an ELF file or carries no version note.
std::optional<FileVersion> readFileVersion(const std::string& path);

// Path of the file (shared library or executable) that contains `address`; empty when unknown.
std::string fileContaining(const void* address);

// Layout of the note. Emit one per library with ORVX_EMBED_FILE_VERSION in one source file.
struct FileVersionNote {
  uint32_t nameSize;
  uint32_t descriptorSize;
  uint32_t type;
  char name[8];
  uint16_t version[4];
};
inline constexpr uint32_t kFileVersionNoteType = 0x4F56;  // "VO"
inline constexpr const char* kFileVersionNoteSection = ".note.orvx.version";

}  // namespace orvx

#define ORVX_EMBED_FILE_VERSION(major, minor, build, revision)                           \
  __attribute__((section(".note.orvx.version"), used, aligned(4)))                       \
  const ::orvx::FileVersionNote orvxFileVersionNote = {5,                                \
                                                       8,                                \
                                                       ::orvx::kFileVersionNoteType,     \
                                                       {'O', 'R', 'V', 'X', 0, 0, 0, 0}, \
                                                       {(major), (minor), (build), (revision)}}
