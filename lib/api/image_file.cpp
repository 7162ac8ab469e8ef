#include "api/image_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace orvx {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads until `bytes` is full or the file ends, leaving the number read in `count`. False on a
// read error (a directory, an I/O error).
bool readInto(std::FILE* file, std::span<uint8_t> bytes, size_t& count) {
  count = std::fread(bytes.data(), 1, bytes.size(), file);
  return std::ferror(file) == 0;
}

}  // namespace

bool writeWholeFile(const char* path, std::span<const uint8_t> bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The data is only known to be in the file once it is closed without error.
  return std::fclose(file) == 0 && written;
}

bool readFilePadded(const char* path, std::span<uint8_t> buffer) {
  const File file(std::fopen(path, "rb"));
  if (!file) return false;
  size_t count = 0;
  if (!readInto(file.get(), buffer, count)) return false;
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.end(), uint8_t{0});
  return true;
}

bool readFileUpTo(const char* path, size_t limit, std::vector<uint8_t>& bytes) {
  const File file(std::fopen(path, "rb"));
  if (!file) return false;
  bytes.resize(limit);
  size_t count = 0;
  if (!readInto(file.get(), bytes, count)) return false;
  bytes.resize(count);
  return true;
}

}  // namespace orvx
