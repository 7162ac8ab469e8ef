// The FoE server over real frames: file writes in BOOT at the sizes around the packet size, the
// refusals, and the busy, error and wrong-acknowledge faults; the firmware a device runs after a
// download and a power cycle, BOOT over a bootstrap mailbox of its own, and the faults of a
// firmware update (busy while erasing, a transfer broken off, BOOT refused).
#include <gtest/gtest.h>

#include "sim/control.h"
#include "sim/firmware.h"
#include "sim/mailbox_device.h"
#include "sim/text.h"
#include "tests/sim/mailbox_bench.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;
using namespace std::string_literals;

// FoE opcodes used below; opcode 1, a read request, appears only as a literal.
enum : uint8_t { kWrite = 2, kData = 3, kAck = 4, kError = 5, kBusy = 6 };

// Layout of every request: opcode at byte 0, byte 1 left zero, then a 32-bit field at bytes 2 to
// 5. The field is the password of a write request or the packet number of a data packet. The tail,
// such as a file name or packet data, starts at byte 6.
std::vector<uint8_t> foe(uint8_t opcode, uint32_t field, const std::vector<uint8_t>& tail = {}) {
  std::vector<uint8_t> d(6 + tail.size());
  d[0] = opcode;
  put32(&d[2], field);
  std::copy(tail.begin(), tail.end(), d.begin() + 6);
  return d;
}

std::vector<uint8_t> text(const std::string& s) {
  return {s.begin(), s.end()};
}

struct FoeReply {
  uint8_t opcode = 0;
  uint32_t field = 0;
  std::string tail;
};

// Parses a reply into opcode, field and tail after checking the working counter and mailbox type.
// A body shorter than the six header bytes yields opcode 0, which no expected opcode matches.
FoeReply foeReply(const MailboxReply& r) {
  FoeReply f;
  EXPECT_EQ(r.wkc, 1);
  EXPECT_EQ(r.type, mbx::kTypeFoe);
  if (r.data.size() < 6) return f;
  f.opcode = r.data[0];
  f.field = get32(&r.data[2]);
  f.tail.assign(r.data.begin() + 6, r.data.end());
  return f;
}

std::vector<uint8_t> fileOf(size_t size) {
  std::vector<uint8_t> data(size);
  // The i >> 9 term adds one to every byte of each further 512-byte block on top of the i * 7
  // pattern.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  return data;
}

// Writes a file as the standard has a master do it: packets of mailbox size - 12 bytes, a short
// (possibly empty) last one; a busy packet is sent again. Returns the packets' acknowledges.
std::vector<uint32_t> writeFile(MailboxBench& b, const std::string& name,
                                const std::vector<uint8_t>& data) {
  std::vector<uint32_t> acks;
  FoeReply r = foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0, text(name))));
  EXPECT_EQ(r.opcode, kAck);
  acks.push_back(r.field);
  // Twelve bytes of each mailbox go to the six-byte mailbox header and the six-byte FoE header
  // built by foe(). With a 128-byte mailbox, a packet holds 116 bytes.
  const size_t max = b.box.outSize - 12u;
  size_t at = 0;
  for (uint32_t packet = 1;; ++packet) {
    // When the file is a multiple of max, the last piece is empty: 116 bytes in a 128-byte mailbox
    // go as a full packet 1 and an empty packet 2.
    const size_t size = std::min(max, data.size() - at);
    const std::vector<uint8_t> piece(data.begin() + static_cast<std::ptrdiff_t>(at),
                                     data.begin() + static_cast<std::ptrdiff_t>(at + size));
    // A busy answer repeats the same packet number with the same piece, at most ten tries.
    for (int tries = 0; tries < 10; ++tries) {
      r = foeReply(b.exchange(mbx::kTypeFoe, foe(kData, packet, piece)));
      if (r.opcode != kBusy) break;
    }
    // Any answer other than an acknowledge ends the write early, so the caller sees a shorter
    // acknowledge list.
    if (r.opcode != kAck) return acks;
    acks.push_back(r.field);
    at += size;
    if (size < max) return acks;
  }
}

