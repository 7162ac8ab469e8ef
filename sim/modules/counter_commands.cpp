/*
 * Implements the enc-* control-channel commands. Each calls target to check the argument count,
 * find the slave, require a counter module, parse the channel and bring the slave's ESC up to the
 * segment time. The command then parses its own value and changes the channel or module. done
 * advances the module so the change reaches the input data before the reply describes the channel.
 * Every error line is returned before the channel is changed.
 */
#include "sim/modules/counter_commands.h"

#include <cmath>
#include <memory>

#include "sim/modules/counter_device.h"
#include "sim/modules/module_device.h"
#include "sim/segment.h"
#include "sim/segment_commands.h"
#include "sim/text.h"

namespace orvx::sim {
namespace {

using Words = std::vector<std::string_view>;

// Bounds for enc-rate (counts per second) and for a single enc-move (2^40 counts either way).
constexpr int64_t kMaxRate = 1'000'000'000;
constexpr int64_t kMaxStep = int64_t{1} << 40;

// The counter module named by args[0] and, when `withChannel`, its channel args[1]; brought up
// to the segment's time so that what the command changes happens now. `error` set on failure.
struct Target {
  Esc* esc = nullptr;
  ModuleDevice* device = nullptr;
  CounterModule* counter = nullptr;
  // Stays 0 when the command takes no channel, as enc-ack does.
  size_t channel = 0;
  uint64_t now = 0;
  std::string name;
  std::string error;
};

Target target(Segment& segment, const Words& args, size_t count, bool withChannel,
              std::string_view usage) {
  Target t;
  size_t index = 0;
  // Counting the arguments first keeps args[0] and args[1] in range below.
  if (args.size() != count) {
    t.error = "error usage: " + std::string(usage);
    return t;
  }
  if (!slaveIndex(segment, args[0], index, t.error)) return t;
  t.esc = &segment.esc(index);
  t.device = moduleOf(*t.esc);
  // Null when the slave has no module device or its behaviour is not a counter module; both cases
  // give the same error.
  t.counter = t.device ? dynamic_cast<CounterModule*>(t.device->behaviour()) : nullptr;
  t.name = "slave " + std::to_string(index + 1) + " (" + segment.model(index).model + ")";
  if (!t.counter) {
    t.error = "error " + t.name + " is not a counter module";
    return t;
  }
  uint64_t channel = 0;
  const size_t channels = t.counter->channelCount();
  // The channel must be 0 to channelCount - 1.
  if (withChannel && !parseNumber(args[1], channels - 1, channel)) {
    t.error = "error bad channel '" + std::string(args[1]) + "' (channels 0.." +
              std::to_string(channels - 1) + ")";
    return t;
  }
  t.channel = static_cast<size_t>(channel);
  // The ESC is set to the segment time only once every target check has passed.
  t.now = segment.now();
  t.esc->setNow(t.now);
  return t;
}

std::string channelText(const Target& t) {
  return t.name + " channel " + std::to_string(t.channel);
}

// What the command changed goes into the input buffer; the reply shows the channel's state.
std::string done(Target& t) {
  // Advancing at t.now puts the change into the input buffer before describe reads the state.
  t.device->advance(*t.esc, t.now);
  return "ok " + channelText(t) + " " + t.counter->describe(t.channel);
}

}  // namespace

std::string encoderRateCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 3, true, "enc-rate SLAVE CHANNEL RATE");
  int64_t rate = 0;
  if (!t.error.empty()) return t.error;
  if (!parseSigned(args[2], -kMaxRate, kMaxRate, rate)) {
    return "error bad rate '" + std::string(args[2]) + "' (counts per second, -" +
           std::to_string(kMaxRate) + ".." + std::to_string(kMaxRate) + ")";
  }
  // rateSignal replaces a follow signal with a rate signal at the same count, so enc-rate also
  // stops following.
  t.counter->channel(t.channel).rateSignal(t.now).setRate(rate, t.now);
  return done(t);
}

