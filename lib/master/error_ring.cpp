/*
 * Keeps the master's error list as a ring of 65 slots under one mutex. The push helpers fill and
 * time-stamp an ErrorRecord and pass it to pushError, which writes at head_ and, once the ring is
 * full, drops the oldest record at tail_. popError reads from tail_. head_ equal to tail_ means
 * empty, so at most 64 records wait. errorToText turns any record into one line held in a
 * per-thread buffer.
 */
#include "master/error_ring.h"

#include <cstdio>

#include "master/error_texts.h"
#include "platform/clock.h"

namespace orvx {
namespace {

void driveSetupText(char* text, size_t size, const char* prefix, const ErrorRecord& record) {
  // The axis count travels in abortCode and is read back unsigned.
  const auto axes = static_cast<uint32_t>(record.abortCode);
  switch (record.errorCode) {
    case kDriveLineRefused:
      std::snprintf(text, size, "%s DRIVE LIST line:%d axis count:%u line ignored\n", prefix,
                    record.index, axes);
      break;
    case kDriveAxesLimited:
      std::snprintf(text, size, "%s DRIVE LIST line:%d axis count:%u limited to 4\n", prefix,
                    record.index, axes);
      break;
    // Any other code, such as kDriveAssignmentRefused, names the slave instead of a drive list
    // line.
    default:
      std::snprintf(text, size, "%s DRIVE slave:%d assignment of %u axes refused, own kept\n",
                    prefix, record.slave, axes);
      break;
  }
}

int16_t nextSlot(int16_t slot) {
  // Wraps from slot 64 back to 0.
  return slot + 1 < ErrorRing::kSlots ? slot + 1 : 0;
}

ErrorRecord stampedRecord(ErrorType type, uint16_t slave) {
  // Fields the caller does not set keep the struct's zero defaults.
  ErrorRecord record;
  WallTime now = currentTime();
  record.seconds = now.seconds;
  record.microseconds = now.microseconds;
  record.type = type;
  record.slave = slave;
  return record;
}

}  // namespace

void ErrorRing::pushError(const ErrorRecord& record) {
  std::lock_guard<std::mutex> guard(lock_);
  slots_[head_] = record;
  // Any signal in the caller's copy is overwritten, so every queued record is marked waiting.
  slots_[head_].signal = true;
  head_ = nextSlot(head_);
  // Example: with tail_ 0, 64 pushes fill slots 0 to 63 and leave head_ at 64. The 65th push
  // writes slot 64 and wraps head_ to 0, meeting tail_, so tail_ moves to 1 and 64 records remain.
  if (head_ == tail_) {
    // The oldest record is overwritten by the next push; it no longer waits.
    slots_[tail_].signal = false;
    tail_ = nextSlot(tail_);
  }
  // The flag is set here and cleared in popError, both under the lock, so a pop that empties the
  // ring cannot clear it after a later push.
  errorFlag_.store(true, std::memory_order_release);
}

void ErrorRing::pushSdoError(uint16_t slave, uint16_t index, uint8_t subIndex, int32_t abortCode) {
  ErrorRecord record = stampedRecord(ErrorType::SdoError, slave);
  record.index = index;
  record.subIndex = subIndex;
  record.abortCode = abortCode;
  pushError(record);
}

void ErrorRing::pushSdoInfoError(uint16_t slave, uint16_t index, uint8_t subIndex, int32_t code) {
  // Built without stampedRecord, so its time stays 0 and prints as 0.000.
  ErrorRecord record;
  record.type = ErrorType::SdoInfoError;
  record.slave = slave;
  record.index = index;
  record.subIndex = subIndex;
  record.abortCode = code;
  pushError(record);
}

void ErrorRing::pushPacketError(uint16_t slave, uint16_t index, uint8_t subIndex, uint16_t code) {
  ErrorRecord record = stampedRecord(ErrorType::PacketError, slave);
  record.index = index;
  record.subIndex = subIndex;
  record.errorCode = code;
  pushError(record);
}

void ErrorRing::pushEmergency(uint16_t slave, uint16_t errorCode, uint8_t errorRegister,
                              uint8_t dataByte, uint16_t word1, uint16_t word2) {
  ErrorRecord record = stampedRecord(ErrorType::Emergency, slave);
  record.errorCode = errorCode;
  record.errorRegister = errorRegister;
  record.dataByte = dataByte;
  record.word1 = word1;
  record.word2 = word2;
  pushError(record);
}

void ErrorRing::pushMailboxError(uint16_t slave, uint16_t detail) {
  ErrorRecord record = stampedRecord(ErrorType::MailboxError, slave);
  record.errorCode = detail;
  pushError(record);
}

void ErrorRing::pushSoeError(uint16_t slave, uint16_t idn, uint16_t code) {
  ErrorRecord record = stampedRecord(ErrorType::SoeError, slave);
  record.index = idn;
  record.errorCode = code;
  pushError(record);
}

void ErrorRing::pushDriveSetupError(uint16_t slave, uint16_t line, uint32_t axisCount,
                                    uint16_t code) {
  ErrorRecord record = stampedRecord(ErrorType::DriveSetupError, slave);
  record.index = line;
  record.abortCode = static_cast<int32_t>(axisCount);
  record.errorCode = code;
  pushError(record);
}

bool ErrorRing::popError(ErrorRecord& record) {
  std::lock_guard<std::mutex> guard(lock_);
  if (head_ == tail_) {
    slots_[tail_].signal = false;
    record = slots_[tail_];
    errorFlag_.store(false, std::memory_order_release);
    return false;
  }
  record = slots_[tail_];
  slots_[tail_].signal = false;
  // The slot keeps its data; only the cleared signal marks it as taken.
  tail_ = nextSlot(tail_);
  return true;
}

const char* ErrorRing::popErrorText() {
  ErrorRecord record;
  if (!popError(record)) return "";
  return errorToText(record);
}

const char* errorToText(const ErrorRecord& record) {
  thread_local char text[512];
  char prefix[64];
  std::snprintf(prefix, sizeof(prefix), "Time:%12.3f",
                record.seconds + record.microseconds / 1000000.0);
  switch (record.type) {
    case ErrorType::SdoError:
    case ErrorType::SdoInfoError:
      // SDO and SDO-information errors share one format; the abort code prints as unsigned hex
      // followed by its text.
      std::snprintf(text, sizeof(text), "%s SDO slave:%d index:%4.4x.%2.2x error:%8.8x %s\n",
                    prefix, record.slave, record.index, record.subIndex,
                    static_cast<uint32_t>(record.abortCode),
                    sdoAbortText(static_cast<uint32_t>(record.abortCode)));
      break;
    case ErrorType::Emergency:
      std::snprintf(text, sizeof(text), "%s EMERGENCY slave:%d error:%4.4x\n", prefix, record.slave,
                    record.errorCode);
      break;
    case ErrorType::PacketError:
      std::snprintf(text, sizeof(text), "%s PACKET slave:%d index:%4.4x.%2.2x error:%d\n", prefix,
                    record.slave, record.index, record.subIndex, record.errorCode);
      break;
    case ErrorType::SoeError:
      std::snprintf(text, sizeof(text), "%s SoE slave:%d IDN:%4.4x error:%4.4x %s\n", prefix,
                    record.slave, record.index, record.errorCode, soeErrorText(record.errorCode));
      break;
    case ErrorType::MailboxError:
      std::snprintf(text, sizeof(text), "%s MBX slave:%d error:%4.4x %s\n", prefix, record.slave,
                    record.errorCode, mailboxErrorText(record.errorCode));
      break;
    case ErrorType::DriveSetupError:
      driveSetupText(text, sizeof(text), prefix, record);
      break;
    // Unknown types print only the abort code.
    default:
      std::snprintf(text, sizeof(text), "%s error:%8.8x\n", prefix,
                    static_cast<uint32_t>(record.abortCode));
      break;
  }
  // snprintf cuts any line longer than the 512-byte buffer and keeps it terminated.
  return text;
}

}  // namespace orvx