TEST(FoeWrite, StoresFilesOfEverySizeInBoot) {
  struct Case {
    uint16_t mailbox;
    size_t size;
  };
  const Case cases[] = {
      {128, 0},   {128, 1},       {128, 115}, {128, 116},
      {128, 117}, {128, 3 * 116}, {40, 1000}, {1486, 300 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, mailbox " + std::to_string(c.mailbox));
    MailboxBench b(coeModel("coe", c.mailbox), al::kBoot);
    const std::vector<uint8_t> data = fileOf(c.size);
    const std::vector<uint32_t> acks = writeFile(b, "firmware.efw", data);
    // For example, 116 bytes in a 128-byte mailbox give 116 / 116 + 1 = 2 data packets. With the
    // write request's acknowledge, that makes 3 acknowledges numbered 0, 1 and 2.
    const size_t packets = c.size / (c.mailbox - 12u) + 1;  // always a short (or empty) last one
    ASSERT_EQ(acks.size(), packets + 1);
    for (size_t i = 0; i < acks.size(); ++i) EXPECT_EQ(acks[i], i);
    const FoeFile* file = foeOf(b.esc())->file();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name, "firmware.efw");
    EXPECT_TRUE(file->complete);
    EXPECT_EQ(file->data, data);
  }
}

TEST(FoeWrite, RefusesWritesOutsideBootAndNamesOrPasswordsItDoesNotKnow) {
  // Outside BOOT a write request is answered with error 0x8002 and a non-empty text.
  MailboxBench pre(coeModel());
  const FoeReply denied = foeReply(pre.exchange(mbx::kTypeFoe, foe(kWrite, 0, text("a.bin"))));
  EXPECT_EQ(denied.opcode, kError);
  EXPECT_EQ(denied.field, 0x8002u);
  EXPECT_FALSE(denied.tail.empty());

  MailboxBench b(coeModel(), al::kBoot);
  // With a name list and a password set, a right password with a wrong name gives 0x8001, and a
  // right name with a wrong password gives 0x8002.
  FoeOptions& options = foeOf(b.esc())->options();
  options.acceptedNames = {"firmware.efw"};
  options.password = 0x12345678;
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0x12345678, text("other.bin")))).field,
            0x8001u);
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 1, text("firmware.efw")))).field,
            0x8002u);
  const FoeReply ok =
      foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0x12345678, text("firmware.efw"))));
  EXPECT_EQ(ok.opcode, kAck);
  // A read request (opcode 1) for a name that can be written is still refused with 0x8001.
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(1, 0, text("firmware.efw")))).field, 0x8001u)
      << "nothing to read";
  // CoE is not served in BOOT.
  EXPECT_EQ(b.exchange(mbx::kTypeCoe, sdoRequest(0x40, 0x1000, 0)).type, mbx::kTypeError);
}

TEST(FoeWrite, RepeatedPacketsAreAcknowledgedAgainAndWrongNumbersEndTheWrite) {
  MailboxBench b(coeModel(), al::kBoot);
  const std::vector<uint8_t> full(116, 0xAB);
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0, text("f")))).field, 0u);
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 1, full))).field, 1u);
  // A repeated packet 1, as after a lost acknowledge, is acknowledged again without its data being
  // stored twice: 116 + 2 = 118 bytes.
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 1, full))).field, 1u) << "lost ack";
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 2, {1, 2}))).field, 2u);
  EXPECT_EQ(foeOf(b.esc())->file()->data.size(), 118u);

  // A new write request starts over at packet 0. Packet 3 skips ahead and is refused with 0x8005,
  // after which the write is over and even packet 1 gets 0x8004.
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0, text("g")))).field, 0u);
  const FoeReply wrong = foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 3, full)));
  EXPECT_EQ(wrong.opcode, kError);
  EXPECT_EQ(wrong.field, 0x8005u);
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 1, full))).field, 0x8004u);
}

