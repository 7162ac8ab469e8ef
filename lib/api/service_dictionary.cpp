// The object dictionary through the master's SDO information service, for the service functions.
#include <memory>

#include "api/return_codes.h"
#include "api/service_api.h"
#include "master/coe_info.h"
#include "master/mailbox.h"

namespace orvx {
namespace {

// The status of an SDO information exchange: an error the slave answered with waits in the
// error list (the first one found is the one of this exchange; others are dropped with it).
int16_t infoStatus(ErrorRing& errors, int workingCounter, int32_t* errorCode) {
  // Cleared first so that `*errorCode` reads 0 whenever no error record is found.
  if (errorCode != nullptr) *errorCode = 0;
  ErrorRecord record;
  bool failed = false;
  // Drains the whole ring, not just one record. Records of other types and any records after the
  // first error are discarded, so no stale errors are left for the next exchange to pick up.
  while (errors.errorFlag() && errors.popError(record)) {
    if (failed) continue;
    if (record.type == ErrorType::SdoInfoError || record.type == ErrorType::SdoError) {
      if (errorCode != nullptr) *errorCode = record.abortCode;
      failed = true;
    } else if (record.type == ErrorType::PacketError || record.type == ErrorType::MailboxError) {
      if (errorCode != nullptr) *errorCode = record.errorCode;
      failed = true;
    }
  }
  if (failed) return status(ReturnCode::MailboxTransferError);
  return workingCounter > 0 ? status(ReturnCode::Ok) : status(ReturnCode::NoMailboxResponse);
}

// A device without a mailbox gets WrongDeviceKind before any exchange is attempted.
int16_t checkInfoDevice(Library& library, uint32_t device) {
  if (const int16_t checked = checkServiceDevice(library, device); checked != 0) return checked;
  if (!hasMailbox(slaveOfDevice(library.master.context, device))) {
    return status(ReturnCode::WrongDeviceKind);
  }
  return status(ReturnCode::Ok);
}

// A list of one object, which the description services take their index and slave from.
std::unique_ptr<ObjectList> listOfOne(uint32_t device, uint16_t index) {
  auto list = std::make_unique<ObjectList>();
  // The description services read the slave number from the list itself, so it is stored here as
  // device + 1.
  list->slave = static_cast<uint16_t>(device + 1);
  list->entries = 1;
  list->objects[0] = ObjectListEntry{};
  list->objects[0].index = index;
  return list;
}

}  // namespace

int16_t getObjectList(Library& library, uint32_t device, uint16_t* indexes, uint16_t capacity,
                      uint16_t* count, int32_t* errorCode) {
  // `indexes` may be null only when capacity is 0. That lets a caller ask for the count first and
  // then allocate a buffer.
  if (count == nullptr || (indexes == nullptr && capacity > 0)) {
    return status(ReturnCode::InvalidArgument);
  }
  if (const int16_t checked = checkInfoDevice(library, device); checked != 0) return checked;
  MasterContext& context = library.master.context;
  auto list = std::make_unique<ObjectList>();
  const int workingCounter = readObjectList(context, static_cast<uint16_t>(device + 1), *list);
  const int16_t result = infoStatus(context.errors, workingCounter, errorCode);
  *count = result == 0 ? list->entries : 0;
  for (uint16_t i = 0; i < *count && i < capacity; ++i) indexes[i] = list->objects[i].index;
  return result;
}

int16_t getObjectInfo(Library& library, uint32_t device, uint16_t index, OrvxsObjectInfo* info,
                      int32_t* errorCode) {
  if (info == nullptr) return status(ReturnCode::InvalidArgument);
  *info = OrvxsObjectInfo{};
  if (const int16_t checked = checkInfoDevice(library, device); checked != 0) return checked;
  MasterContext& context = library.master.context;
  const auto list = listOfOne(device, index);
  const int workingCounter = readObjectDescription(context, 0, *list);
  const int16_t result = infoStatus(context.errors, workingCounter, errorCode);
  if (result != 0) return result;
  const ObjectListEntry& object = list->objects[0];
  info->dataType = object.dataType;
  info->objectCode = object.objectCode;
  info->maxSubIndex = object.maxSubIndex;
  copyServiceText(info->name, object.name);
  return result;
}

int16_t getEntryInfo(Library& library, uint32_t device, uint16_t index, uint8_t subIndex,
                     OrvxsEntryInfo* info, int32_t* errorCode) {
  if (info == nullptr) return status(ReturnCode::InvalidArgument);
  *info = OrvxsEntryInfo{};
  if (const int16_t checked = checkInfoDevice(library, device); checked != 0) return checked;
  MasterContext& context = library.master.context;
  const auto list = listOfOne(device, index);
  auto entries = std::make_unique<EntryList>();
  // The description for `subIndex` is placed in the EntryList at that same position, and the lines
  // below read it from there.
  const int workingCounter = readObjectEntry(context, 0, subIndex, *list, *entries);
  const int16_t result = infoStatus(context.errors, workingCounter, errorCode);
  if (result != 0) return result;
  const EntryDescription& entry = entries->subIndex[subIndex];
  info->dataType = entry.dataType;
  info->bitLength = entry.bitLength;
  info->access = entry.access;
  info->valueInfo = entry.valueInfo;
  copyServiceText(info->name, entry.name);
  return result;
}

}  // namespace orvx
