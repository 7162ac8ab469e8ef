/*
 * Simulates counter and absolute-encoder modules behind their object dictionary. At each published
 * model step `advance` moves every channel's counter to the model time. In OP it takes the output
 * bytes, acting only on edges against the copy last taken in each channel's `seen`. It then writes
 * the inputs back into the dictionary. `latchEdge` is called from outside at edge times,
 * `stateChanged` stops compares on leaving OP, and `poweredOn` rebuilds each channel's data while
 * keeping its counter.
 */
#include "sim/modules/counter_device.h"

#include <algorithm>
#include <utility>

#include "master/ethercat_protocol.h"
#include "sim/dictionary_catalog.h"
#include "sim/esc.h"
#include "sim/modules/counter_layout.h"

namespace orvx::sim {
namespace {

using namespace counter;

// QM-7119 control and status.
constexpr uint8_t kLatchEnable = 0x01;
constexpr uint8_t kCounterReset = 0x04;
constexpr uint8_t kResetAcknowledge = 0x01;
constexpr uint8_t kTriggerMask = 0x3F;
// QM-7204 control, status and compare status.
constexpr uint8_t kLatchReset = 0x02;
constexpr uint8_t kCountLoad = 0x08;
constexpr uint8_t kLoadAcknowledge = 0x01;
constexpr uint8_t kLatchResetAcknowledge = 0x02;
constexpr uint8_t kRun = 0x01;
constexpr uint8_t kDescending = 0x02;
constexpr uint8_t kEquidistantRunning = 0x01;
constexpr uint8_t kArrayRunning = 0x02;
constexpr uint8_t kNextValid = 0x08;
// Which of the channel's output bytes `seen` keeps where.
enum Seen : size_t { kControl, kExternalLatch, kEquidistant, kArray };

// Upper bound for the settings' bit counts, so a shift by `first` and the mask built from `second`
// stay well inside 64 bits.
constexpr unsigned kMaxEncoderBits = 32;

// Channel object index, e.g. c = 1, part = 2 gives 0x6000 + 0x10 + 2 = 0x6012.
uint16_t input(size_t c, size_t part = 0) {
  return channelObject(kInputObject, c, part);
}

uint16_t output(size_t c, size_t part = 0) {
  return channelObject(kOutputObject, c, part);
}

uint8_t u8(const ObjectDictionary& d, uint16_t index, uint8_t sub) {
  return static_cast<uint8_t>(d.number(index, sub));
}

int32_t i32(const ObjectDictionary& d, uint16_t index, uint8_t sub) {
  // Keeps the low 32 bits and reads them as signed, so a stored 0xFFFFFFFF gives -1.
  return static_cast<int32_t>(static_cast<uint32_t>(d.number(index, sub)));
}

void put(ObjectDictionary& d, uint16_t index, uint8_t sub, uint64_t value, size_t bytes) {
  d.setValue(index, sub, littleEndian(value, bytes));
}

// Truncates to 32 bits, so a negative count is written in two's complement over 4 bytes.
void put32(ObjectDictionary& d, uint16_t index, uint8_t sub, int64_t value) {
  put(d, index, sub, static_cast<uint32_t>(value), 4);
}

// Bits that went from 0 to 1 / from 1 to 0 between two values of an output byte.
uint8_t rose(uint8_t before, uint8_t now) {
  // Example: before 0b0101, now 0b0110 gives rose 0b0010 and fell 0b0001.
  return static_cast<uint8_t>(~before & now);
}

uint8_t fell(uint8_t before, uint8_t now) {
  return static_cast<uint8_t>(before & ~now);
}

// The low `bits` bits of `value` (all 64 bits above 63).
uint64_t lowBits(uint64_t value, unsigned bits) {
  // Example: 0x12345 with 13 bits gives 0x0345; with 0 bits it gives 0.
  return bits >= 64 ? value : value & ((uint64_t{1} << bits) - 1);
}

std::vector<CompareUnit::ArrayEntry> arrayOf(const ObjectDictionary& d, size_t c) {
  // The end index is inclusive: end = 3 yields entries 0..3. Any end at or above kArrayEntries
  // yields all 0x200 entries.
  const size_t end = d.number(channelObject(kSettingsObject, c, 1), kSubArrayEndIndex);
  std::vector<CompareUnit::ArrayEntry> entries;
  for (size_t k = 0; k <= end && k < kArrayEntries; ++k) {
    const uint16_t object = arrayEntryObject(c, k);
    entries.push_back({i32(d, object, 1), u8(d, object, 2)});
  }
  return entries;
}

}  // namespace

CounterModule::CounterModule(CounterKind kind, size_t channels)
    : kind_(kind), channels_(channels) {}

bool CounterModule::latchEdge(size_t c, LatchInput input, uint64_t nowNs) {
  Channel& ch = channels_[c];
  // The counter is advanced first, so the stored value is the count at the edge time.
  ch.counter.advance(nowNs);
  const int32_t count = ch.counter.count();
  // No latch input here, but the counter has still been advanced to `nowNs`.
  if (kind_ == CounterKind::kAbsoluteEncoder) return false;
  if (kind_ == CounterKind::kLatchCounter) {
    if (input != LatchInput::kLatch) return false;
    if (ch.seen[kControl] & kLatchEnable) {
      ch.latched = count;
      // Six-bit trigger counter, e.g. 63 + 1 wraps to 0.
      ch.triggers = static_cast<uint8_t>((ch.triggers + 1) & kTriggerMask);
    }
    return true;
  }
  if (input == LatchInput::kLatch) {
    ch.latched = count;
  } else if (ch.externalArmed && ch.externalTaken < ch.external.size()) {
    ch.external[ch.externalTaken++] = count;
  }
  return true;
}

bool CounterModule::setEncoderState(size_t c, uint8_t state) {
  if (kind_ != CounterKind::kAbsoluteEncoder) return false;
  channels_[c].state = state;
  return true;
}

void CounterModule::advance(Esc& esc, ObjectDictionary& d, uint64_t nowNs, Occasion occasion) {
  // `downloads_` is reset as it is read, so each batch of downloads reaches the clock once.
  const ModelStep step = clock_.step(nowNs, occasion, std::exchange(downloads_, false));
  if (!step.publish) return;
  for (Channel& ch : channels_) ch.counter.advance(nowNs);
  // Outside OP the outputs are ignored, but the inputs are still published.
  if (step.takeOutputs && esc.alState() == ecat::al::kOp) takeOutputs(d);
  publish(d);
}

void CounterModule::takeOutputs(const ObjectDictionary& d) {
  // While not acknowledging, `seen` is left untouched. On resuming, any change made meanwhile is
  // then seen as an edge.
  for (size_t c = 0; c < channels_.size() && acknowledging_; ++c) {
    if (kind_ == CounterKind::kLatchCounter) takeLatchCounter(d, c);
    if (kind_ == CounterKind::kCompareEncoder) takeCompareEncoder(d, c);
  }
}

void CounterModule::takeLatchCounter(const ObjectDictionary& d, size_t c) {
  Channel& ch = channels_[c];
  const uint8_t control = u8(d, output(c), 1);
  // Edges are judged against the byte as last taken, not as last written by the master.
  const uint8_t before = std::exchange(ch.seen[kControl], control);
  if (rose(before, control) & kCounterReset) {
    ch.counter.load(0);
    ch.status |= kResetAcknowledge;
  }
  if (fell(before, control) & kCounterReset) ch.status &= ~kResetAcknowledge;
  // Clearing latch enable empties both the trigger count and the latched count.
  if (fell(before, control) & kLatchEnable) {
    ch.triggers = 0;
    ch.latched = 0;
  }
}

void CounterModule::takeCompareEncoder(const ObjectDictionary& d, size_t c) {
  Channel& ch = channels_[c];
  const uint8_t control = u8(d, output(c), 1);
  const uint8_t before = std::exchange(ch.seen[kControl], control);
  if (rose(before, control) & kCountLoad) {
    // The preset sits at sub 0x11 of the channel's first output object.
    ch.counter.load(i32(d, output(c), 0x11));
    ch.status |= kLoadAcknowledge;
  }
  if (fell(before, control) & kCountLoad) ch.status &= ~kLoadAcknowledge;
  if (rose(before, control) & kLatchReset) {
    ch.latched = 0;
    ch.status |= kLatchResetAcknowledge;
  }
  if (fell(before, control) & kLatchReset) ch.status &= ~kLatchResetAcknowledge;
  const uint8_t external = u8(d, output(c, 1), 1);
  const uint8_t externalBefore = std::exchange(ch.seen[kExternalLatch], external);
  // Arming restarts the fill at the first external count.
  if (rose(externalBefore, external) & kRun) {
    ch.externalArmed = true;
    ch.externalTaken = 0;
  }
  if (fell(externalBefore, external) & kRun) {
    ch.externalArmed = false;
    // Disarming zeroes both stored counts; `externalTaken` is reset on the next arm.
    ch.external = {};
  }
  takeCompare(d, c);
}

void CounterModule::takeCompare(const ObjectDictionary& d, size_t c) {
  Channel& ch = channels_[c];
  CompareUnit& compare = ch.counter.compare();
  const uint8_t equidistant = u8(d, output(c, 2), 1);
  const uint8_t array = u8(d, output(c, 3), 1);
  const uint8_t equidistantBefore = std::exchange(ch.seen[kEquidistant], equidistant);
  const uint8_t arrayBefore = std::exchange(ch.seen[kArray], array);
  using Mode = CompareUnit::Mode;
  // Stops are handled before starts. A run bit falling and the other rising in one take thus
  // leaves the unit idle in time for the new compare.
  if ((fell(equidistantBefore, equidistant) & kRun) && compare.mode() == Mode::kEquidistant) {
    compare.stop();
  }
  if ((fell(arrayBefore, array) & kRun) && compare.mode() == Mode::kArray) compare.stop();
  // A start only happens while idle. A rising bit that meets a running compare is recorded in
  // `seen` and needs to fall and rise again.
  if ((rose(equidistantBefore, equidistant) & kRun) && compare.mode() == Mode::kIdle) {
    // Start at sub 0x11, interval at sub 0x12; control bit 1 selects downward.
    compare.startEquidistant(i32(d, output(c, 2), 0x11), i32(d, output(c, 2), 0x12),
                             (equidistant & kDescending) != 0);
  }
  if ((rose(arrayBefore, array) & kRun) && compare.mode() == Mode::kIdle) {
    // The array is copied from the dictionary now. Later changes to its entries do not reach the
    // running compare.
    compare.startArray(arrayOf(d, c));
  }
}

void CounterModule::publish(ObjectDictionary& d) const {
  for (size_t c = 0; c < channels_.size(); ++c) {
    switch (kind_) {
      case CounterKind::kLatchCounter:
        publishLatchCounter(d, c);
        break;
      case CounterKind::kCompareEncoder:
        publishCompareEncoder(d, c);
        break;
      case CounterKind::kAbsoluteEncoder:
        publishAbsolute(d, c);
        break;
    }
  }
}

void CounterModule::publishLatchCounter(ObjectDictionary& d, size_t c) const {
  const Channel& ch = channels_[c];
  put(d, input(c), 1, ch.status, 1);
  put(d, input(c), 2, ch.triggers, 1);
  put32(d, input(c), 0x11, ch.counter.count());
  put32(d, input(c), 0x12, ch.latched);
}

void CounterModule::publishCompareEncoder(ObjectDictionary& d, size_t c) const {
  const Channel& ch = channels_[c];
  put(d, input(c), 1, ch.status, 1);
  put(d, input(c), 2, compareStatus(c), 1);
  put32(d, input(c), 0x11, ch.counter.count());
  put32(d, input(c, 1), 0x11, ch.external[0]);
  put32(d, input(c, 1), 0x12, ch.external[1]);
  // Zero when no next position exists; compare status bit 3 tells the two cases apart.
  put32(d, input(c, 2), 0x11, ch.counter.compare().next().value_or(0));
  put32(d, input(c, 3), 0x11, ch.latched);
}

void CounterModule::publishAbsolute(ObjectDictionary& d, size_t c) const {
  const Channel& ch = channels_[c];
  const uint16_t settings = channelObject(kSettingsObject, c);
  // A bit count above 32 is clamped to 32.
  const unsigned first = std::min<unsigned>(u8(d, settings, kSubFirstBits), kMaxEncoderBits);
  const unsigned second = std::min<unsigned>(u8(d, settings, kSubSecondBits), kMaxEncoderBits);
  // Two's complement: a position below zero reads as the encoder's wrap from its top.
  const auto position = static_cast<uint64_t>(ch.counter.signalPosition());
  put(d, input(c), 1, ch.state, 1);
  // Example with 13 and 12 bits: position 20000 gives 3616 within the turn and 2 turns. Position
  // -1 gives 8191 and 4095.
  put32(d, input(c), 0x11, static_cast<int64_t>(lowBits(position, first)));
  put32(d, input(c), 0x12, static_cast<int64_t>(lowBits(position >> first, second)));
}

uint8_t CounterModule::compareStatus(size_t c) const {
  const CompareUnit& compare = channels_[c].counter.compare();
  uint8_t status = 0;
  if (compare.mode() == CompareUnit::Mode::kEquidistant) status |= kEquidistantRunning;
  if (compare.mode() == CompareUnit::Mode::kArray) status |= kArrayRunning;
  if (compare.next()) status |= kNextValid;
  return status;
}

void CounterModule::stateChanged(Esc& esc, ObjectDictionary& d, AlTransition transition) {
  // Only leaving OP needs work here; the inputs are republished on every transition.
  if (transition.from == ecat::al::kOp && transition.to != ecat::al::kOp) leftOp(esc.now());
  publish(d);
}

void CounterModule::leftOp(uint64_t nowNs) {
  for (Channel& ch : channels_) {
    ch.counter.advance(nowNs);
    ch.counter.compare().stop();
    // Zeroing the compare bytes makes a run bit still set on re-entering OP look like a rising
    // edge, which starts the compare afresh. The control and external-latch bytes are kept.
    ch.seen[kEquidistant] = 0;
    ch.seen[kArray] = 0;
  }
}

void CounterModule::poweredOn() {
  // Power-on ends any pause in acknowledging.
  acknowledging_ = true;
  for (Channel& ch : channels_) {
    // The fresh channel has `seen` all zero, so output bits already set count as rising edges at
    // the next take.
    Channel fresh;
    fresh.counter = std::move(ch.counter);
    // The counter object is kept but restarted; only the encoder state is carried over besides it.
    fresh.counter.restart();
    fresh.state = ch.state;
    ch = std::move(fresh);
  }
}

std::string CounterModule::describe(size_t c) const {
  const Channel& ch = channels_[c];
  std::string text = "signal=" + ch.counter.signal().describe();
  if (kind_ == CounterKind::kAbsoluteEncoder) {
    return text + " position=" + std::to_string(ch.counter.signalPosition()) +
           " state=" + std::to_string(ch.state);
  }
  // Absolute encoders have returned above; latch and compare kinds add the count and latched
  // value.
  text += " count=" + std::to_string(ch.counter.count()) + " latched=" + std::to_string(ch.latched);
  if (kind_ == CounterKind::kLatchCounter) return text + " triggers=" + std::to_string(ch.triggers);
  const CompareUnit& compare = ch.counter.compare();
  const std::optional<int64_t> next = compare.next();
  return text + " external=" + std::to_string(ch.external[0]) + "," +
         std::to_string(ch.external[1]) + " compare-status=" + std::to_string(compareStatus(c)) +
         " next=" + (next ? std::to_string(*next) : std::string("none")) +
         " fired=" + std::to_string(compare.fired()) +
         " trigger=" + std::to_string(compare.lastTrigger());
}

}  // namespace orvx::sim
