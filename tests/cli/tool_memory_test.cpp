// orvx sii, alias and fw against a scripted library: what they call, what they print, the
// progress bar fed by the acknowledges, and a message for every failure code.
#include "tool_fixture.h"

#include <gtest/gtest.h>

namespace orvx::cli {
namespace {

using testing::Result;
using testing::ToolTest;

TEST_F(ToolTest, SiiReadDumpsTheImageOrWritesItToAFile) {
  // Byte n holds n mod 256, so the dump can be checked by offset: 16 bytes a line, the last line
  // at 0x07F0 for the 2048-byte image.
  for (size_t n = 0; n < lib.eeprom.size(); ++n) lib.eeprom[n] = static_cast<uint8_t>(n);
  Result dump = run("sii read 1 --adapter 0");
  EXPECT_EQ(dump.status, kExitOk) << dump.err;
  EXPECT_TRUE(
      dump.out.starts_with("0x0000  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
                           "0x0010  10 11"));
  EXPECT_TRUE(dump.out.ends_with("0x07F0  F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF\n"));
  // The whole image is read in a single 2048-byte call.
  EXPECT_EQ(lib.callsOf("ORVX_ReadEEP"), std::vector<std::string>{"ORVX_ReadEEP(1,2048)"});
  Result json = run("sii read 1 --adapter 0 --json");
  EXPECT_TRUE(json.out.starts_with(R"({"device":1,"bytes":[0,1,2,3,)")) << json.out;
  // With --out the path goes to ORVX_BackupBin and only the file name and size are printed.
  Result file = run("sii read 1 --adapter 0 --out m1.bin --json");
  EXPECT_EQ(file.out, R"({"device":1,"file":"m1.bin","bytes":2048})"
                      "\n");
  EXPECT_EQ(lib.callsOf("ORVX_BackupBin"), std::vector<std::string>{"ORVX_BackupBin(1,m1.bin)"});
  EXPECT_EQ(lib.calls.back(), "ORVX_Close()");
}

TEST_F(ToolTest, AliasShowsTheIdAndChecksumReadBack) {
  // Byte 14 is the low byte of EEPROM word 7, read back as checksum 0xE0, which the JSON shows as
  // 224.
  lib.eeprom[14] = 0xE0;
  Result r = run("alias 2 0x0908 --adapter 0");
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out,
            "device 2: device ID 0x0908 (2312) in EEPROM word 4, checksum 0xE0 in word 7; the "
            "device takes the ID at its next power cycle\n");
  // The fake logs the ID with %X and no padding, so 0x0908 appears as 0x908.
  EXPECT_EQ(lib.callsOf("ORVX_SetDeviceID"), std::vector<std::string>{"ORVX_SetDeviceID(2,0x908)"});
  Result json = run("alias 2 7 --adapter 0 --json");
  EXPECT_EQ(json.out, R"({"device":2,"id":7,"checksum":224})"
                      "\n");
}

// The download runs with the library closed, as the firmware updater does it; the bar shows
// each tenth of the file as the device acknowledges it.
TEST_F(ToolTest, FirmwareProgressComesFromTheAcknowledges) {
  // 21 acknowledges from 0 to 1000 in steps of 50; the bar prints 11 lines, one per tenth, so
  // lines[5] is the 500-byte mark.
  for (uint32_t done = 0; done <= 1000; done += 50) lib.firmwareProgress.emplace_back(done, 1000);
  Result r = run("fw 1 new.efw --adapter 1");
  EXPECT_EQ(r.status, kExitOk) << r.err;
  // Init on adapter 1, a Close before the download and one more at the end, with no task started.
  EXPECT_EQ(lifecycle(),
            (std::vector<std::string>{"ORVX_Init(1)", "ORVX_Close()", "ORVX_Close()"}));
  EXPECT_EQ(lib.callsOf("ORVX_FWUpdate"), std::vector<std::string>{"ORVX_FWUpdate(1,1,new.efw)"});
  EXPECT_EQ(lib.callsOf("ORVX_SetFWProgressCallback"),
            (std::vector<std::string>{"ORVX_SetFWProgressCallback(set)",
                                      "ORVX_SetFWProgressCallback(none)"}));
  std::vector<std::string> lines;
  std::istringstream err(r.err);
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 11u) << r.err;
  EXPECT_EQ(lines.front(), "[..............................] 0/1000 bytes    0%  -");
  // Half of the 30-character bar is filled at 500 of 1000.
  EXPECT_EQ(lines[5].substr(0, 52), "[###############...............] 500/1000 bytes   50");
  EXPECT_TRUE(lines.back().starts_with("[##############################] 1000/1000 bytes  100%"));
  // The clock moves only when the tool sleeps, so the time is 0 s; SW2 is device 1's scripted
  // version read before the download.
  EXPECT_EQ(r.out,
            "device 1: new.efw downloaded in 0 s (software version before: SW2); the device "
            "runs the new firmware after its next power cycle\n");
}

