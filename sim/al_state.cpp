#include "sim/al_state.h"

#include "master/ethercat_protocol.h"
#include "sim/esc.h"

namespace orvx::sim {
namespace {

constexpr uint16_t kInvalidStateChange = 0x0011;

bool validState(uint16_t state) {
  switch (state) {
    case ecat::al::kInit:
    case ecat::al::kPreOp:
    case ecat::al::kBoot:
    case ecat::al::kSafeOp:
    case ecat::al::kOp:
      return true;
    default:
      return false;
  }
}

class ImmediateAlHandler final : public AlHandler {
 public:
  void onControl(Esc& esc, uint16_t control) override {
    const uint16_t requested = control & ecat::al::kStateMask;
    if (validState(requested)) {
      esc.write16(ecat::reg::kAlStatus, requested);
      esc.write16(ecat::reg::kAlStatusCode, 0);
      return;
    }
    const uint16_t current = esc.read16(ecat::reg::kAlStatus) & ecat::al::kStateMask;
    esc.write16(ecat::reg::kAlStatus, current | ecat::al::kError);
    esc.write16(ecat::reg::kAlStatusCode, kInvalidStateChange);
  }
};

}  // namespace

std::unique_ptr<AlHandler> makeImmediateAlHandler() {
  return std::make_unique<ImmediateAlHandler>();
}

}  // namespace orvx::sim
