// Constants of the EtherCAT wire protocol and of the EtherCAT slave controller (ESC) register
// map, as the public EtherCAT standard defines them. Shared by the master and the virtual
// segment, which must agree on the wire but on nothing else; keep this header free of code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ecat {

// Ethernet framing.
inline constexpr uint16_t kEtherType = 0x88A4;
inline constexpr size_t kEthernetHeaderSize = 14;
inline constexpr size_t kMaxFrameSize = 1518;
inline constexpr size_t kEthernetMinPayload = 46;

// EtherCAT header (2 bytes after the Ethernet header): length in bits 0-10 (we keep 12 bits as
// the master does), type in bits 12-15. Type 1 = datagrams.
inline constexpr uint16_t kFrameTypeDatagrams = 0x1000;
inline constexpr uint16_t kFrameLengthMask = 0x0FFF;
inline constexpr size_t kEcatHeaderSize = 2;

// Datagram layout, offsets from the start of the datagram header.
inline constexpr size_t kDatagramHeaderSize = 10;
inline constexpr size_t kWorkingCounterSize = 2;
inline constexpr size_t kDatagramCommand = 0;
inline constexpr size_t kDatagramIndex = 1;
inline constexpr size_t kDatagramAdp = 2;
inline constexpr size_t kDatagramAdo = 4;
inline constexpr size_t kDatagramLength = 6;
inline constexpr size_t kDatagramInterrupt = 8;
inline constexpr uint16_t kDatagramLengthMask = 0x07FF;
inline constexpr uint16_t kDatagramCirculating = 0x4000;
inline constexpr uint16_t kDatagramMore = 0x8000;

// Datagram commands.
enum Command : uint8_t {
  kNop = 0,
  kAprd = 1,
  kApwr = 2,
  kAprw = 3,
  kFprd = 4,
  kFpwr = 5,
  kFprw = 6,
  kBrd = 7,
  kBwr = 8,
  kBrw = 9,
  kLrd = 10,
  kLwr = 11,
  kLrw = 12,
  kArmw = 13,
  kFrmw = 14,
};

// ESC registers.
namespace reg {
inline constexpr uint16_t kType = 0x0000;
inline constexpr uint16_t kRevision = 0x0001;
inline constexpr uint16_t kBuild = 0x0002;
inline constexpr uint16_t kFmmuCount = 0x0004;
inline constexpr uint16_t kSmCount = 0x0005;
inline constexpr uint16_t kRamSize = 0x0006;
inline constexpr uint16_t kPortDescriptor = 0x0007;
inline constexpr uint16_t kFeatures = 0x0008;
inline constexpr uint16_t kStationAddress = 0x0010;
inline constexpr uint16_t kStationAlias = 0x0012;
inline constexpr uint16_t kDlControl = 0x0100;
inline constexpr uint16_t kDlControlLoop = 0x0101;
inline constexpr uint16_t kDlControlAlias = 0x0103;
inline constexpr uint16_t kDlStatus = 0x0110;
inline constexpr uint16_t kAlControl = 0x0120;
inline constexpr uint16_t kAlStatus = 0x0130;
inline constexpr uint16_t kAlStatusCode = 0x0134;
inline constexpr uint16_t kPdiControl = 0x0140;
inline constexpr uint16_t kEventMask = 0x0200;
inline constexpr uint16_t kErrorCounters = 0x0300;
inline constexpr uint16_t kEepromConfig = 0x0500;
inline constexpr uint16_t kEepromPdiAccess = 0x0501;
inline constexpr uint16_t kEepromControl = 0x0502;
inline constexpr uint16_t kEepromAddress = 0x0504;
inline constexpr uint16_t kEepromData = 0x0508;
inline constexpr uint16_t kFmmuBase = 0x0600;
inline constexpr uint16_t kFmmuStride = 16;
inline constexpr uint16_t kSmBase = 0x0800;
inline constexpr uint16_t kSmStride = 8;
inline constexpr uint16_t kDcPortTime0 = 0x0900;
inline constexpr uint16_t kDcSystemTime = 0x0910;
inline constexpr uint16_t kDcReceiveTimeEpu = 0x0918;
inline constexpr uint16_t kDcSystemTimeOffset = 0x0920;
inline constexpr uint16_t kDcSystemTimeDelay = 0x0928;
inline constexpr uint16_t kDcSpeedCounterStart = 0x0930;
inline constexpr uint16_t kDcTimeFilterDepth = 0x0934;
inline constexpr uint16_t kDcCycleUnitControl = 0x0980;
inline constexpr uint16_t kDcSyncActivation = 0x0981;
inline constexpr uint16_t kDcSync0StartTime = 0x0990;
inline constexpr uint16_t kDcSync0CycleTime = 0x09A0;
inline constexpr uint16_t kDcSync1CycleTime = 0x09A4;
inline constexpr uint32_t kProcessRamStart = 0x1000;
inline constexpr uint32_t kEscMemorySize = 0x10000;
}  // namespace reg