TEST(FoeFaults, BusyErrorAndWrongAcknowledge) {
  MailboxBench b(coeModel(), al::kBoot);
  FoeFaults& faults = foeOf(b.esc())->faults();
  const std::vector<uint8_t> data = fileOf(500);

  // writeFile's retries use up the three busy answers. 500 bytes go as four 116-byte packets and a
  // 36-byte one, acknowledges 0 to 5, and the counter ends at 0.
  faults.busyPackets = 3;
  EXPECT_EQ(writeFile(b, "busy.bin", data), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(foeOf(b.esc())->file()->data, data);
  EXPECT_EQ(faults.busyPackets, 0u);

  faults.wrongAckNext = true;
  // wrongAckNext makes only the next acknowledge wrong: the write request is acknowledged with 1
  // instead of 0, and the following packet 1 is acknowledged normally.
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0, text("w")))).field, 1u);
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 1, {1}))).field, 1u);

  faults.errorNext = 0x8003;
  // errorNext lets the write request through and answers the next data packet with the set code,
  // leaving the file incomplete.
  EXPECT_EQ(foeReply(b.exchange(mbx::kTypeFoe, foe(kWrite, 0, text("e")))).opcode, kAck);
  const FoeReply error = foeReply(b.exchange(mbx::kTypeFoe, foe(kData, 1, {1, 2, 3})));
  EXPECT_EQ(error.opcode, kError);
  EXPECT_EQ(error.field, 0x8003u);
  EXPECT_FALSE(foeOf(b.esc())->file()->complete);
}

// A device with FoE and BOOT whose bootstrap mailboxes (256 bytes each) differ from its standard
// ones (128), on a clock the test moves, taken from INIT to BOOT and back as a firmware update
// does it: sync managers 0 and 1 set to the bootstrap mailbox before BOOT, to the standard one
// before PRE-OP.
class UpdateBench {
 public:
  // The segment reads its time from the clock member through this, so tests move time by adding
  // nanoseconds to clock. The bench starts in INIT, and the control interface sends its output to
  // sink.
  UpdateBench() : bench(bootModel(), al::kInit), control(bench.segment, sink) {
    bench.segment.setClock([this] { return clock; });
  }

  static DeviceModel bootModel() {
    DeviceModel m = coeModel();
    m.bootMailboxSize = 256;
    layoutBootMailbox(m);
    return m;
  }

  uint16_t enterBoot() {
    const MailboxSpec& b = bench.segment.model(1).mailbox;
    // Sync managers are reprogrammed only after INIT is requested with the error bit set, which
    // also acknowledges an error left by an earlier refused request. The AL status after the BOOT
    // request is returned.
    bench.requestState(al::kInit | al::kError);
    useMailbox(b.bootOutStart, b.bootOutSize, b.bootInStart, b.bootInSize);
    return bench.requestState(al::kBoot);
  }
  uint16_t enterPreOp() {
    const MailboxSpec& b = bench.segment.model(1).mailbox;
    bench.requestState(al::kInit | al::kError);
    useMailbox(b.outStart, b.outSize, b.inStart, b.inSize);
    return bench.requestState(al::kPreOp);
  }
  // Off and on: the slave forgets its station address, which the master gives it again.
  void powerCycle() {
    bench.segment.powerCycle(1);
    // Position 0xFFFF is the second slave in auto-increment addressing; it gets 0x1001 back, low
    // byte first.
    single(bench.segment, {kApwr, 0xFFFF, reg::kStationAddress, {0x01, 0x10}});
  }
  std::string softwareVersion() {
    // CoE object 0x100A subindex 0, read by an SDO upload, holds the software version as text.
    const std::vector<uint8_t> text = bench.upload(0x100A, 0).data;
    return {text.begin(), text.end()};
  }

