// CoE SDO information: a slave's object dictionary, its object and entry descriptions.
// Failures return 0 or a negative working counter; an SDO-information error from the slave is
// pushed as SdoInfoError, a reply of the wrong kind as PacketError 1.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

inline constexpr int kMaxObjectListEntries = 1024;
inline constexpr int kMaxEntryListEntries = 256;

struct ObjectListEntry {
  uint16_t index;
  uint16_t dataType;
  uint8_t objectCode;
  uint8_t maxSubIndex;
  char name[kMaxNameLength + 1];
};

struct ObjectList {
  uint16_t slave;
  uint16_t entries;
  ObjectListEntry objects[kMaxObjectListEntries];
};

struct EntryDescription {
  uint8_t valueInfo;
  uint16_t dataType;
  uint16_t bitLength;
  uint16_t access;
  char name[kMaxNameLength + 1];
};

struct EntryList {
  uint16_t entries;
  EntryDescription subIndex[kMaxEntryListEntries];
};

// Lists every object index of the slave's dictionary into `list`.
int readObjectList(MasterContext& context, uint16_t slave, ObjectList& list);
// Fills data type, object code, maximum sub-index and name of list entry `item`.
int readObjectDescription(MasterContext& context, uint16_t item, ObjectList& list);
// Describes one sub-index of list entry `item` into entries.subIndex[subIndex].
int readObjectEntry(MasterContext& context, uint16_t item, uint8_t subIndex, ObjectList& list,
                    EntryList& entries);
// Describes sub-indexes 0 .. maximum sub-index of list entry `item`.
int readObjectEntries(MasterContext& context, uint16_t item, ObjectList& list, EntryList& entries);

}  // namespace orvx