// Sync-manager register block (8 bytes at kSmBase + kSmStride * n).
namespace sm {
inline constexpr size_t kStart = 0;
inline constexpr size_t kLength = 2;
inline constexpr size_t kControl = 4;
inline constexpr size_t kStatus = 5;
inline constexpr size_t kActivate = 6;
inline constexpr size_t kPdiControl = 7;
inline constexpr uint8_t kStatusMailboxFull = 0x08;
inline constexpr uint8_t kActivateEnable = 0x01;
inline constexpr uint8_t kActivateRepeat = 0x02;
inline constexpr uint8_t kPdiRepeatAck = 0x02;
inline constexpr uint8_t kControlModeMask = 0x02;  // bits 1: 0 = buffered, 1 = mailbox
inline constexpr uint8_t kControlDirectionMask = 0x0C;
inline constexpr uint8_t kControlWrite = 0x04;  // ECAT writes, PDI reads
}  // namespace sm

// FMMU register block (16 bytes at kFmmuBase + kFmmuStride * n).
namespace fmmu {
inline constexpr size_t kLogicalStart = 0;
inline constexpr size_t kLength = 4;
inline constexpr size_t kLogicalStartBit = 6;
inline constexpr size_t kLogicalEndBit = 7;
inline constexpr size_t kPhysicalStart = 8;
inline constexpr size_t kPhysicalStartBit = 10;
inline constexpr size_t kType = 11;
inline constexpr size_t kActivate = 12;
inline constexpr uint8_t kTypeRead = 0x01;
inline constexpr uint8_t kTypeWrite = 0x02;
}  // namespace fmmu

// AL states and AL control bits.
namespace al {
inline constexpr uint16_t kInit = 0x01;
inline constexpr uint16_t kPreOp = 0x02;
inline constexpr uint16_t kBoot = 0x03;
inline constexpr uint16_t kSafeOp = 0x04;
inline constexpr uint16_t kOp = 0x08;
inline constexpr uint16_t kStateMask = 0x0F;
inline constexpr uint16_t kError = 0x10;  // status: error indication; control: acknowledge
}  // namespace al

// SII EEPROM control/status word (register 0x0502).
namespace eeprom {
inline constexpr uint16_t kCommandNop = 0x0000;
inline constexpr uint16_t kCommandRead = 0x0100;
inline constexpr uint16_t kCommandWrite = 0x0201;   // write command with write enable
inline constexpr uint16_t kCommandReload = 0x0400;  // command bits 8-10 = 100b
inline constexpr uint16_t kCommandMask = 0x0700;
inline constexpr uint16_t kWriteEnable = 0x0001;
inline constexpr uint16_t kReadSize8 = 0x0040;
inline constexpr uint16_t kChecksumError = 0x0800;
inline constexpr uint16_t kLoadError = 0x1000;
inline constexpr uint16_t kAckError = 0x2000;
inline constexpr uint16_t kWriteEnableError = 0x4000;
inline constexpr uint16_t kErrorMask = 0x7800;
inline constexpr uint16_t kBusy = 0x8000;
}  // namespace eeprom

// SII word addresses and category types.
namespace sii {
inline constexpr uint16_t kWordAlias = 0x0004;
inline constexpr uint16_t kWordChecksum = 0x0007;
inline constexpr uint16_t kWordVendorId = 0x0008;
inline constexpr uint16_t kWordProductCode = 0x000A;
inline constexpr uint16_t kWordRevision = 0x000C;
inline constexpr uint16_t kWordSerial = 0x000E;
inline constexpr uint16_t kWordBootRxMailbox = 0x0014;
inline constexpr uint16_t kWordBootTxMailbox = 0x0016;
inline constexpr uint16_t kWordRxMailbox = 0x0018;
inline constexpr uint16_t kWordTxMailbox = 0x001A;
inline constexpr uint16_t kWordMailboxProtocols = 0x001C;
inline constexpr uint16_t kWordEepromSize = 0x003E;
inline constexpr uint16_t kWordVersion = 0x003F;
inline constexpr uint16_t kFirstCategoryWord = 0x0040;
inline constexpr uint16_t kCategoryStrings = 10;
inline constexpr uint16_t kCategoryGeneral = 30;
inline constexpr uint16_t kCategoryFmmu = 40;
inline constexpr uint16_t kCategorySyncManager = 41;
inline constexpr uint16_t kCategoryTxPdo = 50;
inline constexpr uint16_t kCategoryRxPdo = 51;
inline constexpr uint16_t kCategoryDc = 60;
inline constexpr uint16_t kCategoryEnd = 0xFFFF;
}  // namespace sii

