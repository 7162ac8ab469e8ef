/*
 * Turns a bit count into PDOs: the count is split greedily into UNSIGNED64 down to UNSIGNED8
 * entries and then BOOL bits. Each entry gets its own object index and sub-index, and the entries
 * are chunked into numbered PDOs. setProcessDataBits() installs those PDOs on a device model and
 * lays out its sync managers again. soeTelegramBits() sizes an SoE telegram from an IDN list.
 */
#include "sim/pdo_layout.h"

#include <algorithm>
#include <string>

#include "sim/bytes.h"

namespace orvx::sim {
namespace {

constexpr size_t kEntriesPerObject = 16;
constexpr size_t kEntriesPerPdo = 240;
constexpr uint32_t kTelegramWordBits = 16;

struct Width {
  uint8_t bits;
  uint8_t dataType;  // CoE data type
};

// Largest first; BOOL takes whatever is left bit by bit.
constexpr Width kWidths[] = {{64, 0x1B}, {32, 0x07}, {16, 0x06}, {8, 0x05}, {1, 0x01}};

std::vector<PdoEntry> sizedEntries(bool outputs, uint32_t bits) {
  const uint16_t firstObject = outputs ? 0x7000 : 0x6000;
  const std::string name = outputs ? "Output" : "Input";
  std::vector<PdoEntry> entries;
  for (const Width& w : kWidths) {
    // Example: 100 bits give one 64-bit entry, one 32-bit entry and four BOOLs. The seventeenth
    // entry starts a new object (0x6010 for inputs) at sub-index 1.
    for (; bits >= w.bits; bits -= w.bits) {
      const size_t n = entries.size();
      const auto object = static_cast<uint16_t>(firstObject + 0x10 * (n / kEntriesPerObject));
      const auto subIndex = static_cast<uint8_t>(n % kEntriesPerObject + 1);
      entries.push_back({object, subIndex, w.dataType, w.bits, name, 0});
    }
  }
  return entries;
}

}  // namespace

std::vector<Pdo> sizedPdos(bool outputs, uint32_t bits) {
  const std::vector<PdoEntry> entries = sizedEntries(outputs, bits);
  const std::string name = outputs ? "Outputs" : "Inputs";
  std::vector<Pdo> pdos;
  // Example: 241 entries become 0x1A00 with 240 entries and 0x1A01, named "Inputs 2", with 1.
  for (size_t first = 0; first < entries.size(); first += kEntriesPerPdo) {
    const size_t n = pdos.size();
    Pdo pdo;
    pdo.index = static_cast<uint16_t>((outputs ? 0x1600 : 0x1A00) + n);
    pdo.sm = outputs ? 2 : 3;
    pdo.name = n == 0 ? name : name + " " + std::to_string(n + 1);
    const size_t last = std::min(entries.size(), first + kEntriesPerPdo);
    pdo.entries.assign(entries.begin() + static_cast<std::ptrdiff_t>(first),
                       entries.begin() + static_cast<std::ptrdiff_t>(last));
    pdos.push_back(std::move(pdo));
  }
  return pdos;
}

void setProcessDataBits(DeviceModel& model, bool outputs, uint32_t bits) {
  (outputs ? model.rxPdos : model.txPdos) = sizedPdos(outputs, bits);
  layoutSyncManagers(model);
}

uint32_t soeTelegramBits(const IdnTable& drive, uint16_t listIdn) {
  uint32_t bits = kTelegramWordBits;
  const auto list = drive.find(listIdn);
  if (list == drive.end() || list->second.value.size() < 4) return bits;
  const std::vector<uint8_t>& value = list->second.value;
  // The first 16 bits give the list's length in bytes, and the IDNs start at byte 4. The item
  // count is capped by both that length and the bytes actually present.
  const size_t items = std::min<size_t>(get16(&value[0]) / 2, (value.size() - 4) / 2);
  for (size_t i = 0; i < items; ++i) {
    const auto idn = drive.find(get16(&value[4 + 2 * i]));
    if (idn == drive.end()) continue;
    // Example: a list naming IDNs with length codes 1 and 2 gives 16 + 16 + 32 = 64 bits.
    bits += 8u << ((idn->second.attribute >> 16) & 0x3);  // length code: 1, 2, 4 or 8 bytes
  }
  return bits;
}

}  // namespace orvx::sim
