// The master's error list: the last 64 errors the slaves reported or the master detected, with
// the master-wide error flag that tells whether any is waiting.
//
// Threads: pushes come from whichever thread runs a mailbox service, pops from the API caller
// and the supervision thread; a lock inside the ring makes every operation atomic, so any number
// of threads may push and pop. The error flag may be read without the lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace orvx {

enum class ErrorType : int32_t {
  SdoError = 0,
  Emergency = 1,
  PacketError = 3,
  SdoInfoError = 4,
  SoeError = 8,
  MailboxError = 9,
  // 5, 7 and 10 are kept free for file-transfer errors, which the transfer returns as results.
  DriveSetupError = 11,  // the device library's drive list and drive setup
};

// Codes of PacketError records.
inline constexpr uint16_t kPacketWrongReply = 1;      // a reply of the wrong kind
inline constexpr uint16_t kPacketBufferTooSmall = 3;  // the uploaded object does not fit
inline constexpr uint16_t kPacketNoSoeReply = 4;      // no reply to an SoE request
inline constexpr uint16_t kPacketTooManySyncManagers = 10;

// Codes of DriveSetupError records.
inline constexpr uint16_t kDriveLineRefused = 1;  // a drive list line's axis count is unusable
inline constexpr uint16_t kDriveAxesLimited = 2;  // a drive list line's axis count is above 4
inline constexpr uint16_t kDriveAssignmentRefused = 3;  // the drive refused the assignment

struct ErrorRecord {
  uint32_t seconds = 0;  // wall clock since 1970; 0 for SDO-information errors
  uint32_t microseconds = 0;
  bool signal = false;  // set while the record waits in the ring
  uint16_t slave = 0;
  uint16_t index = 0;  // CoE index, or the IDN of an SoE error
  uint8_t subIndex = 0;
  ErrorType type = ErrorType::SdoError;
  int32_t abortCode = 0;   // SDO and SDO-information errors; printed for unknown types
  uint16_t errorCode = 0;  // emergency, packet, SoE and mailbox errors
  uint8_t errorRegister = 0;
  uint8_t dataByte = 0;
  uint16_t word1 = 0;
  uint16_t word2 = 0;
};

class ErrorRing {
 public:
  static constexpr int16_t kSlots = 65;  // one slot stays free to tell full from empty

  // Queues a copy of `record` with its signal set; when 64 records wait, the oldest is dropped.
  // Raises the error flag.
  void pushError(const ErrorRecord& record);

  // Each fills a record, stamps it with the wall clock and queues it.
  void pushSdoError(uint16_t slave, uint16_t index, uint8_t subIndex, int32_t abortCode);
  void pushSdoInfoError(uint16_t slave, uint16_t index, uint8_t subIndex, int32_t code);  // no time
  void pushPacketError(uint16_t slave, uint16_t index, uint8_t subIndex, uint16_t code);
  void pushEmergency(uint16_t slave, uint16_t errorCode, uint8_t errorRegister, uint8_t dataByte,
                     uint16_t word1, uint16_t word2);
  void pushMailboxError(uint16_t slave, uint16_t detail);
  void pushSoeError(uint16_t slave, uint16_t idn, uint16_t code);
  // `line` of the drive list (slave 0), or the drive at `slave`; the axis count it concerns.
  void pushDriveSetupError(uint16_t slave, uint16_t line, uint32_t axisCount, uint16_t code);

  // Takes the oldest record into `record` and returns true. On an empty ring returns false,
  // clears the error flag and copies the slot the next record would come from, with its signal
  // clear, so `record.signal` always tells whether a record was taken.
  bool popError(ErrorRecord& record);

  // Pops one record and returns its text (errorToText), or "" when the ring is empty.
  const char* popErrorText();

  // True from the first push until a pop finds the ring empty.
  bool errorFlag() const { return errorFlag_.load(std::memory_order_acquire); }

 private:
  std::mutex lock_;
  int16_t head_ = 0;
  int16_t tail_ = 0;
  std::array<ErrorRecord, kSlots> slots_{};
  std::atomic<bool> errorFlag_{false};
};

// The record as one printed line, ending in "\n". The text lives in a buffer of the calling
// thread, valid until that thread's next call.
const char* errorToText(const ErrorRecord& record);

}  // namespace orvx
