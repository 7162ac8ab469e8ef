/*
 * Builds the SII words of a DeviceModel. buildSiiImage writes the configuration and identity
 * header, collects every name into one Strings table while encoding the PDOs, and then writes the
 * categories through Writer in a fixed order: strings, general, FMMU, sync managers, TxPDO, RxPDO.
 * The PDO bytes are encoded before the strings category is written, so the table is complete when
 * it goes out. The image ends with the end marker or with one of the garbage variants the model
 * selects. siiChecksum is the same CRC that SiiEeprom checks on power-on and reload.
 */
#include "sim/sii_image.h"

#include <algorithm>
#include <string>

#include "master/ethercat_protocol.h"

namespace orvx::sim {
namespace {

using namespace ecat::sii;

constexpr uint8_t kCrcPolynomial = 0x07;
constexpr uint16_t kPdiControl = 0x0005;
constexpr uint16_t kSyncImpulse = 100;  // 1 us in 10 ns steps
constexpr uint16_t kSiiVersion = 1;
constexpr size_t kGeneralBytes = 32;
constexpr size_t kLongStringLength = 64;
// The claimed length in words (65534 bytes), far beyond any EEPROM size the model gives.
constexpr uint16_t kOverrunLength = 0x7FFF;
constexpr uint8_t kPortMii = 1;
constexpr uint8_t kFlagNotLrw = 0x02;

// The string table of the strings category: index 1 upwards; 0 means "no string". Repeated
// texts share an index, and the table stops at 255 entries (a byte holds the index).
class Strings {
 public:
  explicit Strings(bool enabled) : enabled_(enabled) {}
  // Returns a 1-based index. It returns 0 when strings are disabled, the text is empty or the
  // table is full. A repeated text gets its first index, and texts are cut to 255 bytes because a
  // byte holds their length.
  uint8_t add(const std::string& text) {
    if (!enabled_ || text.empty()) return 0;
    for (size_t i = 0; i < texts_.size(); ++i) {
      if (texts_[i] == text) return static_cast<uint8_t>(i + 1);
    }
    // The 256th distinct text gets 0, so its item has no name.
    if (texts_.size() >= 255) return 0;
    texts_.push_back(text.substr(0, 255));
    return static_cast<uint8_t>(texts_.size());
  }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  bool enabled_;
  std::vector<std::string> texts_;
};

// Collects category bytes and appends them as words with their header.
class Writer {
 public:
  explicit Writer(std::vector<uint16_t>& words) : words_(words) {}
  void category(uint16_t type, const std::vector<uint8_t>& bytes) {
    // The length is rounded up to whole words: 5 bytes give 3 words, and the last word's high byte
    // is 0.
    category(type, bytes, static_cast<uint16_t>((bytes.size() + 1) / 2));
  }
  // lengthWords need not match the bytes written; writeOverrun depends on this.
  void category(uint16_t type, const std::vector<uint8_t>& bytes, uint16_t lengthWords) {
    words_.push_back(type);
    words_.push_back(lengthWords);
    for (size_t i = 0; i < bytes.size(); i += 2) {
      const uint8_t high = i + 1 < bytes.size() ? bytes[i + 1] : 0;
      // The first byte of each pair goes into the low half of the word.
      words_.push_back(static_cast<uint16_t>(bytes[i] | (high << 8)));
    }
  }

