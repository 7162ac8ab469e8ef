// Writes the fuzz targets' seed corpora from the master's own traffic with the virtual segment:
// the frames that arrive for the port target's exchanges (a line, a closed and a broken ring),
// the read mailboxes of each mailbox service (as the scripted slave's script), and SII images of
// the segment's device models.
//
//   record_fuzz_corpus DIR      writes DIR/port, DIR/mailbox and DIR/sii (files seed-*)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "master/byte_order.h"
#include "master/datagram_services.h"
#include "master/master_timing.h"
#include "master/port.h"
#include "master/scan.h"
#include "sim/device_model.h"
#include "sim/sii_image.h"
#include "support/sim_link.h"
#include "tests/fuzz/mailbox_services.h"
#include "tests/fuzz/port_exchanges.h"
#include "tests/fuzz/scripted_slave.h"

namespace {

using namespace orvx;
using Bytes = std::vector<uint8_t>;

constexpr size_t kDataAt = 26;  // first datagram's data in a frame with its Ethernet header

// Writes low byte first, the same order in which the fuzz inputs' lengths are read back with
// readLe16.
void append16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  // Parent directories are created first, so DIR and its subdirectories need not exist.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Passes frames on to the segment's end and hands what arrives to `record` first.
class RecordingLink final : public FrameLink {
 public:
  using Recorder = std::function<void(const uint8_t*, size_t)>;
  // Takes ownership of the inner link; every send and receive passes through it.
  RecordingLink(std::unique_ptr<FrameLink> inner, Recorder record)
      : inner_(std::move(inner)), record_(std::move(record)) {}
  int send(const uint8_t* frame, size_t length) override { return inner_->send(frame, length); }
  int receive(uint8_t* buffer, size_t capacity) override {
    const int length = inner_->receive(buffer, capacity);
    // Only positive lengths are recorded, so empty polls and errors leave no entry; an empty
    // record_ records nothing.
    if (length > 0 && record_) record_(buffer, static_cast<size_t>(length));
    return length;
  }

