// A slave's CoE object dictionary: objects (VAR, ARRAY, RECORD) with their entries, values and
// access rights, and the rules an SDO transfer meets on its way in and out (access per AL state,
// sizes, complete access, the PDO assignment and mapping rules of the EtherCAT standard).
// Values are little-endian bytes as they travel in an SDO. Not thread-safe: it lives inside a
// slave of the segment and is used under the segment's serialisation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvx::sim {

// CoE data type indexes.
namespace coe_type {
inline constexpr uint16_t kBoolean = 0x0001;
inline constexpr uint16_t kInteger8 = 0x0002;
inline constexpr uint16_t kInteger16 = 0x0003;
inline constexpr uint16_t kInteger32 = 0x0004;
inline constexpr uint16_t kUnsigned8 = 0x0005;
inline constexpr uint16_t kUnsigned16 = 0x0006;
inline constexpr uint16_t kUnsigned32 = 0x0007;
inline constexpr uint16_t kReal32 = 0x0008;
inline constexpr uint16_t kVisibleString = 0x0009;
inline constexpr uint16_t kOctetString = 0x000A;
inline constexpr uint16_t kUnicodeString = 0x000B;
inline constexpr uint16_t kDomain = 0x000F;
inline constexpr uint16_t kInteger64 = 0x0015;
inline constexpr uint16_t kUnsigned64 = 0x001B;
inline constexpr uint16_t kPdoMapping = 0x0021;
inline constexpr uint16_t kIdentity = 0x0023;
}  // namespace coe_type

// Object codes.
enum class ObjectCode : uint8_t { kVar = 7, kArray = 8, kRecord = 9 };

// Entry access word as the SDO information service reports it: read and write per state,
// PDO mappability, backup and settings flags.
namespace coe_access {
inline constexpr uint16_t kReadPreOp = 0x0001;
inline constexpr uint16_t kReadSafeOp = 0x0002;
inline constexpr uint16_t kReadOp = 0x0004;
inline constexpr uint16_t kWritePreOp = 0x0008;
inline constexpr uint16_t kWriteSafeOp = 0x0010;
inline constexpr uint16_t kWriteOp = 0x0020;
inline constexpr uint16_t kRxPdo = 0x0040;  // may be mapped into an RxPDO (outputs)
inline constexpr uint16_t kTxPdo = 0x0080;  // may be mapped into a TxPDO (inputs)
inline constexpr uint16_t kBackup = 0x0100;
inline constexpr uint16_t kSetting = 0x0200;
inline constexpr uint16_t kRead = 0x0007;
inline constexpr uint16_t kWrite = 0x0038;
inline constexpr uint16_t kRO = kRead;
inline constexpr uint16_t kWO = kWrite;
inline constexpr uint16_t kRW = kRead | kWrite;
inline constexpr uint16_t kRWPreOp = kRead | kWritePreOp;  // changeable in PRE-OP only
}  // namespace coe_access

// SDO abort codes.
namespace sdo_abort {
inline constexpr uint32_t kToggle = 0x05030000;
inline constexpr uint32_t kCommand = 0x05040001;
inline constexpr uint32_t kOutOfMemory = 0x05040005;
inline constexpr uint32_t kWriteOnly = 0x06010001;
inline constexpr uint32_t kReadOnly = 0x06010002;
inline constexpr uint32_t kSubIndex0NotZero = 0x06010003;
inline constexpr uint32_t kCompleteAccess = 0x06010004;
inline constexpr uint32_t kObjectMissing = 0x06020000;
inline constexpr uint32_t kCannotMap = 0x06040041;
inline constexpr uint32_t kIncompatible = 0x06040043;
inline constexpr uint32_t kLengthMismatch = 0x06070010;
inline constexpr uint32_t kLengthTooHigh = 0x06070012;
inline constexpr uint32_t kLengthTooLow = 0x06070013;
inline constexpr uint32_t kSubIndexMissing = 0x06090011;
inline constexpr uint32_t kValueTooHigh = 0x06090031;
inline constexpr uint32_t kGeneral = 0x08000000;
inline constexpr uint32_t kDeviceState = 0x08000022;
}  // namespace sdo_abort

struct Entry {
  uint8_t subIndex = 0;
  uint16_t dataType = 0;
  uint16_t bitLength = 0;  // the declared size; for strings and domains their capacity
  uint16_t access = coe_access::kRO;
  std::string name;
  std::vector<uint8_t> value;  // fixed types: byteSize() bytes; strings, domains: as long as set
  size_t capacity = 0;  // strings, domains: the most bytes a download may set (0: byteSize())

  size_t byteSize() const { return (bitLength + 7u) / 8u; }
  size_t maxBytes() const { return capacity != 0 ? capacity : byteSize(); }
  // Strings and domains: any length up to the capacity.
  bool variableLength() const;
};

struct Object {
  uint16_t index = 0;
  ObjectCode code = ObjectCode::kVar;
  uint16_t dataType = 0;  // a VAR's or the array elements' type; a record's structure type
  std::string name;
  std::vector<Entry> entries;  // ascending sub-indexes; ARRAY and RECORD start with sub-index 0

