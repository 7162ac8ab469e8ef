// A device's object dictionary through SDO information: the sdos listing, and the names that
// sdo read and sdo write accept in place of index and sub-index.
#include "return_code_names.h"
#include "text_format.h"
#include "tool.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace orvx::cli {
namespace {

using Align = Table::Align;

// Room for every index a dictionary may list.
constexpr uint16_t kMaxObjects = 0xFFFF;

// Pairs a CoE data type code with the name the sdos listing prints for it.
struct DataTypeName {
  uint16_t type;
  std::string_view name;
};

constexpr DataTypeName kDataTypes[] = {
    {0x0001, "BOOL"},      {0x0002, "SINT"},   {0x0003, "INT"},         {0x0004, "DINT"},
    {0x0005, "USINT"},     {0x0006, "UINT"},   {0x0007, "UDINT"},       {0x0008, "REAL"},
    {0x0009, "STRING"},    {0x000A, "OCTET"},  {0x000B, "UNICODE"},     {0x000C, "TIME_OF_DAY"},
    {0x000D, "TIME_DIFF"}, {0x000F, "DOMAIN"}, {0x0010, "INT24"},       {0x0011, "LREAL"},
    {0x0012, "INT40"},     {0x0013, "INT48"},  {0x0014, "INT56"},       {0x0015, "LINT"},
    {0x0016, "UINT24"},    {0x0018, "UINT40"}, {0x0019, "UINT48"},      {0x001A, "UINT56"},
    {0x001B, "ULINT"},     {0x001E, "BYTE"},   {0x0020, "PDO_MAPPING"}, {0x0023, "IDENTITY"},
    {0x0029, "SYNC_PAR"},  {0x0030, "BIT1"},   {0x0031, "BIT2"},        {0x0032, "BIT3"},
    {0x0033, "BIT4"},      {0x0034, "BIT5"},   {0x0035, "BIT6"},        {0x0036, "BIT7"},
    {0x0037, "BIT8"},
};

// Searches kDataTypes from front to back, so 0x0007 gives "UDINT". An unlisted code comes back
// from hex as four hex digits, so every entry still gets a type column.
std::string dataTypeName(uint16_t type) {
  for (const DataTypeName& entry : kDataTypes) {
    if (entry.type == type) return std::string(entry.name);
  }
  return hex(type, 4);
}

// Names the object codes 7, 8 and 9; any other code is shown as two hex digits rather than
// dropped.
std::string objectKind(uint8_t code) {
  switch (code) {
    case 7:
      return "VAR";
    case 8:
      return "ARRAY";
    case 9:
      return "RECORD";
    default:
      return hex(code, 2);
  }
}

// "rw rw ro  RT": read/write in PRE-OP, SAFE-OP and OP, then R and T for RxPDO and TxPDO mapping.
std::string accessText(uint16_t access) {
  // Bits 0 to 2 are the read rights and bits 3 to 5 the write rights for the three states in
  // order; bit 6 adds R and bit 7 adds T. For access 0x0047, the loop gives "ro " three times,
  // then R and '-', making "ro ro ro R-".
  std::string text;
  for (int state = 0; state < 3; ++state) {
    const bool read = access & (1u << state);
    const bool write = access & (1u << (state + 3));
    text += read && write ? "rw" : read ? "ro" : write ? "wo" : "--";
    text += ' ';
  }
  text += access & 0x40 ? 'R' : '-';
  text += access & 0x80 ? 'T' : '-';
  return text;
}

// Compares case-insensitively, one character at a time. The size test comes first so std::equal
// never reads past the end of b, and the unsigned char casts keep std::tolower defined for bytes
// above 0x7F.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Copies up to the first NUL or ORVXS_TEXT_SIZE characters, whichever comes first. A name that
// fills its field without a terminator is therefore read only within that many bytes.
std::string nameOf(const char* text) {
  return std::string(text, strnlen(text, ORVXS_TEXT_SIZE));
}

}  // namespace

// Returns true when the call failed. Only a mailbox transfer error carries an SDO information
// error code, so only that case prints errorCode and its text; any other code goes to check, whose
// success result is inverted.
bool Tool::dictionaryFailed(const char* function, int16_t code, int32_t errorCode) {
  if (code != ORVX_MailboxTransferError) return !check(function, code);
  err_ << "orvx: " << function << " failed: " << describeCode(code) << ", SDO information error "
       << hex(static_cast<uint32_t>(errorCode), 8) << " ("
       << codeText(ORVXS_SDO_ABORT_CODE, static_cast<uint32_t>(errorCode)) << ")\n";
  return true;
}

bool Tool::objectIndexes(uint32_t device, std::vector<uint16_t>& indexes) {
  // Gives the library kMaxObjects zeroed slots to fill; afterwards the vector is cut down to the
  // count the library reported.
  indexes.assign(kMaxObjects, 0);
  uint16_t count = 0;
  int32_t errorCode = 0;
  const int16_t code = lib_->getObjectList(device, indexes.data(), kMaxObjects, &count, &errorCode);
  if (dictionaryFailed("ORVXS_GetObjectList", code, errorCode)) return false;
  indexes.resize(std::min(count, kMaxObjects));
  return true;
}