 private:
  std::vector<uint16_t>& words_;
};

void put8(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
}

void put16(std::vector<uint8_t>& out, uint32_t value) {
  put8(out, value);
  put8(out, value >> 8);
}

// Low 16 bits go to the first word.
void put32(uint16_t* words, uint32_t value) {
  words[0] = static_cast<uint16_t>(value);
  words[1] = static_cast<uint16_t>(value >> 16);
}

void writeHeader(const DeviceModel& m, std::vector<uint16_t>& w) {
  w.assign(kFirstCategoryWord, 0);
  w[0] = kPdiControl;
  w[2] = m.dc ? kSyncImpulse : 0;
  w[kWordAlias] = m.alias;
  // The checksum is computed after words 0, 2 and the alias are set, so it matches what
  // loadConfigArea checks.
  w[kWordChecksum] = siiChecksum(w.data());
  put32(&w[kWordVendorId], m.vendorId);
  put32(&w[kWordProductCode], m.productCode);
  put32(&w[kWordRevision], m.revision);
  put32(&w[kWordSerial], m.serial);
  const MailboxSpec& b = m.mailbox;
  const uint16_t mailboxWords[] = {b.bootOutStart, b.bootOutSize, b.bootInStart,
                                   b.bootInSize,   b.outStart,    b.outSize,
                                   b.inStart,      b.inSize,      b.protocols};
  std::copy(std::begin(mailboxWords), std::end(mailboxWords), w.begin() + kWordBootRxMailbox);
  // The size is stored in kbit minus 1: 256 bytes is 2048 bits, 2 kbit, stored as 1.
  w[kWordEepromSize] = static_cast<uint16_t>(m.eepromBytes * 8 / 1024 - 1);
  w[kWordVersion] = kSiiVersion;
}

std::vector<uint8_t> stringsBytes(const std::vector<std::string>& texts) {
  std::vector<uint8_t> out;
  // A count byte, then one length byte and the text of each entry, with no terminator.
  put8(out, texts.size());
  for (const std::string& s : texts) {
    put8(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

struct NameIndexes {
  uint8_t group = 0;
  uint8_t image = 0;
  uint8_t order = 0;
  uint8_t name = 0;
};

std::vector<uint8_t> generalBytes(const DeviceModel& m, const NameIndexes& names) {
  std::vector<uint8_t> g(kGeneralBytes, 0);
  g[0] = names.group;
  g[1] = names.image;
  g[2] = names.order;
  g[3] = names.name;
  g[5] = m.coeDetails;
  g[6] = m.foeDetails;
  g[7] = m.eoeDetails;
  g[8] = m.soeChannels;
  g[11] = m.noLrw ? kFlagNotLrw : 0;
  g[12] = static_cast<uint8_t>(m.ebusCurrentMa);
  g[13] = static_cast<uint8_t>(static_cast<uint16_t>(m.ebusCurrentMa) >> 8);
  // The group index is written a second time at byte 14.
  g[14] = names.group;
  uint16_t ports = 0;
  // Each of up to four ports gets a 4-bit field of type 1: two ports give 0x0011.
  for (int p = 0; p < std::min<int>(m.ports, 4); ++p) ports |= kPortMii << (4 * p);
  g[16] = static_cast<uint8_t>(ports);
  g[17] = static_cast<uint8_t>(ports >> 8);
  return g;
}

std::vector<uint8_t> syncManagerBytes(const DeviceModel& m) {
  // A negative smEntries uses the list as it is; a larger count pads with default specs and a
  // smaller one cuts the list. smEntries 4 with two specs adds two default 8-byte entries.
  const size_t count = m.smEntries < 0 ? m.syncManagers.size() : static_cast<size_t>(m.smEntries);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < count; ++i) {
    const SyncManagerSpec s = i < m.syncManagers.size() ? m.syncManagers[i] : SyncManagerSpec{};
    put16(out, s.start);
    put16(out, s.length);
    put8(out, s.control);
    put8(out, s.status);
    put8(out, s.enable);
    put8(out, static_cast<uint8_t>(s.type));
  }
  return out;
}

// Each PDO takes 8 bytes plus 8 per entry; names enter the shared string table in the order they
// are met.
std::vector<uint8_t> pdoBytes(const std::vector<Pdo>& pdos, Strings& strings) {
  std::vector<uint8_t> out;
  for (const Pdo& pdo : pdos) {
    put16(out, pdo.index);
    // put8 keeps only the low byte of the entry count.
    put8(out, pdo.entries.size());
    put8(out, pdo.sm);
    put8(out, pdo.syncUnit);
    put8(out, strings.add(pdo.name));
    put16(out, pdo.flags);
    for (const PdoEntry& e : pdo.entries) {
      put16(out, e.index);
      put8(out, e.subIndex);
      put8(out, strings.add(e.name));
      put8(out, e.dataType);
      put8(out, e.bitLength);
      put16(out, e.flags);
    }
  }
  return out;
}

// A TxPDO category that claims far more words than the EEPROM has, holding one PDO that claims
// 255 entries: a reader that trusts either length walks off the end.
void writeOverrun(Writer& writer) {
  // Eight bytes in all: one PDO header claiming 255 entries, with no entry bytes after it.
  std::vector<uint8_t> bytes;
  put16(bytes, 0x1AFF);
  put8(bytes, 255);
  put8(bytes, 3);
  put8(bytes, 0);
  put8(bytes, 0);
  put16(bytes, 0);
  writer.category(kCategoryTxPdo, bytes, kOverrunLength);
}

// kAll turns on both the long string and the overrun.
bool longString(SiiGarbage g) {
  return g == SiiGarbage::kLongString || g == SiiGarbage::kAll;
}

bool overrun(SiiGarbage g) {
  return g == SiiGarbage::kOverrun || g == SiiGarbage::kAll;
}

}  // namespace

uint8_t siiChecksum(const uint16_t* words) {
  uint8_t crc = 0xFF;
  for (int i = 0; i < 14; ++i) {
    // Takes the low byte of each word first, over 14 bytes (words 0-6).
    crc ^= static_cast<uint8_t>(words[i / 2] >> (8 * (i % 2)));
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ kCrcPolynomial)
                         : static_cast<uint8_t>(crc << 1);
    }
  }
  return crc;
}

std::vector<uint16_t> buildSiiImage(const DeviceModel& m) {
  std::vector<uint16_t> words;
  writeHeader(m, words);
  Strings strings(!m.noStrings);
  NameIndexes names;
  // A long-string model pads or cuts the device name to exactly 64 characters with '#': "Drive"
  // becomes "Drive" followed by 59 '#'.
  const std::string deviceName =
      longString(m.garbage)
          ? (m.deviceName + std::string(kLongStringLength, '#')).substr(0, kLongStringLength)
          : m.deviceName;
  // The order of these adds fixes the indexes: a non-empty device name always gets 1.
  names.name = strings.add(deviceName);
  names.group = strings.add(m.groupName);
  names.order = strings.add(m.orderNumber);
  names.image = strings.add(m.imageName);
  const std::vector<uint8_t> tx = pdoBytes(m.txPdos, strings);
  const std::vector<uint8_t> rx = pdoBytes(m.rxPdos, strings);
  const std::vector<uint8_t> sms = syncManagerBytes(m);
  Writer writer(words);
  // There is no strings category when the table is empty (strings disabled, or no names at all).
  if (!strings.texts().empty()) writer.category(kCategoryStrings, stringsBytes(strings.texts()));
  writer.category(kCategoryGeneral, generalBytes(m, names));
  if (!m.fmmus.empty()) writer.category(kCategoryFmmu, m.fmmus);
  if (!sms.empty()) writer.category(kCategorySyncManager, sms);
  if (!tx.empty()) writer.category(kCategoryTxPdo, tx);
  if (!rx.empty()) writer.category(kCategoryRxPdo, rx);
  if (overrun(m.garbage)) {
    writeOverrun(writer);
  } else if (m.garbage == SiiGarbage::kNoEnd) {
    // No end marker; zeros pad up to the EEPROM size, and nothing is added when the image is
    // already that long.
    words.resize(std::max<size_t>(words.size(), m.eepromBytes / 2), 0x0000);
  } else {
    words.push_back(kCategoryEnd);
  }
  return words;
}

bool siiImageFits(const DeviceModel& m, size_t& imageBytes) {
  // Counts the end marker but no erased padding.
  imageBytes = buildSiiImage(m).size() * 2;
  return imageBytes <= m.eepromBytes;
}

}  // namespace orvx::sim