std::string encoderMoveCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 3, true, "enc-move SLAVE CHANNEL COUNTS");
  int64_t counts = 0;
  if (!t.error.empty()) return t.error;
  if (!parseSigned(args[2], -kMaxStep, kMaxStep, counts)) {
    return "error bad count '" + std::string(args[2]) + "' (up to 2^40 either way)";
  }
  t.counter->channel(t.channel).rateSignal(t.now).step(counts);
  return done(t);
}

std::string encoderFollowCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 4, true, "enc-follow SLAVE CHANNEL SOURCE AXIS");
  if (!t.error.empty()) return t.error;
  size_t source = 0;
  uint64_t axis = 0;
  std::string error;
  // The source slave goes through the same lookup, and its error text is returned as is.
  if (!slaveIndex(segment, args[2], source, error)) return error;
  const std::string what =
      "axis " + std::string(args[3]) + " of slave " + std::to_string(source + 1);
  // The axis must be 0 to 0xFF and report a travel right now; otherwise the follow is refused.
  if (!parseNumber(args[3], 0xFF, axis) || !axisTravel(segment.esc(source), axis, t.now)) {
    return "error slave " + std::to_string(source + 1) + " (" + segment.model(source).model +
           ") has no axis '" + std::string(args[3]) + "'";
  }
  // The segment outlives its slaves' counters; a source replaced by a slave without that axis
  // leaves the encoder where it was.
  Segment* onSegment = &segment;
  // Captures the segment pointer, slave index and axis by value and reads the travel each time it
  // is called. llround turns 12.5 into 13.
  auto reader = [onSegment, source, axis](uint64_t nowNs) -> std::optional<int64_t> {
    const std::optional<double> travel = axisTravel(onSegment->esc(source), axis, nowNs);
    return travel ? std::optional<int64_t>(std::llround(*travel)) : std::nullopt;
  };
  t.counter->channel(t.channel).setSignal(std::make_unique<FollowSignal>(reader, what), t.now);
  return done(t);
}

std::string encoderEdgeCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 3, true, "enc-edge SLAVE CHANNEL latch|ext");
  if (!t.error.empty()) return t.error;
  if (args[2] != "latch" && args[2] != "ext")
    return "error usage: enc-edge SLAVE CHANNEL latch|ext";
  // Any value other than "ext" picks the channel's own latch input.
  const LatchInput input = args[2] == "ext" ? LatchInput::kExternal : LatchInput::kLatch;
  if (!t.counter->latchEdge(t.channel, input, t.now)) {
    return "error " + t.name + " has no " + (args[2] == "ext" ? "external " : "") + "latch input";
  }
  return done(t);
}

std::string encoderStateCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 3, true, "enc-state SLAVE CHANNEL BYTE");
  uint64_t state = 0;
  if (!t.error.empty()) return t.error;
  if (!parseNumber(args[2], 0xFF, state)) {
    return "error bad state '" + std::string(args[2]) + "' (0..0xFF)";
  }
  // False when the channel is not an absolute encoder.
  if (!t.counter->setEncoderState(t.channel, static_cast<uint8_t>(state))) {
    return "error " + t.name + " is not an absolute encoder";
  }
  return done(t);
}

std::string encoderAckCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 2, false, "enc-ack SLAVE on|off");
  if (!t.error.empty()) return t.error;
  if (args[1] != "on" && args[1] != "off") return "error usage: enc-ack SLAVE on|off";
  // Applies to the whole module, so there is no done(): the reply carries no channel state.
  t.counter->setAcknowledging(args[1] == "on");
  return "ok " + t.name +
         (args[1] == "on" ? " acknowledges handshakes" : " stops acknowledging handshakes");
}

std::string encoderStatusCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 2, true, "enc-status SLAVE CHANNEL");
  if (!t.error.empty()) return t.error;
  // Changes nothing; it only brings the module up to now and describes the channel.
  return done(t);
}

}  // namespace orvx::sim
