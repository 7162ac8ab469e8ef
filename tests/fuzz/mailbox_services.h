// The master's mailbox services as the mailbox fuzz target drives them, and the recorder of its
// seed corpus runs them against the virtual segment: the same calls, so that recorded replies
// fit the requests the target makes.
//
// Input of the mailbox target: service, mailbox size code, parameter, then the slave's script
// (scripted_slave.h).
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx::fuzz {

enum class MailboxService : uint8_t {
  kUpload,             // sdoRead of 0x2005:00 into a buffer of 1 + 4 * parameter bytes
  kUploadComplete,     // sdoRead with complete access of 0x1C12
  kDownload,           // sdoWrite of 1 + parameter bytes to 0x2005:00
  kObjectList,         // readObjectList
  kObjectDescription,  // readObjectDescription of 0x1018
  kObjectEntries,      // readObjectEntries of 0x1018, sub-indexes 0..parameter % 8
  kFoeWrite,           // foeWrite of 16 * parameter bytes
  kSoeRead,            // soeRead of IDN 24 of drive parameter % 8 into 1 + parameter bytes
  kPdoMap,             // readPdoMapComplete and readPdoMap
  kIdnMap,             // readIdnMap
  kReceive,            // mailboxReceive: mailbox errors, emergencies, anything
  kCount,
};

inline constexpr uint16_t kSlave = 1;

// Mailbox length (both directions) for a size code: 16 to 1486 bytes.
uint16_t mailboxSizeOf(uint8_t code);
// The size code nearest above `size`.
uint8_t mailboxSizeCode(uint16_t size);

// Runs `service` on slave 1 of `context`.
void runMailboxService(MasterContext& context, MailboxService service, uint8_t parameter);

}  // namespace orvx::fuzz
