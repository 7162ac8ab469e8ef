// The CoE server of a slave: SDO upload and download (expedited, normal, segmented, complete
// access) and SDO information over one object dictionary, emergencies, and the CoE faults the
// segment shows on request. CoE data after the mailbox header (EtherCAT standard): a 16-bit CoE
// header (number in bits 0-8, service in bits 12-15), then the service's data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/mailbox.h"
#include "sim/object_dictionary.h"

namespace orvx::sim {

// CoE services.
namespace coe_service {
inline constexpr uint8_t kEmergency = 1;
inline constexpr uint8_t kSdoRequest = 2;
inline constexpr uint8_t kSdoResponse = 3;
inline constexpr uint8_t kSdoInfo = 8;
}  // namespace coe_service

struct Emergency {
  uint16_t errorCode = 0;
  uint8_t errorRegister = 0;
  std::array<uint8_t, 5> data{};
};

// Faults of the CoE server; each acts once.
struct CoeFaults {
  uint32_t abortNext = 0;       // the next SDO request is aborted with this code (0: off)
  bool wrongIndexNext = false;  // the next SDO response names another index (index + 1)
};

// A CoE mailbox: the 16-bit CoE header with `service`, then `body`.
MailboxMessage coeMessage(uint8_t service, const std::vector<uint8_t>& body);

class CoeServer final : public MailboxServer {
 public:
  explicit CoeServer(std::unique_ptr<ObjectDictionary> dictionary);

  ObjectDictionary& dictionary() { return *dictionary_; }
  const ObjectDictionary& dictionary() const { return *dictionary_; }
  CoeFaults& faults() { return faults_; }

  // Sends an emergency: at the next mailbox step, or, with `beforeResponse`, right ahead of the
  // next CoE response so that the master reads it first.
  void emergency(const Emergency& emergency, bool beforeResponse);

  uint8_t type() const override;
  void serve(const MailboxContext& context, const uint8_t* data, size_t length,
             std::vector<MailboxMessage>& replies) override;
  void unsolicited(std::vector<MailboxMessage>& out) override;
  // A changed PDO assignment or mapping becomes what the AL state machine expects of the
  // process-data sync managers on the way to SAFE-OP.
  void afterRequest(Esc& esc) override;
  void reset() override;

 private:
  // A segmented transfer in progress.
  struct Transfer {
    enum Kind : uint8_t { kNone, kUpload, kDownload };
    Kind kind = kNone;
    uint16_t index = 0;
    uint8_t subIndex = 0;
    bool complete = false;
    uint8_t toggle = 0;  // the toggle bit (0x10) the next segment request must carry
    size_t total = 0;    // download: the announced size
    size_t offset = 0;   // upload: bytes sent so far
    std::vector<uint8_t> data;
  };

  void serveSdo(const MailboxContext& context, const uint8_t* sdo, size_t length,
                std::vector<MailboxMessage>& replies);
  MailboxMessage uploadInitiate(const MailboxContext& context, const uint8_t* sdo);
  MailboxMessage uploadSegment(const MailboxContext& context, uint8_t command);
  MailboxMessage downloadInitiate(const MailboxContext& context, const uint8_t* sdo, size_t length);
  MailboxMessage downloadExpedited(const MailboxContext& context, const uint8_t* sdo);
  MailboxMessage downloadSegment(const MailboxContext& context, const uint8_t* sdo, size_t length);
  MailboxMessage finishDownload(const MailboxContext& context, uint8_t responseCommand);
  MailboxMessage abort(uint16_t index, uint8_t subIndex, uint32_t code);
  MailboxMessage response(uint8_t command, uint16_t index, uint8_t subIndex, const uint8_t* data,
                          size_t size);

  std::unique_ptr<ObjectDictionary> dictionary_;
  CoeFaults faults_;
  Transfer transfer_;
  std::vector<Emergency> now_;
  std::vector<Emergency> beforeResponse_;
  uint32_t pdoChangesSeen_ = 0;
};

// SDO information (CoE service 8): `info` is the service data after the CoE header.
void serveSdoInfo(const ObjectDictionary& dictionary, const MailboxContext& context,
                  const uint8_t* info, size_t length, std::vector<MailboxMessage>& replies);

}  // namespace orvx::sim