 private:
  std::unique_ptr<FrameLink> inner_;
  Recorder record_;
};

// The segment's links, wrapped so that `recorder` sees every frame arriving at either end.
void recordThrough(const std::shared_ptr<testing::SimBus>& bus,
                   std::function<void(bool secondary, const uint8_t*, size_t)>& recorder) {
  // Starts from the bus's own provider and replaces only its open function, so the adapter listing
  // still comes from the bus.
  LinkProvider provider = bus->provider();
  // The recorder is captured by reference, so callers can swap or clear it after the ports are
  // open and later frames reach the new function. It must outlive every link made here.
  provider.open = [bus, &recorder](const std::string& name) -> std::unique_ptr<FrameLink> {
    const bool secondary = name == testing::SimBus::kSecondaryName;
    auto inner = bus->open(secondary ? sim::End::kSecondary : sim::End::kPrimary);
    if (!inner) return nullptr;
    return std::make_unique<RecordingLink>(std::move(inner),
                                           [&recorder, secondary](auto f, auto n) {
                                             // An empty recorder drops frames, which keeps the
                                             // address setup traffic out of the seeds.
                                             if (recorder) recorder(secondary, f, n);
                                           });
  };
  setLinkProvider(provider);
}

void recordPort(const std::filesystem::path& dir) {
  const struct {
    const char* name;
    const char* segment;
    const char* topology;
  } cases[] = {{"line", "slave coe\nslave coe\n", ""},
               {"ring", "slave coe\nslave coe\nring on\n", "ring close"},
               {"broken", "slave coe\nslave coe\nring on\n", "ring break 1"}};
  for (const auto& c : cases) {
    auto bus = testing::SimBus::fromText(c.segment);
    // An empty topology command marks the line case; both ring cases give one.
    const bool ring = c.topology[0] != '\0';
    std::function<void(bool, const uint8_t*, size_t)> recorder;
    recordThrough(bus, recorder);
    NetPort port;
    RedundantPort redundant;
    auto context = std::make_unique<MasterContext>();
    context->port = &port;
    if (ring) {
      openRedundant(port, redundant, testing::SimBus::kPrimaryName,
                    testing::SimBus::kSecondaryName);
      // The topology change is applied only after both adapters are open.
      bus->command(c.topology);
    } else {
      openPort(port, testing::SimBus::kPrimaryName, false);
    }
    // Setup traffic, sent while the recorder is still empty. The auto-increment positions 0 and
    // 0xFFFF (1 - slave as uint16) receive addresses 0x1001 and 0x1002, which the exchanges later
    // read.
    for (uint16_t slave = 1; slave <= 2; ++slave) {
      apwrw(port, static_cast<uint16_t>(1 - slave), ecat::reg::kStationAddress,
            static_cast<uint16_t>(0x1000 + slave), timeoutReturn);
    }
    closePort(port);
    // The seed begins with the target's mode byte, bit 0 set for both ring cases.
    Bytes input = {static_cast<uint8_t>(ring ? 1 : 0)};
    recorder = [&input](bool secondary, const uint8_t* frame, size_t length) {
      // Each frame becomes one target record: a side byte, a 16-bit length and the bytes. A
      // 60-byte frame on the primary adds 0x00 0x3C 0x00 followed by the 60 bytes.
      input.push_back(secondary ? 1 : 0);
      append16(input, static_cast<uint16_t>(length));
      input.insert(input.end(), frame, frame + length);
    };
    // Freshly opened, as the target opens it, so that slots and indexes are the same.
    if (ring) {
      openRedundant(port, redundant, testing::SimBus::kPrimaryName,
                    testing::SimBus::kSecondaryName);
    } else {
      openPort(port, testing::SimBus::kPrimaryName, false);
    }
    int slots[fuzz::kPortExchanges];
    fuzz::sendPortExchanges(*context, slots);
    // A single receive round per adapter is recorded. The target repeats the rounds once per
    // queued frame.
    fuzz::receiveForExchanges(*context, slots, false);
    if (ring) fuzz::receiveForExchanges(*context, slots, true);
    fuzz::finishPortExchanges(*context, slots);
    // Cleared before closing, so frames seen while the port closes do not enter the seed.
    recorder = nullptr;
    closePort(port);
    writeFile(dir / (std::string("seed-") + c.name), input);
  }
}

// The read mailboxes of one service run as a script: SM1 found empty, a read that was lost, or
// the mailbox read (cut after its own length).
struct ScriptRecorder {
  // Held by reference, so the address and read offset filled in by configInit are read on every
  // frame.
  const SlaveRecord& slave;
  Bytes script;