// Resets object so entries from an earlier use cannot linger, then queries the object info and
// each sub-index from 0 to maxSubIndex inclusive: maxSubIndex 3 means four entry queries.
bool Tool::describeObject(uint32_t device, uint16_t index, DictionaryObject& object) {
  object = {};
  object.index = index;
  int32_t errorCode = 0;
  int16_t code = lib_->getObjectInfo(device, index, &object.info, &errorCode);
  if (dictionaryFailed("ORVXS_GetObjectInfo", code, errorCode)) return false;
  // sub is an int so that a maxSubIndex of 255 still ends the loop; a uint8_t counter would wrap
  // to 0 and never pass 255.
  for (int sub = 0; sub <= object.info.maxSubIndex; ++sub) {
    OrvxsEntryInfo entry{};
    code = lib_->getEntryInfo(device, index, static_cast<uint8_t>(sub), &entry, &errorCode);
    // An entry a record leaves out (a gap in its sub-indexes) answers with an error: skip it.
    if (code == ORVX_MailboxTransferError) continue;
    if (dictionaryFailed("ORVXS_GetEntryInfo", code, errorCode)) return false;
    // The real sub-index is stored with each entry because skipped gaps mean the vector position
    // no longer matches it.
    object.entries.push_back({static_cast<uint8_t>(sub), entry});
  }
  return true;
}

// Every object is fetched before anything is printed, so a failure on any one object returns
// kExitFailure with no partial listing on out_.
int Tool::objectDictionary(const Invocation& inv) {
  if (int status = openSegment(inv)) return status;
  std::vector<uint16_t> indexes;
  if (!objectIndexes(inv.device, indexes)) return kExitFailure;
  std::vector<DictionaryObject> objects(indexes.size());
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (!describeObject(inv.device, indexes[i], objects[i])) return kExitFailure;
  }
  if (inv.json) {
    printDictionaryJson(inv.device, objects);
    return kExitOk;
  }
  Table table({{"index"}, {"sub"}, {"type"}, {"bits", Align::Right}, {"access"}, {"name"}});
  for (const DictionaryObject& object : objects) {
    // Each object gets its own row with sub, bits and access left blank, followed by one row per
    // entry with the index left blank.
    table.addRow({hex(object.index, 4), "", objectKind(object.info.objectCode), "", "",
                  nameOf(object.info.name)});
    for (const auto& [sub, entry] : object.entries) {
      table.addRow({"", hex(sub, 2), dataTypeName(entry.dataType), std::to_string(entry.bitLength),
                    accessText(entry.access), nameOf(entry.name)});
    }
  }
  table.print(out_);
  return kExitOk;
}

void Tool::printDictionaryJson(uint32_t device, const std::vector<DictionaryObject>& objects) {
  Json json;
  json.beginObject().field("position", device).key("objects").beginArray();
  for (const DictionaryObject& object : objects) {
    json.beginObject().field("index", object.index).field("name", nameOf(object.info.name));
    json.field("objectCode", object.info.objectCode)
        .field("kind", objectKind(object.info.objectCode));
    json.field("dataType", object.info.dataType).field("maxSubIndex", object.info.maxSubIndex);
    json.key("entries").beginArray();
    for (const auto& [sub, entry] : object.entries) {
      json.beginObject().field("subIndex", sub).field("name", nameOf(entry.name));
      json.field("dataType", entry.dataType).field("type", dataTypeName(entry.dataType));
      json.field("bitLength", entry.bitLength).field("access", entry.access);
      json.field("accessText", accessText(entry.access)).endObject();
    }
    json.endArray().endObject();
  }
  out_ << json.endArray().endObject().text() << '\n';
}

// Walks the object list, queries each object's info and takes the first object whose name matches
// case-insensitively. Only that object's entries are then fetched; if none of them matches, the
// search fails there rather than moving on to a later object with the same name.
bool Tool::resolveObjectName(const Invocation& inv, uint16_t& index, uint8_t& subIndex) {
  std::vector<uint16_t> indexes;
  if (!objectIndexes(inv.device, indexes)) return false;
  for (uint16_t candidate : indexes) {
    OrvxsObjectInfo info{};
    int32_t errorCode = 0;
    const int16_t code = lib_->getObjectInfo(inv.device, candidate, &info, &errorCode);
    if (dictionaryFailed("ORVXS_GetObjectInfo", code, errorCode)) return false;
    if (!sameName(nameOf(info.name), inv.objectName)) continue;
    index = candidate;
    // With no entry name only index is set, so subIndex keeps whatever value the caller passed in.
    if (inv.entryName.empty()) return true;
    DictionaryObject object;
    if (!describeObject(inv.device, candidate, object)) return false;
    for (const auto& [sub, entry] : object.entries) {
      if (!sameName(nameOf(entry.name), inv.entryName)) continue;
      subIndex = sub;
      return true;
    }
    err_ << "orvx: object " << hex(candidate, 4) << " '" << inv.objectName << "' of device "
         << inv.device << " has no entry named '" << inv.entryName << "' (see 'orvx sdos "
         << inv.device << "')\n";
    return false;
  }
  err_ << "orvx: device " << inv.device << " has no object named '" << inv.objectName
       << "' (see 'orvx sdos " << inv.device << "')\n";
  return false;
}

}  // namespace orvx::cli