  uint64_t clock = 1'000'000'000;
  MailboxBench bench;
  Capture sink;
  Control control;

 private:
  // Sync manager 0 becomes the output mailbox and 1 the input one. bench.box is updated too, so
  // the bench's exchanges use the same addresses and sizes.
  void useMailbox(uint16_t outStart, uint16_t outSize, uint16_t inStart, uint16_t inSize) {
    bench.setSm(0, outStart, outSize, 0x26, 1);
    bench.setSm(1, inStart, inSize, 0x22, 1);
    bench.box.outStart = outStart;
    bench.box.outSize = outSize;
    bench.box.inStart = inStart;
    bench.box.inSize = inSize;
  }
};

std::vector<uint8_t> firmwareFile(const std::string& head, size_t size) {
  std::vector<uint8_t> data = fileOf(size);
  // The version marker is placed at byte 100, so firmwareVersion has to find it inside the file
  // rather than at its start.
  std::copy(head.begin(), head.end(), data.begin() + 100);
  return data;
}

TEST(Firmware, ACompleteDownloadRunsAfterThePowerCycleAndNamesItsVersion) {
  UpdateBench u;
  ASSERT_EQ(u.enterPreOp(), al::kPreOp);
  const std::string original = u.softwareVersion();
  EXPECT_EQ(u.bench.requestState(al::kBoot), al::kPreOp | al::kError) << "BOOT only from INIT";
  ASSERT_EQ(u.enterBoot(), al::kBoot);
  // 3 * 244 = 732 bytes at 256 - 12 = 244 bytes a packet: three full packets and an empty one,
  // plus the write acknowledge, five in all.
  const std::vector<uint8_t> image = firmwareFile("VERSION=V2.07\r\n", 3 * 244);
  EXPECT_EQ(writeFile(u.bench, "QM-7204.efw", image).size(), 5u) << "244 bytes a packet";
  ASSERT_EQ(u.enterPreOp(), al::kPreOp);
  EXPECT_EQ(u.softwareVersion(), original) << "the new firmware runs after a power cycle";
  u.powerCycle();
  ASSERT_EQ(u.enterPreOp(), al::kPreOp);
  EXPECT_EQ(u.softwareVersion(), "V2.07");

  // A transfer broken off mid-way leaves the firmware as it was; the next one takes.
  ASSERT_EQ(u.enterBoot(), al::kBoot);
  // After the abort fault the write yields only three acknowledges, the request and two packets,
  // so the 1000-byte file never arrives whole.
  EXPECT_EQ(u.control.execute("foe-fault 2 abort 500"), "ok slave 2 foe fault abort 500");
  EXPECT_EQ(writeFile(u.bench, "QM-7204.efw", firmwareFile("VERSION=V3", 1000)).size(), 3u);
  u.powerCycle();
  ASSERT_EQ(u.enterBoot(), al::kBoot);
  const std::vector<uint8_t> plain = fileOf(1000);
  // The plain 1000-byte file goes as four 244-byte packets and one of 24, six acknowledges in all.
  // With no VERSION= in it, the version becomes CRC- plus its checksum as hexText prints it, minus
  // the first two characters.
  EXPECT_EQ(writeFile(u.bench, "QM-7204.efw", plain).size(), 6u);
  u.powerCycle();
  ASSERT_EQ(u.enterPreOp(), al::kPreOp);
  EXPECT_EQ(u.softwareVersion(), "CRC-" + hexText(crc32(plain), 8).substr(2));
}