  void operator()(bool, const uint8_t* frame, size_t length) {
    // Only configured reads of this slave with room for a working counter count. Byte 16 holds the
    // command, 18 the station address, 20 the offset and 22 the length word.
    if (length < kDataAt + 2 || frame[16] != ecat::kFprd ||
        readLe16(frame + 18) != slave.configuredAddress) {
      return;
    }
    const uint16_t offset = readLe16(frame + 20);
    const size_t dataLength = readLe16(frame + 22) & ecat::kDatagramLengthMask;
    // Frames too short for the declared data plus its 2-byte working counter are skipped.
    if (kDataAt + dataLength + 2 > length) return;
    const uint16_t workingCounter = readLe16(frame + kDataAt + dataLength);
    const uint8_t* data = frame + kDataAt;
    // A status poll that was answered and found the full bit clear becomes an empty entry.
    if (offset == 0x080D && workingCounter > 0 && !(data[0] & ecat::sm::kStatusMailboxFull)) {
      append16(script, fuzz::kScriptEmpty);
    } else if (offset == slave.mailboxReadOffset && workingCounter == 0) {
      append16(script, fuzz::kScriptLost);
    } else if (offset == slave.mailboxReadOffset) {
      // Keeps the mailbox's first 16-bit word plus 6 bytes, never more than the datagram carried.
      // A first word of 10 in a 128-byte read keeps 16 bytes.
      const size_t used = std::min<size_t>(dataLength, 6u + readLe16(data));
      append16(script, static_cast<uint16_t>(used));
      script.insert(script.end(), data, data + used);
    }
  }
};

// One recorded run: the service and parameter the target will replay, the simulated segment's
// text, and whether the slave is first sent to boot.
struct ServiceSeed {
  fuzz::MailboxService service;
  uint8_t parameter;
  const char* segment;
  bool boot;
};

void recordMailbox(const std::filesystem::path& dir) {
  using S = fuzz::MailboxService;
  const ServiceSeed seeds[] = {
      {S::kUpload, 64, "slave coe mbx=128\n", false},
      {S::kUpload, 64, "slave coe mbx=32\n", false},
      {S::kUploadComplete, 0, "slave coe\n", false},
      {S::kDownload, 2, "slave coe\n", false},
      {S::kDownload, 200, "slave coe mbx=64\n", false},
      {S::kObjectList, 0, "slave coe mbx=64\n", false},
      {S::kObjectDescription, 0, "slave coe\n", false},
      {S::kObjectEntries, 4, "slave coe\n", false},
      {S::kFoeWrite, 20, "slave coe mbx=64 boot=1\n", true},
      {S::kSoeRead, 128, "slave soe-drive\n", false},
      {S::kPdoMap, 0, "slave coe\n", false},
      {S::kIdnMap, 0, "slave soe-drive\n", false},
  };
  int n = 0;
  for (const ServiceSeed& seed : seeds) {
    auto bus = testing::SimBus::fromText(seed.segment);
    std::function<void(bool, const uint8_t*, size_t)> recorder;
    recordThrough(bus, recorder);
    NetPort port;
    auto context = std::make_unique<MasterContext>();
    context->port = &port;
    openPort(port, testing::SimBus::kPrimaryName, false);
    // After configInit, slave 1's record supplies the station address and mailbox read offset that
    // the recorder matches on.
    configInit(*context, false);
    SlaveRecord& slave = context->slaves[fuzz::kSlave];
    if (seed.boot) {
      // Requests boot state, then polls AL status up to 100 times until the state bits show boot.
      // The loop body is empty; the condition does the reading.
      fpwrw(port, slave.configuredAddress, ecat::reg::kAlControl, ecat::al::kBoot, timeoutReturn3);
      for (int i = 0;
           i < 100 && (fprdw(port, slave.configuredAddress, ecat::reg::kAlStatus, timeoutReturn) &
                       ecat::al::kStateMask) != ecat::al::kBoot;
           ++i) {
      }
    }
    ScriptRecorder script{slave, {}};
    recorder = [&script](bool secondary, const uint8_t* f, size_t l) { script(secondary, f, l); };
    // The service runs with the same parameter that is written into the seed header below.
    fuzz::runMailboxService(*context, seed.service, seed.parameter);
    recorder = nullptr;
    closePort(port);
    Bytes input = script.script;
    // Header as the target reads it: service byte, the size code of the read mailbox length (128
    // gives code 14), then the parameter.
    const uint8_t header[] = {static_cast<uint8_t>(seed.service),
                              fuzz::mailboxSizeCode(slave.mailboxReadLength), seed.parameter};
    input.insert(input.begin(), std::begin(header), std::end(header));
    // Seeds are numbered in table order, seed-0 through seed-11.
    writeFile(dir / ("seed-" + std::to_string(n++)), input);
  }
}

void recordSii(const std::filesystem::path& dir) {
  // Models that are not found are skipped; each found image is written word by word, low byte
  // first.
  for (const char* model : {"coe", "soe-drive", "QM-7110", "QM-7203S", "cia402-k4-a2"}) {
    const sim::DeviceModel* found = sim::findDeviceModel(model);
    if (found == nullptr) continue;
    Bytes image;
    for (const uint16_t word : sim::buildSiiImage(*found)) append16(image, word);
    writeFile(dir / (std::string("seed-") + model), image);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: record_fuzz_corpus DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  recordPort(dir / "port");
  recordMailbox(dir / "mailbox");
  recordSii(dir / "sii");
  // Installs an empty provider, dropping the last bus's open function and what it captured.
  setLinkProvider({});
  return 0;
}