// Mailbox header and protocol types. Offsets count from the start of the mailbox (its header).
namespace mbx {
inline constexpr size_t kHeaderSize = 6;
inline constexpr size_t kMaxSize = 1486;
inline constexpr size_t kLength = 0;  // 16 bits: data bytes after the header
inline constexpr size_t kAddress = 2;
inline constexpr size_t kChannel = 4;
inline constexpr size_t kTypeAndCounter = 5;
inline constexpr uint8_t kTypeMask = 0x0F;
inline constexpr int kCounterShift = 4;
inline constexpr uint8_t kCounterMask = 0x07;  // 1..7; 0: the sender counts nothing
// Mailbox error reply (type 0): a service word, then the detail code.
inline constexpr size_t kErrorService = 6;
inline constexpr size_t kErrorDetail = 8;
inline constexpr uint8_t kTypeError = 0;
inline constexpr uint8_t kTypeEoe = 2;
inline constexpr uint8_t kTypeCoe = 3;
inline constexpr uint8_t kTypeFoe = 4;
inline constexpr uint8_t kTypeSoe = 5;
inline constexpr uint16_t kProtocolEoe = 0x0002;
inline constexpr uint16_t kProtocolCoe = 0x0004;
inline constexpr uint16_t kProtocolFoe = 0x0008;
inline constexpr uint16_t kProtocolSoe = 0x0010;
}  // namespace mbx

// CoE: the CoE word after the mailbox header (number in bits 0-8, service in bits 12-15) and
// the SDO, emergency and SDO-information layouts behind it (offsets from the mailbox start).
namespace coe {
inline constexpr uint8_t kServiceEmergency = 1;
inline constexpr uint8_t kServiceSdoRequest = 2;
inline constexpr uint8_t kServiceSdoResponse = 3;
inline constexpr uint8_t kServiceSdoInfo = 8;
inline constexpr size_t kWord = 6;
inline constexpr int kServiceShift = 12;
// SDO request and response.
inline constexpr size_t kCommand = 8;
inline constexpr size_t kIndex = 9;
inline constexpr size_t kSubIndex = 11;
inline constexpr size_t kDataWord = 12;       // size, expedited data or abort code
inline constexpr int kExpeditedCapacity = 4;  // data bytes of the data word
inline constexpr size_t kData = 16;
inline constexpr size_t kSegmentData = 9;
inline constexpr size_t kSegmentHeader = 3;    // CoE word and command before a segment's data
inline constexpr size_t kSegmentCapacity = 7;  // data bytes of a segment without a size field
// Command specifiers (bits 5-7 of the command byte) of the slave's responses.
inline constexpr uint8_t kCommandSpecifierMask = 0xE0;
inline constexpr uint8_t kUploadSegmentResponse = 0x00;
inline constexpr uint8_t kDownloadSegmentResponse = 0x20;
inline constexpr uint8_t kUploadResponse = 0x40;
inline constexpr uint8_t kDownloadResponse = 0x60;
inline constexpr uint8_t kCommandAbort = 0x80;
// Command bits.
inline constexpr uint8_t kToggle = 0x10;
inline constexpr uint8_t kCompleteAccess = 0x10;  // in initiate requests
inline constexpr uint8_t kExpedited = 0x02;
inline constexpr uint8_t kSizeIndicated = 0x01;
inline constexpr uint8_t kLastSegment = 0x01;
inline constexpr int kExpeditedUnusedShift = 2;  // bits 2-3: bytes of the data word not used
inline constexpr uint8_t kExpeditedUnusedMask = 0x03;
inline constexpr int kSegmentUnusedShift = 1;  // bits 1-3: bytes of a 7-byte segment not used
inline constexpr uint8_t kSegmentUnusedMask = 0x07;
// Emergency.
inline constexpr size_t kEmergencyCode = 8;
inline constexpr size_t kEmergencyRegister = 10;
inline constexpr size_t kEmergencyData = 11;
inline constexpr size_t kEmergencyWord1 = 12;
inline constexpr size_t kEmergencyWord2 = 14;
}  // namespace coe