// BOOT and the file's request take seconds before the first acknowledge; the rate is the
// transfer's own (1000 bytes in 1 s), not diluted by that wait.
TEST_F(ToolTest, FirmwareRateCountsFromTheFirstAcknowledge) {
  lib.firmwareProgress = {{0, 1000}, {500, 1000}, {1000, 1000}};
  // 3000 ms pass before the first acknowledge and 500 before each later one: 4 s in all, but 1000
  // bytes in the 1 s after the first acknowledge give 1.0 KiB/s.
  lib.beforeFirmwareProgress = [this](uint32_t done) { nowMs += done == 0 ? 3000 : 500; };
  Result r = run("fw 1 new.efw --adapter 1");
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_NE(r.err.find("1000/1000 bytes  100%  1.0 KiB/s"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("downloaded in 4 s"), std::string::npos) << r.out;
}

TEST_F(ToolTest, EveryFailureOfTheMemoryCommandsIsExplained) {
  struct Case {
    std::string line;
    int16_t eepromCode, firmwareCode;
    std::string message;
  };
  const Case cases[] = {
      {"fw 1 x.efw", 0, 2, "device 1 is not on the segment the adapter reaches"},
      {"fw 1 x.efw", 0, 3, "FWUpdate failed: 3 (AdapterOutOfRange): adapter number not below"},
      {"fw 1 x.efw", 0, 5, "the adapter could not be opened (it needs root"},
      {"fw 1 x.efw", 0, 15, "'x.efw' is not a readable file"},
      {"fw 1 x.efw", 0, 64, "device 1 refused BOOT and was sent back to PRE-OP"},
      {"fw 1 x.efw", 0, 65, "it was sent back to PRE-OP and can take the next update"},
      {"sii read 0", 66, 0, "the EEPROM did not answer (busy or not acknowledged)"},
      {"sii read 0 --out /x/m.bin", 68, 0, "'/x/m.bin' could not be written"},
      {"sii write 0 m.bin --yes", 67, 0, "EEPROM word 0x0031 did not take"},
      {"sii write 0 m.bin --yes", 69, 0, "'m.bin' could not be read; the EEPROM was not touched"},
      {"alias 0 0x10000", 13, 0, "a device ID is 0 to 65535 (0xFFFF); nothing was written"},
      {"alias 0 5", 12, 0,
       "EEPROM word 0x0031 did not take (the write failed or it read back "
       "differently); the old ID was put back"},
      {"alias 0 5", 4, 0, "ORVX_SetDeviceID failed: 4 (NoDevice): no slave found"},
  };
  // 0x31 is the word the messages for codes 67 and 12 name.
  lib.failedWord = 0x31;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case scripts the EEPROM code or the firmware code; nothing may reach standard output,
    // and the library must still be closed last.
    lib.eepromCode = c.eepromCode;
    lib.firmwareCode = c.firmwareCode;
    Result r = run(c.line + " --adapter 0");
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lib.calls.back(), "ORVX_Close()");
  }
}

}  // namespace
}  // namespace orvx::cli
