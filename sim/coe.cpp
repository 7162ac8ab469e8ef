/*
 * Frames CoE mailbox messages and dispatches incoming CoE data. SDO requests go to the server's
 * own SDO code and SDO information to serveSdoInfo; any other service gets a mailbox error.
 * Emergencies wait in two queues: one is flushed by unsolicited, the other goes out right ahead of
 * the next answer from serve. After each request, afterRequest turns a changed PDO assignment into
 * process-data lengths for an AlStateMachine.
 */
#include "sim/coe.h"

#include <utility>

#include "master/ethercat_protocol.h"
#include "sim/al_state.h"
#include "sim/bytes.h"
#include "sim/esc.h"

namespace orvx::sim {
namespace {

constexpr size_t kCoeHeaderSize = 2;
constexpr uint8_t kSmTypeOutputs = 3;
constexpr uint8_t kSmTypeInputs = 4;
constexpr int kMaxSyncManagers = 16;

MailboxMessage emergencyMessage(const Emergency& e) {
  std::vector<uint8_t> body(8);
  put16(&body[0], e.errorCode);
  body[2] = e.errorRegister;
  // The body is 8 bytes: error code, error register, then the five data bytes at offsets 3 to 7.
  std::copy(e.data.begin(), e.data.end(), body.begin() + 3);
  return coeMessage(coe_service::kEmergency, body);
}

}  // namespace

MailboxMessage coeMessage(uint8_t service, const std::vector<uint8_t>& body) {
  MailboxMessage message{ecat::mbx::kTypeCoe, std::vector<uint8_t>(kCoeHeaderSize + body.size())};
  // The number bits stay 0; for example SDO information (8) gives the header value 0x8000.
  put16(&message.data[0], static_cast<uint16_t>(service << 12));
  std::copy(body.begin(), body.end(), message.data.begin() + kCoeHeaderSize);
  return message;
}

CoeServer::CoeServer(std::unique_ptr<ObjectDictionary> dictionary)
    : dictionary_(std::move(dictionary)) {
  if (!dictionary_) dictionary_ = std::make_unique<ObjectDictionary>();
}

uint8_t CoeServer::type() const {
  return ecat::mbx::kTypeCoe;
}

void CoeServer::emergency(const Emergency& emergency, bool beforeResponse) {
  (beforeResponse ? beforeResponse_ : now_).push_back(emergency);
}

void CoeServer::serve(const MailboxContext& context, const uint8_t* data, size_t length,
                      std::vector<MailboxMessage>& replies) {
  std::vector<MailboxMessage> answers;
  if (length < kCoeHeaderSize) {
    answers.push_back(mailboxError(mbx_error::kSizeTooShort));
  } else {
    // Header bits 12-15 are the upper nibble of the header's second, high byte.
    const uint8_t service = data[1] >> 4;
    const uint8_t* body = data + kCoeHeaderSize;
    const size_t bodyLength = length - kCoeHeaderSize;
    if (service == coe_service::kSdoRequest) {
      serveSdo(context, body, bodyLength, answers);
    } else if (service == coe_service::kSdoInfo) {
      serveSdoInfo(*dictionary_, context, body, bodyLength, answers);
    } else {
      answers.push_back(mailboxError(mbx_error::kServiceNotSupported));
    }
  }
  if (answers.empty()) return;  // an abort from the master needs no answer
  // Before-response emergencies go out only with an answer, so they stay queued across requests
  // that produce none.
  for (const Emergency& e : beforeResponse_) replies.push_back(emergencyMessage(e));
  beforeResponse_.clear();
  for (MailboxMessage& m : answers) replies.push_back(std::move(m));
}

void CoeServer::unsolicited(std::vector<MailboxMessage>& out) {
  for (const Emergency& e : now_) out.push_back(emergencyMessage(e));
  now_.clear();
}

void CoeServer::afterRequest(Esc& esc) {
  if (dictionary_->pdoChanges() == pdoChangesSeen_) return;
  pdoChangesSeen_ = dictionary_->pdoChanges();
  // Only the full state machine checks process data; with any other handler the change is still
  // marked as seen.
  auto* al = dynamic_cast<AlStateMachine*>(&esc.al());
  if (!al) return;
  for (int sm = 0; sm < kMaxSyncManagers; ++sm) {
    const std::optional<uint8_t> type = dictionary_->smType(sm);
    if (type != kSmTypeOutputs && type != kSmTypeInputs) continue;
    const std::optional<uint32_t> bits = dictionary_->smMappedBits(sm);
    // Bits round up to whole bytes, so 12 bits give 2. An SM without a mapped-bit count keeps its
    // previous expectation.
    if (bits) al->setProcessDataLength(sm, static_cast<int32_t>((*bits + 7) / 8));
  }
}

void CoeServer::reset() {
  transfer_ = Transfer{};
  now_.clear();
  beforeResponse_.clear();
}

}  // namespace orvx::sim