  const Entry* entry(uint8_t subIndex) const;
  Entry* entry(uint8_t subIndex);
  // The highest sub-index the object declares (0 for a VAR).
  uint8_t maxSubIndex() const;
};

// An entry of a process-data mapping.
struct MappedEntry {
  uint16_t pdo = 0;  // 0x16xx / 0x1Axx
  uint16_t index = 0;
  uint8_t subIndex = 0;
  uint8_t bits = 0;
};

// A device application's say in SDO downloads (device-side setValue passes by them): `check`
// may refuse an entry's new value with an abort code before anything is committed, `written`
// hears each entry a download committed (it must not add or remove objects). Either may be
// empty.
struct DownloadHooks {
  std::function<uint32_t(uint16_t index, uint8_t subIndex, const std::vector<uint8_t>& value)>
      check;
  std::function<void(uint16_t index, uint8_t subIndex)> written;
};

class ObjectDictionary {
  static uint64_t nextLayoutVersion();

 public:
  // Adds or replaces an object.
  Object& add(Object object);
  void remove(uint16_t index);
  const Object* find(uint16_t index) const;
  Object* find(uint16_t index);
  const std::map<uint16_t, Object>& objects() const { return objects_; }
  // Whether complete access is served at all (CoE details of the device).
  bool completeAccess = true;
  // Width of sub-index 0 in a complete-access upload: 16 as the standard has it, or 8 where
  // byte-wide entries follow (0x1C00), as slave stacks that pack by alignment send it.
  uint8_t completeSubIndex0Bits = 16;

  // Wire side: SDO upload of one entry or, with `complete`, of the whole object from sub-index
  // 0 or 1. Fills `out`; returns 0 or an abort code.
  uint32_t upload(uint16_t index, uint8_t subIndex, bool complete, uint16_t alState,
                  std::vector<uint8_t>& out) const;
  // Checks a download of `size` bytes before its data arrive (0 or an abort code).
  uint32_t checkDownload(uint16_t index, uint8_t subIndex, bool complete, uint16_t alState,
                         size_t size) const;
  // SDO download; nothing changes unless it returns 0.
  uint32_t download(uint16_t index, uint8_t subIndex, bool complete, uint16_t alState,
                    const uint8_t* data, size_t size);

  // Device side (module models, control channel): no access rules. False when absent.
  bool setValue(uint16_t index, uint8_t subIndex, const std::vector<uint8_t>& value);
  std::optional<std::vector<uint8_t>> value(uint16_t index, uint8_t subIndex) const;
  // An entry's value as an unsigned number (first 8 bytes, little-endian); 0 when absent.
  uint64_t number(uint16_t index, uint8_t subIndex) const;

  // Process data: the communication type of SM n (0x1C00:n+1), and what 0x1C10 + n assigns to
  // SM n, entry by entry and in bits. nullopt when the objects are missing or inconsistent.
  std::optional<uint8_t> smType(int sm) const;
  std::optional<std::vector<MappedEntry>> smMapping(int sm) const;
  std::optional<uint32_t> smMappedBits(int sm) const;

  void setDownloadHooks(DownloadHooks hooks) { hooks_ = std::move(hooks); }

  // Counts committed downloads to PDO assignment and mapping objects.
  uint32_t pdoChanges() const { return pdoChanges_; }
  // Changes whenever the process-data layout (0x1C00, the PDO assignment and mapping objects,
  // the set of objects) may have changed, by any path; unique across dictionaries, so equal
  // versions mean an unchanged layout (or an exact copy of it).
  uint64_t layoutVersion() const { return layoutVersion_; }

  // Object indexes of an SDO-information list type (1 all, 2 RxPDO-mappable, 3 TxPDO-mappable,
  // 4 backup, 5 settings); empty for other types.
  std::vector<uint16_t> list(uint16_t listType) const;

 private:
  uint32_t checkEntryWrite(const Entry& entry, uint16_t alState, size_t size) const;
  uint32_t completeLayout(const Object& object, uint8_t subIndex, size_t& size) const;
  uint32_t downloadComplete(Object& object, uint8_t subIndex, uint16_t alState, const uint8_t* data,
                            size_t size);

  uint32_t checkHook(uint16_t index, uint8_t subIndex, const std::vector<uint8_t>& value) const;
  void tellWritten(const Object& object, uint8_t fromSubIndex) const;

  void layoutMayChange(uint16_t index);

  std::map<uint16_t, Object> objects_;
  uint32_t pdoChanges_ = 0;
  uint64_t layoutVersion_ = nextLayoutVersion();
  DownloadHooks hooks_;
};

// PDO assignment (0x1C10-0x1C2F) and mapping (0x1600-0x17FF, 0x1A00-0x1BFF) objects follow the
// standard's rules: entries change only while sub-index 0 is 0, and a new sub-index 0 must
// describe a valid assignment or mapping.
bool isPdoAssignment(uint16_t index);
bool isPdoMapping(uint16_t index);
// Checks `object` (already holding the values about to be committed) against those rules.
uint32_t checkPdoObject(const ObjectDictionary& dictionary, const Object& object);

}  // namespace orvx::sim