// CoE SDO information (offsets from the mailbox start).
namespace sdoinfo {
inline constexpr size_t kOpcode = 8;
inline constexpr uint8_t kOpcodeMask = 0x7F;  // bit 7: more fragments follow
inline constexpr size_t kFragmentsLeft = 10;
inline constexpr size_t kData = 12;
inline constexpr uint8_t kListRequest = 1;
inline constexpr uint8_t kListResponse = 2;
inline constexpr uint8_t kObjectRequest = 3;
inline constexpr uint8_t kObjectResponse = 4;
inline constexpr uint8_t kEntryRequest = 5;
inline constexpr uint8_t kEntryResponse = 6;
inline constexpr uint8_t kError = 7;
// List: the list type, then 16-bit indexes (the first fragment only carries the type).
inline constexpr size_t kListType = 12;
inline constexpr size_t kListIndexes = 14;  // in the first fragment; later ones start at kData
inline constexpr size_t kListIndexSize = 2;
// Object description: index, data type, maximum sub-index, object code, name.
inline constexpr size_t kObjectIndex = 12;
inline constexpr size_t kObjectDataType = 14;
inline constexpr size_t kObjectMaxSubIndex = 16;
inline constexpr size_t kObjectCode = 17;
inline constexpr size_t kObjectName = 18;
// Entry description: index, sub-index, value info, data type, bit length, access, name.
inline constexpr size_t kEntryIndex = 12;
inline constexpr size_t kEntrySubIndex = 14;
inline constexpr size_t kEntryValueInfo = 15;
inline constexpr size_t kEntryDataType = 16;
inline constexpr size_t kEntryBitLength = 18;
inline constexpr size_t kEntryAccess = 20;
inline constexpr size_t kEntryName = 22;
}  // namespace sdoinfo

// File access over EtherCAT (offsets from the mailbox start).
namespace foe {
inline constexpr size_t kOpcode = 6;
inline constexpr size_t kWord = 8;  // password, packet number or error code
inline constexpr size_t kData = 12;
inline constexpr uint8_t kReadRequest = 1;
inline constexpr uint8_t kWriteRequest = 2;
inline constexpr uint8_t kDataPacket = 3;
inline constexpr uint8_t kAck = 4;
inline constexpr uint8_t kError = 5;
inline constexpr uint8_t kBusy = 6;
inline constexpr uint32_t kErrorNotFound = 0x8001;
}  // namespace foe

// Servo drive profile over EtherCAT (offsets from the mailbox start).
namespace soe {
inline constexpr size_t kHeader = 6;
inline constexpr size_t kElements = 7;
inline constexpr size_t kIdn = 8;  // or fragments left
inline constexpr size_t kData = 10;
inline constexpr uint8_t kOpcodeMask = 0x07;
inline constexpr uint8_t kIncomplete = 0x08;
inline constexpr uint8_t kErrorBit = 0x10;
inline constexpr int kDriveShift = 5;
inline constexpr uint8_t kDriveMask = 0x07;
inline constexpr uint8_t kReadRequest = 1;
inline constexpr uint8_t kReadResponse = 2;
}  // namespace soe

// Registers and bits the virtual segment models beyond what the master uses.
namespace reg {
inline constexpr uint16_t kPhysicalRwOffset = 0x0108;
inline constexpr uint16_t kEcatEventRequest = 0x0210;
inline constexpr uint16_t kWatchdogDivider = 0x0400;
inline constexpr uint16_t kWatchdogTimePdi = 0x0410;
inline constexpr uint16_t kWatchdogTimeProcessData = 0x0420;
inline constexpr uint16_t kDigitalOutput = 0x0F00;
inline constexpr uint16_t kGeneralPurposeOutput = 0x0F10;
}  // namespace reg

// ESC features (register 0x0008).
namespace feature {
inline constexpr uint16_t kDcSupported = 0x0004;
inline constexpr uint16_t kDc64Bit = 0x0008;
}  // namespace feature

// DL control (0x0100, 32 bits) and DL status (0x0110).
namespace dl {
inline constexpr uint32_t kControlForwardingRule = 0x00000001;  // 1: non-EtherCAT frames destroyed
inline constexpr uint32_t kControlAliasEnable = 0x01000000;
inline constexpr uint8_t kLoopAuto = 0;  // 2 bits per port in 0x0101
inline constexpr uint8_t kLoopAutoClose = 1;
inline constexpr uint8_t kLoopOpen = 2;
inline constexpr uint8_t kLoopClosed = 3;
inline constexpr uint16_t kStatusPdiOperational = 0x0001;
inline constexpr uint16_t kStatusPdiWatchdog = 0x0002;
inline constexpr uint16_t kStatusLinkPort0 = 0x0010;  // bit 4 + n: physical link on port n
inline constexpr uint16_t kStatusLoopPort0 = 0x0100;  // bit 8 + 2n: loop closed on port n
inline constexpr uint16_t kStatusCommPort0 = 0x0200;  // bit 9 + 2n: communication on port n
}  // namespace dl

// ESCs set the locally administered bit of the source MAC in every frame they process.
inline constexpr size_t kSourceMacOffset = 6;
inline constexpr uint8_t kSourceMacLocalBit = 0x02;
inline constexpr size_t kEthernetMinFrame = 60;  // without FCS; shorter frames are padded

}  // namespace ecat