TEST(Firmware, BootNeedsTheBootstrapMailboxAndCanBeRefused) {
  UpdateBench u;
  // The standard 128-byte mailbox in sync managers 0 and 1 does not allow BOOT: the request falls
  // back to INIT with the error bit and code 0x0015.
  u.bench.setSm(0, 0x1000, 128, 0x26, 1);  // the standard mailbox
  u.bench.setSm(1, 0x1080, 128, 0x22, 1);
  EXPECT_EQ(u.bench.requestState(al::kBoot), al::kInit | al::kError);
  EXPECT_EQ(get16(u.bench.fprd(reg::kAlStatusCode, 2).data.data()), 0x0015);
  u.bench.requestState(al::kInit | al::kError);
  struct Case {
    const char* line;
    const char* reply;
    uint16_t code;  // of the BOOT request that follows; 0: BOOT reached
  };
  // boot-refuse without a code refuses with 0x0013, with a code it uses that one, and off lets
  // BOOT through with code 0. Each case returns to INIT before the next.
  for (const Case& c : {Case{"boot-refuse 2", "ok slave 2 refuses BOOT with 0x0013", 0x0013},
                        Case{"boot-refuse 2 0x11", "ok slave 2 refuses BOOT with 0x0011", 0x0011},
                        Case{"boot-refuse 2 off", "ok slave 2 takes BOOT again", 0}}) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(u.control.execute(c.line), c.reply);
    const uint16_t status = u.enterBoot();
    EXPECT_EQ(status, c.code ? al::kInit | al::kError : al::kBoot);
    EXPECT_EQ(get16(u.bench.fprd(reg::kAlStatusCode, 2).data.data()), c.code);
    u.bench.requestState(al::kInit | al::kError);
  }
}

TEST(Firmware, ABootloaderErasingItsFlashAnswersBusyForTheTimeSet) {
  UpdateBench u;
  ASSERT_EQ(u.enterBoot(), al::kBoot);
  EXPECT_EQ(u.control.execute("foe-fault 2 busy-ms 1500"), "ok slave 2 foe fault busy-ms 1500");
  EXPECT_EQ(foeReply(u.bench.exchange(mbx::kTypeFoe, foe(kWrite, 0, text("fw")))).opcode, kAck);
  // 1.4 s after the fault is set, the data packet is still answered busy. At 1.6 s, past the 1500
  // ms, the same packet is acknowledged and stored once.
  u.clock += 1'400'000'000;
  EXPECT_EQ(foeReply(u.bench.exchange(mbx::kTypeFoe, foe(kData, 1, {1, 2}))).opcode, kBusy);
  u.clock += 200'000'000;
  EXPECT_EQ(foeReply(u.bench.exchange(mbx::kTypeFoe, foe(kData, 1, {1, 2}))).field, 1u);
  EXPECT_EQ(foeOf(u.bench.esc())->file()->data, (std::vector<uint8_t>{1, 2}));
  // Only the write after the fault was set is slowed.
  EXPECT_EQ(writeFile(u.bench, "fw", fileOf(300)).size(), 3u);
}

TEST(Firmware, VersionConvention) {
  const auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  struct Case {
    std::string file;
    std::string version;
  };
  // The version is the text after the first VERSION= up to a control character, at most 20
  // characters; an empty one falls back to the checksum form. The s suffix keeps the embedded zero
  // byte in the second file.
  const Case cases[] = {
      {"VERSION=V2.07\nrest", "V2.07"},
      {"\x7f\x00 header VERSION=1.2 beta\x01VERSION=9"s, "1.2 beta"},
      {"VERSION=ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRST"},
      {"VERSION=\n", "CRC-" + hexText(crc32(bytes("VERSION=\n")), 8).substr(2)},
      {"123456789", "CRC-CBF43926"},
      {"", "CRC-00000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(firmwareVersion(bytes(c.file)), c.version) << c.file;
}

// 0xCBF43926 is the standard CRC-32 check value for "123456789", and empty input gives 0.
TEST(FoeFile, ChecksumIsTheIeeeCrc32) {
  EXPECT_EQ(crc32(text("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32({}), 0u);
}

}  // namespace
}  // namespace orvx::sim::test
