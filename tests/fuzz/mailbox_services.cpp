/*
 * Maps each MailboxService value to one fixed call into the master's mailbox code on slave kSlave,
 * and converts between mailbox size codes and byte lengths. runMailboxService is the single entry
 * point. It either hands the request to a helper for each family (SDO upload, SDO download, object
 * dictionary, FoE and SoE) or calls the PDO map readers, the IDN map reader or mailboxReceive
 * directly. Every size or index that varies is derived from the one parameter byte. The buffers
 * for the parameter-driven sizes are large enough for parameter 255.
 */
#include "tests/fuzz/mailbox_services.h"

#include <algorithm>
#include <memory>

#include "master/coe_info.h"
#include "master/coe_sdo.h"
#include "master/foe.h"
#include "master/mailbox.h"
#include "master/pdo_map.h"
#include "master/soe.h"

namespace orvx::fuzz {
namespace {

constexpr uint16_t kMinMailbox = 16;
constexpr uint16_t kSizeStep = 8;
constexpr uint32_t kTimeout = 2000;  // µs; the scripted slave answers at once
constexpr uint16_t kIdentity = 0x1018;
constexpr uint16_t kDomain = 0x2005;  // a variable-length object of the test slave

void upload(MasterContext& context, uint8_t parameter, bool complete) {
  // Sized for the largest request: 1 + 4 * 255 = 1021 bytes at parameter 255.
  static uint8_t buffer[1 + 4 * 255];
  // Complete access reads a whole PdoAssignment from 0x1C12 sub-index 0. Otherwise the size grows
  // in steps of 4: parameter 3 asks kDomain for 13 bytes.
  int size = complete ? static_cast<int>(sizeof(PdoAssignment)) : 1 + 4 * parameter;
  sdoRead(context, kSlave, complete ? 0x1C12 : kDomain, 0, complete, size, buffer, kTimeout);
}

void download(MasterContext& context, uint8_t parameter) {
  uint8_t data[256];
  // Holds the counting pattern 0, 1, ..., 255, so each written byte shows its position; parameter
  // 255 sends all 256 bytes.
  for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(i);
  sdoWrite(context, kSlave, kDomain, 0, false, 1 + parameter, data, kTimeout);
}

void dictionary(MasterContext& context, MailboxService service, uint8_t parameter) {
  static auto list = std::make_unique<ObjectList>();
  static auto entries = std::make_unique<EntryList>();
  if (service == MailboxService::kObjectList) {
    readObjectList(context, kSlave, *list);
    return;
  }
  // The description and entry services work on a one-entry list built here. Its object is
  // kIdentity, with maxSubIndex 0..7 taken from parameter % 8 (parameter 13 gives 5).
  list->slave = kSlave;
  list->entries = 1;
  list->objects[0] = ObjectListEntry{};
  list->objects[0].index = kIdentity;
  list->objects[0].maxSubIndex = parameter % 8;
  if (service == MailboxService::kObjectDescription) {
    // Index 0 selects the single entry just placed in the list.
    readObjectDescription(context, 0, *list);
  } else {
    readObjectEntries(context, 0, *list, *entries);
  }
}

void fileAndDrive(MasterContext& context, MailboxService service, uint8_t parameter) {
  static uint8_t file[16 * 255];
  if (service == MailboxService::kFoeWrite) {
    // Writes 16 * parameter bytes (0 to 4080) from the static file buffer; parameter 0 writes an
    // empty file.
    foeWrite(context, kSlave, "firmware.bin", 0, 16 * parameter, file, kTimeout);
    return;
  }
  uint8_t value[256];
  int size = 1 + parameter;
  // Reads drive number parameter % 8, IDN 24, into a buffer of 1 + parameter bytes (1 to 256).
  soeRead(context, kSlave, parameter % 8, kSoeElementValue, 24, size, value, kTimeout);
}

}  // namespace

uint16_t mailboxSizeOf(uint8_t code) {
  // Each code adds 8 bytes, clamped at kMaxMailboxSize: code 0 gives 16 and code 10 gives 96.
  return static_cast<uint16_t>(std::min<int>(kMinMailbox + kSizeStep * code, kMaxMailboxSize));
}

uint8_t mailboxSizeCode(uint16_t size) {
  // Inverse of mailboxSizeOf, rounding up: 96 gives 10 and 97 gives 11, since (97 - 16 + 7) / 8 =
  // 11. Sizes below 16 come out negative or zero and are held at 0 by the max.
  return static_cast<uint8_t>(std::max(0, (size - kMinMailbox + kSizeStep - 1) / kSizeStep));
}

void runMailboxService(MasterContext& context, MailboxService service, uint8_t parameter) {
  uint32_t outputBits = 0;
  uint32_t inputBits = 0;
  MailboxBuffer mailbox;
  switch (service) {
    case MailboxService::kUpload:
    case MailboxService::kUploadComplete:
      return upload(context, parameter, service == MailboxService::kUploadComplete);
    case MailboxService::kDownload:
      return download(context, parameter);
    case MailboxService::kObjectList:
    case MailboxService::kObjectDescription:
    case MailboxService::kObjectEntries:
      return dictionary(context, service, parameter);
    case MailboxService::kFoeWrite:
    case MailboxService::kSoeRead:
      return fileAndDrive(context, service, parameter);
    case MailboxService::kPdoMap:
      // Both PDO map readers run in turn with the same bit counters, so one script feeds the
      // complete-access reading and then the other.
      readPdoMapComplete(context, kSlave, outputBits, inputBits);
      readPdoMap(context, kSlave, outputBits, inputBits);
      return;
    case MailboxService::kIdnMap:
      readIdnMap(context, kSlave, outputBits, inputBits);
      return;
    case MailboxService::kReceive:
    // kCount falls through to a plain receive, so every enumerator has a case.
    case MailboxService::kCount:
      mailboxReceive(context, kSlave, mailbox, kTimeout);
      return;
  }
}

}  // namespace orvx::fuzz
