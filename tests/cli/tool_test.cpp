// The tool against a scripted library: which functions it calls in which order, what it prints,
// and how it reports the library's codes.
#include "tool_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace orvx::cli {
namespace {

using testing::FakeDevice;
using testing::FakeLibrary;
using testing::kPowerModule;
using testing::Result;
using testing::ToolTest;
using testing::words;

// The JSON lists the same adapters as the text table, in the same order, with number and full
// description. No ORVX_Init call is made, so listing adapters never opens a segment.
TEST_F(ToolTest, AdaptersAsTableAndJson) {
  Result text = run("adapters");
  EXPECT_EQ(text.status, kExitOk);
  EXPECT_EQ(text.out,
            "adapter  description\n"
            "      0  eth0\n"
            "      1  eth1 (Intel I210)\n");
  Result json = run("adapters --json");
  EXPECT_EQ(json.out, R"({"adapters":[{"number":0,"description":"eth0"},)"
                      R"j({"number":1,"description":"eth1 (Intel I210)"}]})j"
                      "\n");
  EXPECT_TRUE(lib.callsOf("ORVX_Init").empty());
}

// adapterInfoCode makes the adapter query return 6. The tool prefixes "orvx: ", names the failing
// function and pairs the code with its name. Nothing is printed on stdout.
TEST_F(ToolTest, LibraryFailuresGiveStatusOneWithCodeAndName) {
  lib.adapterInfoCode = 6;
  Result r = run("scan");
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.err, "orvx: ORVX_GetAdapterInfo failed: 6 (NoAdapter)\n");
  EXPECT_EQ(r.out, "");

  // runWith replaces the loader with one that fills error and returns null. The loader's message,
  // including its embedded newline, is printed unchanged after the "orvx: " prefix, with one
  // newline added.
  Result missing = runWith("adapters", [](std::string& error) -> const LibraryTable* {
    error = "cannot load libOrvxlib.so:\n  not found";
    return nullptr;
  });
  EXPECT_EQ(missing.status, kExitFailure);
  EXPECT_EQ(missing.err, "orvx: cannot load libOrvxlib.so:\n  not found\n");
}

// initCode maps an adapter number to the code ORVX_Init returns for it; adapters without an entry
// succeed. Here adapters 0 and 1 fail with 5 and 4, so adapter 2 is used. lifecycle() keeps only
// the Init and Close calls.
TEST_F(ToolTest, WithoutAdapterOptionTheFirstWorkingAdapterIsUsed) {
  lib.adapters = {"eth0", "lo", "orvx0"};
  lib.initCode = {{0, 5}, {1, 4}};
  Result r = run("scan");
  EXPECT_EQ(r.status, kExitOk) << r.err;
  // As the utility does: close after every failed attempt, then once more at the end.
  EXPECT_EQ(lifecycle(),
            (std::vector<std::string>{"ORVX_Init(0)", "ORVX_Close()", "ORVX_Init(1)",
                                      "ORVX_Close()", "ORVX_Init(2)", "ORVX_Close()"}));
  // Only the header line is checked. The 4 devices and SAFE-OP come from the library's default
  // device list and segment state.
  EXPECT_TRUE(r.out.starts_with("adapter 2 (orvx0): 4 devices, segment state SAFE-OP\n"));
}

// addressed names the interfaces that carry an address. Adapter 0's description "eth0 (office)"
// still counts as eth0, so the first pass tries only adapters 2 and 3. Adapter 2 fails with 4, so
// adapter 3 is chosen.
TEST_F(ToolTest, WithoutAdapterOptionAdaptersWithoutAnAddressComeFirstAndTheChoiceIsSaid) {
  lib.adapters = {"eth0 (office)", "wlan0", "orvx0", "orvx1"};
  addressed = {"eth0", "wlan0"};
  lib.initCode = {{2, 4}};
  Result r = run("scan");
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(lib.callsOf("ORVX_Init"), (std::vector<std::string>{"ORVX_Init(2)", "ORVX_Init(3)"}));
  // The choice goes to the notice stream, apart from out and err. It names the adapter and both
  // ways to pick one explicitly.
  EXPECT_EQ(r.notice,
            "orvx: using adapter 3 (orvx1), the first with devices; choose one with --adapter or "
            "ORVX_ADAPTER\n");
  // Only when none of those works are the addressed ones tried, in their order.
  lib.calls.clear();
  // With 2 and 3 both failing, the addressed adapters follow in list order. Adapter 0 has no
  // initCode entry, so it succeeds and adapter 1 is never tried.
  lib.initCode = {{2, 4}, {3, 5}};
  run("scan");
  EXPECT_EQ(lib.callsOf("ORVX_Init"),
            (std::vector<std::string>{"ORVX_Init(2)", "ORVX_Init(3)", "ORVX_Init(0)"}));
}

// The config file sits at $HOME/.config/orvx/orvx.conf. Lines starting with '#' are skipped, and
// the 'adapter = NAME' line names the adapter.
TEST_F(ToolTest, AdapterFromTheEnvironmentOrTheConfigFile) {
  const std::string home = ::testing::TempDir() + "orvx-home";
  std::filesystem::create_directories(home + "/.config/orvx");
  const std::string file = home + "/.config/orvx/orvx.conf";
  std::ofstream(file) << "# the segment's card\nadapter = eth1\n";
  variables["HOME"] = home;
  run("scan");
  // The name eth1 from the file resolves to adapter 1 by its interface name.
  EXPECT_EQ(lib.callsOf("ORVX_Init"), std::vector<std::string>{"ORVX_Init(1)"});

  lib.calls.clear();
  // "0" is read as a number and overrides eth1 from the file, so adapter 0 is opened.
  variables["ORVX_ADAPTER"] = "0";  // before the file
  run("scan");
  EXPECT_EQ(lib.callsOf("ORVX_Init"), std::vector<std::string>{"ORVX_Init(0)"});

  // An unknown name in the variable is a usage error (kExitUsage), and the message names
  // ORVX_ADAPTER as its source.
  variables["ORVX_ADAPTER"] = "eth7";
  Result unknown = run("scan");
  EXPECT_EQ(unknown.status, kExitUsage);
  EXPECT_TRUE(unknown.err.starts_with("orvx: ORVX_ADAPTER: no adapter named 'eth7'"))
      << unknown.err;

  variables.erase("ORVX_ADAPTER");
  // The file's line lacks '=', so it no longer matches 'adapter = NAME'. That is reported as a
  // failure rather than a usage error, with the file's path, and no adapter is opened at all.
  std::ofstream(file) << "adapter eth1\n";
  lib.calls.clear();
  Result broken = run("scan");
  EXPECT_EQ(broken.status, kExitFailure);
  EXPECT_EQ(broken.err, "orvx: " + file + ": no line 'adapter = NAME'\n");
  EXPECT_TRUE(lib.callsOf("ORVX_Init").empty());
  std::filesystem::remove_all(home);
}

// The fixture has two adapters by default and both fail here. Each attempt gets its own "orvx:"
// line with number, description, code and code name, in the order tried.
TEST_F(ToolTest, NoWorkingAdapterListsEveryAttempt) {
  lib.initCode = {{0, 5}, {1, 4}};
  Result r = run("scan");
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.err,
            "orvx: ORVX_Init failed on every adapter:\n"
            "orvx:   adapter 0 (eth0): 5 (AdapterOpenFailed)\n"
            "orvx:   adapter 1 (eth1 (Intel I210)): 4 (NoDevice)\n");
}

TEST_F(ToolTest, AdapterOptionTakesANumberOrAnInterfaceName) {
  // Numbers are accepted in decimal or 0x hex. Names match either the bare interface name or the
  // full description. "7" is passed on although only two adapters exist, leaving the range check
  // to ORVX_Init.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1", "ORVX_Init(1)"},    {"0x0", "ORVX_Init(0)"},
      {"eth1", "ORVX_Init(1)"}, {"eth1 (Intel I210)", "ORVX_Init(1)"},
      {"7", "ORVX_Init(7)"},  // the library judges the number
  };
  for (const auto& [adapter, init] : cases) {
    SCOPED_TRACE(adapter);
    lib.calls.clear();
    std::ostringstream out, err;
    // Each case builds a Tool directly from the library's table and parses the command line
    // itself. This lets the adapter value contain a space, as in "eth1 (Intel I210)".
    Tool tool([this](std::string&) { return lib.table(); }, out, err, systemEnvironment(nullptr));
    ParseResult parsed = parseCommandLine({"scan", "--adapter", adapter});
    tool.run(parsed);
    EXPECT_EQ(lib.callsOf("ORVX_Init"), std::vector<std::string>{init});
  }
  lib.calls.clear();
  // "eth" is only a prefix of eth0 and eth1 and is not accepted. The usage error is followed by
  // the usage text of the scan command, and no adapter is opened.
  Result unknown = run("scan --adapter eth");
  EXPECT_EQ(unknown.status, kExitUsage);
  EXPECT_TRUE(unknown.err.starts_with(
      "orvx: --adapter: no adapter named 'eth' (see 'orvx adapters')\nusage: orvx scan"));
  EXPECT_TRUE(lib.callsOf("ORVX_Init").empty());
}

// An explicit --adapter turns off the fallback. Its failure is reported as a single ORVX_Init
// failure without the per-adapter list, and no other adapter is tried.
TEST_F(ToolTest, ChosenAdapterIsNotReplacedByAnotherWhenItFails) {
  lib.initCode = {{1, 4}};
  Result r = run("scan --adapter 1");
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.err, "orvx: ORVX_Init failed: 4 (NoDevice)\n");
  EXPECT_EQ(lib.callsOf("ORVX_Init"), std::vector<std::string>{"ORVX_Init(1)"});
}

// Numbers are right-aligned and hex values are eight digits, padded with zeros. Names are
// left-aligned to the longest one. scan never starts the cyclic task.
TEST_F(ToolTest, ScanPrintsOneAlignedRowPerDevice) {
  Result r = run("scan");
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out,
            "adapter 0 (eth0): 4 devices, segment state SAFE-OP\n"
            "pos  device ID  vendor      product     revision    name     in bytes  out bytes\n"
            "  0          7  0x00715A3C  0x40F10005  0x00100000  QN4-05          6          0\n"
            "  1        300  0x00715A3C  0x00001BC8  0x00100000  QM-7112         2          2\n"
            "  2          0  0x00715A3C  0x00001BBD  0x00100000  tiny            1          1\n"
            "  3          9  0x00715A3C  0x00001BC3  0x00100000  QM-7107         1          1\n");
  EXPECT_TRUE(lib.callsOf("ORVX_Start").empty());
}

TEST_F(ToolTest, ScanJsonShape) {
  // resize(2) keeps only the first two devices. State 0x14 is 20, so JSON carries both the name
  // "SAFE-OP+ERROR" and the raw code. IDs appear in decimal: 0x00715A3C = 7428668 and 0x40F10005 =
  // 1089536005.
  lib.devices.resize(2);
  lib.segmentState = 0x14;
  Result r = run("scan --json --adapter eth1");
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, R"j({"adapter":{"number":1,"description":"eth1 (Intel I210)"},)j"
                   R"("segmentState":"SAFE-OP+ERROR","segmentStateCode":20,"respondingCount":2,)"
                   R"("devices":[{"position":0,"deviceId":7,"vendorId":7428668,)"
                   R"("productCode":1089536005,"revision":1048576,"name":"QN4-05",)"
                   R"("inputBytes":6,"outputBytes":0},{"position":1,"deviceId":300,)"
                   R"("vendorId":7428668,"productCode":7112,"revision":1048576,"name":"QM-7112",)"
                   R"("inputBytes":2,"outputBytes":2}]})"
                   "\n");
}

// --period 20 becomes the second argument of ORVX_StartDeviceOpTask; the third, 100, is not taken
// from this command line. The task is stopped before Close. Inputs of 48 bits show as 6 bytes, and
// power is printed with two decimals.
TEST_F(ToolTest, InfoOfThePowerModuleReadsPowerWhileTheTaskRuns) {
  Result r = run("info 0 --period 20");
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(lifecycle(),
            (std::vector<std::string>{"ORVX_Init(0)", "ORVX_StartDeviceOpTask(0,20,100)",
                                      "ORVX_StopDeviceOpTask(0)", "ORVX_Close()"}));
  EXPECT_EQ(r.out,
            "position      0\n"
            "device ID     7\n"
            "vendor ID     0x00715A3C\n"
            "product code  0x40F10005\n"
            "revision      0x00100000\n"
            "name          QN4-05\n"
            "outputs       0 bits, 0 bytes, image offset 0\n"
            "inputs        48 bits, 6 bytes, image offset 0\n"
            "channels      DI 0, DO 0, AI 0, AO voltage 0, AO current 0, counter 0, aux 0\n"
            "hardware      HW1\n"
            "software      SW2\n"
            "power 0       24.00 V\n"
            "power 1       23.50 V\n"
            "bus current   1.25 A\n");
  // Only the versions and power part of the JSON is searched for. In JSON, the voltages are plain
  // numbers such as 24 and 23.5.
  Result json = run("info 0 --json");
  EXPECT_NE(json.out.find(R"("versions":{"hardware":"HW1","software":"SW2"},)"
                          R"("power":{"voltage0":24,"voltage1":23.5,"current":1.25}})"),
            std::string::npos)
      << json.out;
}

TEST_F(ToolTest, InfoShowsMissingVersionsAndPowerAsUnavailable) {
  lib.devices[0].power[1] = NAN;  // the library left this value alone
  // Device 1 is not the power module, so its JSON has "power":null and no cyclic task is started.
  // Version code 62 replaces the hardware and software texts with the error code and its name.
  lib.devices[1].versionCode = 62;
  lib.devices[1].record.diCount = 16;
  Result other = run("info 1 --json");
  EXPECT_EQ(other.status, kExitOk) << other.err;
  EXPECT_TRUE(lib.callsOf("ORVX_Start").empty());  // no process data needed
  EXPECT_EQ(other.out,
            R"({"position":1,"deviceId":300,"vendorId":7428668,"productCode":7112,)"
            R"("revision":1048576,"name":"QM-7112","outputBits":16,"inputBits":16,)"
            R"("outputOffset":0,"inputOffset":0,"outputBytes":2,"inputBytes":2,)"
            R"("channels":{"di":16,"do":0,"ai":0,"aoVoltage":0,"aoCurrent":0,"counter":0,)"
            R"("aux":0},"versions":{"error":62,"errorName":"NoMailboxResponse"},"power":null})"
            "\n");
  Result text = run("info 1");
  EXPECT_NE(text.out.find("hardware      n/a: ORVX_GetDeviceVersion 62 (NoMailboxResponse)\n"),
            std::string::npos);
  // Code 63 also carries an abort code. Text shows it as eight hex digits; JSON shows it in
  // decimal, 0x06020000 = 100794368. Both add the library's abort text.
  lib.devices[1].versionCode = 63;
  lib.devices[1].versionAbort = 0x06020000;
  EXPECT_NE(run("info 1").out.find("hardware      n/a: ORVX_GetDeviceVersion 63 "
                                   "(MailboxTransferError), abort code 0x06020000 (abort text of "
                                   "0x6020000)\n"),
            std::string::npos);
  EXPECT_NE(run("info 1 --json")
                .out.find(R"("versions":{"error":63,"errorName":)"
                          R"("MailboxTransferError","abortCode":100794368,)"
                          R"("abortText":"abort text of 0x6020000"})"),
            std::string::npos);
  // The NaN set on power[1] shows as "n/a" in text and null in JSON, while the other values stay
  // numbers.
  Result power = run("info 0");
  EXPECT_NE(power.out.find("power 1       n/a\n"), std::string::npos) << power.out;
  EXPECT_NE(run("info 0 --json").out.find(R"("voltage1":null)"), std::string::npos);
}

TEST_F(ToolTest, SdoReadPrintsTheValueAtItsSize) {
  struct Case {
    std::string line;
    int32_t value;
    std::string call, out;
  };
  // Without --size the transfer uses 4 bytes, and index "4096" is read as decimal 0x1000. The
  // value is shown at its size: -1 at size 4 becomes 0xFFFFFFFF (4294967295). The subindex prints
  // as two hex digits.
  const std::vector<Case> cases = {
      {"sdo read 2 0x6000:1 --size 1", 0xAB, "ORVX_GetSdoObject(2,0x6000,1,1)",
       "0x6000:0x01 = 0xAB (171)\n"},
      {"sdo read 2 0x1018:0x2 --size 2", 0xFFFE, "ORVX_GetSdoObject(2,0x1018,2,2)",
       "0x1018:0x02 = 0xFFFE (65534)\n"},
      {"sdo read 0 4096:0", -1, "ORVX_GetSdoObject(0,0x1000,0,4)",
       "0x1000:0x00 = 0xFFFFFFFF (4294967295)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lib.calls.clear();
    lib.sdoValue = c.value;
    Result r = run(c.line);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(lib.callsOf("ORVX_GetSdoObject"), std::vector<std::string>{c.call});
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(lib.callsOf("ORVX_Start").empty());  // the mailbox needs no cyclic task
  }
}

TEST_F(ToolTest, SdoWriteSendsTheValueAndAbortsShowTheirCode) {
  // -2 with --size 2 is sent as 0xFFFE (65534), the low two bytes of the value.
  Result write = run("sdo write 1 0x8000:9 -2 --size 2");
  EXPECT_EQ(write.status, kExitOk) << write.err;
  EXPECT_EQ(lib.callsOf("ORVX_SetSdoObject"),
            std::vector<std::string>{"ORVX_SetSdoObject(1,0x8000,9,2,0xFFFE)"});
  EXPECT_EQ(write.out, "0x8000:0x09 <- 0xFFFE (65534)\n");

  // With code 63 both read and write failures add the abort code and its text after the code name.
  lib.sdoCode = 63;
  lib.abortCode = 0x06020000;
  for (const char* line : {"sdo read 1 0x7000:1", "sdo write 1 0x7000:1 5"}) {
    Result r = run(line);
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_NE(r.err.find(" failed: 63 (MailboxTransferError), abort code 0x06020000 (abort "
                         "text of 0x6020000)\n"),
              std::string::npos)
        << r.err;
  }
  lib.sdoCode = 0;
  lib.sdoValue = 0x1234;
  // JSON gives index and subIndex in decimal, e.g. 0x1018 = 4120, and the value unsigned next to a
  // hex string: 0x1234 = 4660.
  EXPECT_EQ(run("sdo read 1 0x1018:2 --size 2 --json").out,
            R"({"device":1,"access":"read","index":4120,"subIndex":2,"size":2,"value":4660,)"
            R"("hex":"0x1234"})"
            "\n");
  EXPECT_EQ(run("sdo write 1 0x8000:9 -2 --size 2 --json").out,
            R"({"device":1,"access":"write","index":32768,"subIndex":9,"size":2,"value":65534,)"
            R"("hex":"0xFFFE"})"
            "\n");
  // Code 62 has no abort code, so the message ends after the code name.
  lib.sdoCode = 62;
  EXPECT_EQ(run("sdo read 1 0x7000:1").err,
            "orvx: ORVX_GetSdoObject failed: 62 (NoMailboxResponse)\n");
}

TEST_F(ToolTest, IoCommandsRunInsideTheCyclicTask) {
  struct Case {
    std::string line, call, out;
  };
  // DI bytes show in hex and binary. AI values print signed with their 16-bit hex, e.g. -3 as
  // 0xFFFD. AO without --range uses range 0, and -1 is sent as 0xFFFF.
  const std::vector<Case> cases = {
      {"di 1 1", "ORVX_ReadDI(1,1)", "port 1 = 0x05 (00000101)\n"},
      {"do 1 0 0x81", "ORVX_WriteDO(1,0,0x81)", "port 0 <- 0x81\n"},
      {"ai 1 2", "ORVX_ReadAIH(1,2)", "channel 2 = -3 (0xFFFD)\n"},
      {"ao 1 0 0x4000 --voltage --range 2", "ORVX_WriteAOVoltageH(1,0,2,0x4000)",
       "channel 0 <- 0x4000 (voltage, range 2)\n"},
      {"ao 1 3 -1 --current", "ORVX_WriteAOCurrentH(1,3,0,0xFFFF)",
       "channel 3 <- 0xFFFF (current, range 0)\n"},
  };
  lib.diValue = 0x05;
  lib.aiCodes = {0, 0, -3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lib.calls.clear();
    Result r = run(c.line + " --period 5");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, c.out);
    // Keeps only the task start, stop, Close and the command's own I/O call, dropping lookups such
    // as device info, so their order can be compared.
    std::vector<std::string> order;
    for (const std::string& call : lib.calls) {
      if (call.starts_with("ORVX_Start") || call.starts_with("ORVX_Stop") ||
          call.starts_with("ORVX_Close") || call == c.call) {
        order.push_back(call);
      }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ORVX_StartDeviceOpTask(0,5,100)", c.call,
                                               "ORVX_StopDeviceOpTask(0)", "ORVX_Close()"}));
  }
}

// sleptMs adds up the sleeps requested by the tool. After a DO write it waits at least three
// periods, 3 × 20 = 60 ms. With --hold the wait is at least the hold time.
TEST_F(ToolTest, OutputsAreLeftSeveralCyclesBeforeTheTaskStops) {
  Result r = run("do 3 0 1 --period 20");
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_GE(sleptMs, 3u * 20u);
  sleptMs = 0;
  r = run("ao 3 0 1 --voltage --hold 700");
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_GE(sleptMs, 700u);
}

TEST_F(ToolTest, ReadBackReadsTheSamePortAfterTheOutputWasHeld) {
  lib.diValue = 0xA5;
  // --read-back reads the input port with the output's number (2) only after the hold. The write
  // therefore comes before the read, and both results are printed.
  Result r = run("do 1 2 0xA5 --read-back --hold 50");
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, "port 2 <- 0xA5\ninput port 2 = 0xA5 (10100101)\n");
  std::vector<std::string> io;
  for (const std::string& call : lib.calls) {
    if (call.starts_with("ORVX_WriteDO") || call.starts_with("ORVX_ReadDI")) io.push_back(call);
  }
  EXPECT_EQ(io, (std::vector<std::string>{"ORVX_WriteDO(1,2,0xA5)", "ORVX_ReadDI(1,2)"}));
}

TEST_F(ToolTest, FailuresAroundIoStillStopAndClose) {
  struct Case {
    std::string line;
    int16_t startCode, ioCode;
    std::string err;
  };
  // pdo 8 fails in ORVX_GetDeviceInfo with 2 even though startCode and ioCode are 0. The lookup
  // rejects the position before any I/O.
  const std::vector<Case> cases = {
      {"di 1 0", 9, 0, "orvx: ORVX_StartDeviceOpTask failed: 9 (NotOperational)\n"},
      {"di 1 9", 0, 55, "orvx: ORVX_ReadDI failed: 55 (ChannelOutOfRange)\n"},
      {"ao 1 0 1 --current", 0, 14, "orvx: ORVX_WriteAOCurrentH failed: 14 (NoSuchChannels)\n"},
      {"pdo 8", 0, 0, "orvx: ORVX_GetDeviceInfo failed: 2 (DeviceOutOfRange)\n"},
  };
  // Whichever step fails, stdout stays empty and the last call is ORVX_Close, so the segment is
  // closed on every failure path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lib.calls.clear();
    lib.startCode = c.startCode;
    lib.ioCode = c.ioCode;
    Result r = run(c.line);
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(lib.calls.empty());
    EXPECT_EQ(lib.calls.back(), "ORVX_Close()");
  }
  // A device out of range is found before the task is started.
  EXPECT_TRUE(lib.callsOf("ORVX_Start").empty());
}

TEST_F(ToolTest, AnalogInputMarkersAreFailuresNotValues) {
  struct Case {
    int32_t code;
    int status;
    std::string out, err;
  };
  // A marker is told apart from a reading by the full int32 value, not by its 16 bits. -1 is a
  // normal value printed as 0xFFFF, while 0xFFFF (65535) is the incomplete-cycle marker. 0xEFFF
  // means the device has no readable inputs.
  const std::vector<Case> cases = {
      {-1, kExitOk, "channel 0 = -1 (0xFFFF)\n", ""},
      {32767, kExitOk, "channel 0 = 32767 (0x7FFF)\n", ""},
      {0xEFFF, kExitFailure, "",
       "orvx: device 1 has no analog inputs ORVX_ReadAIH can read (it left the marker 0xEFFF)\n"},
      {0xFFFF, kExitFailure, "",
       "orvx: ORVX_ReadAIH read nothing: the last cycle was incomplete (it left the marker "
       "0xFFFF)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    lib.aiCodes = {c.code};
    Result r = run("ai 1 0");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(ToolTest, AnalogInputCountReadsConsecutiveChannels) {
  // aiCodes is indexed by channel. Starting at channel 1 with --count 3 reads channels 1, 2 and 3,
  // and -20 prints as 0xFFEC.
  lib.aiCodes = {0, 10, -20, 30};
  Result r = run("ai 1 1 --count 3");
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(
      lib.callsOf("ORVX_ReadAIH"),
      (std::vector<std::string>{"ORVX_ReadAIH(1,1)", "ORVX_ReadAIH(1,2)", "ORVX_ReadAIH(1,3)"}));
  EXPECT_EQ(r.out, "channel 1 = 10 (0x000A)\nchannel 2 = -20 (0xFFEC)\nchannel 3 = 30 (0x001E)\n");
}

TEST_F(ToolTest, PdoCutsTheDevicesBytesOutOfTheImages) {
  struct Case {
    std::string line, out;
  };
  // Text uses "byte" for one and "bytes" otherwise, with hex pairs. JSON lists decimals. Device 2
  // has no process data, so both arrays are empty.
  const std::vector<Case> cases = {
      {"pdo 3", "outputs  1 byte  33\ninputs   1 byte  B1\n"},
      {"pdo 1", "outputs  2 bytes  11 22\ninputs   2 bytes  A1 A2\n"},
      {"pdo 0 --json", R"({"position":0,"outputs":[],"inputs":[1,2,3,4,5,6]})"
                       "\n"},
      {"pdo 2 --json", R"({"position":2,"outputs":[],"inputs":[]})"
                       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lib.calls.clear();
    Result r = run(c.line);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, c.out);
    // The whole images are read: 3 output and 9 input bytes.
    EXPECT_EQ(lib.callsOf("ORVX_GetRxPDOData"), std::vector<std::string>{"ORVX_GetRxPDOData(3)"});
    EXPECT_EQ(lib.callsOf("ORVX_GetTxPDOData"), std::vector<std::string>{"ORVX_GetTxPDOData(9)"});
    EXPECT_EQ(lib.callsOf("ORVX_Start").size(), 1u);
  }
}

// Each sample's time is its index × interval: 0, 250, 500. No sleep follows the last sample, so
// the sleeps total 500 ms. In JSON, 177 is device 3's input byte 0xB1.
TEST_F(ToolTest, WatchPrintsOneLinePerSampleAtTheInterval) {
  Result text = run("watch 1 --count 3 --interval 250");
  EXPECT_EQ(text.status, kExitOk) << text.err;
  EXPECT_EQ(text.out,
            "       0 ms  A1 A2\n"
            "     250 ms  A1 A2\n"
            "     500 ms  A1 A2\n");
  EXPECT_EQ(sleptMs, 500u);
  Result json = run("watch 3 --count 2 --interval 10 --json");
  EXPECT_EQ(json.out, R"({"sample":0,"timeMs":0,"inputs":[177]})"
                      "\n"
                      R"({"sample":1,"timeMs":10,"inputs":[177]})"
                      "\n");
}

TEST_F(ToolTest, WatchStopsOnRequestAndClosesTheSegment) {
  // onSleep sets stop during the first sleep. sleptMs staying under 1000 shows that the interval
  // is slept in smaller steps, with stop checked between them. The task is still stopped once and
  // the segment closed.
  onSleep = [this] { stop = true; };
  Result r = run("watch 1 --interval 1000");
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, "       0 ms  A1 A2\n");
  // The stop is seen within one sleep step, not after the whole interval.
  EXPECT_LT(sleptMs, 1000u);
  EXPECT_EQ(lib.calls.back(), "ORVX_Close()");
  EXPECT_EQ(lib.callsOf("ORVX_StopDeviceOpTask").size(), 1u);
}

}  // namespace
}  // namespace orvx::cli

namespace orvx::cli {
namespace {

TEST_F(ToolTest, StatesListsEveryDeviceOutsideTheRequestedStateWithItsReason) {
  // With no failure, all 4 devices reach OP once the cyclic task starts, so only a summary line is
  // printed.
  Result all = run("states --adapter 0");
  EXPECT_EQ(all.status, kExitOk) << all.err;
  EXPECT_EQ(all.out, "adapter 0 (eth0): all 4 devices in OP\n");
  EXPECT_EQ(lib.callsOf("ORVX_Start").size(), 1u) << "OP comes with the cyclic task";

  // Devices whose alStatus is not OP are listed with state name, AL status code and its text. 0x12
  // shows as PRE-OP+ERROR and 0x04 as SAFE-OP. The exit status is a failure, but err stays empty
  // because the table explains it.
  lib.startCode = 9;  // NotOperational: the devices below say why
  lib.devices[1].alStatus = 0x12;
  lib.devices[1].alStatusCode = 0x001D;
  lib.devices[3].alStatus = 0x04;
  Result some = run("states --adapter 0");
  EXPECT_EQ(some.status, kExitFailure);
  EXPECT_EQ(some.out,
            "adapter 0 (eth0): 2 of 4 devices not in OP\n"
            "pos  name     state         AL status code  why\n"
            "  1  QM-7112  PRE-OP+ERROR  0x001D          AL text of 0x1D\n"
            "  3  QM-7107  SAFE-OP       0x0000          AL text of 0x0\n");
  EXPECT_EQ(some.err, "");

  lib.calls.clear();
  // --state SAFE-OP asks ORVXS_RequestState for 4 instead of starting the task. Device 3 (alStatus
  // 0x04) is then in the state, and the other 3 are not.
  Result json = run("states --adapter 0 --state SAFE-OP --json");
  EXPECT_EQ(json.status, kExitFailure);
  EXPECT_EQ(lib.callsOf("ORVXS_RequestState"), std::vector<std::string>{"ORVXS_RequestState(4)"});
  EXPECT_TRUE(lib.callsOf("ORVX_Start").empty());
  EXPECT_TRUE(json.out.starts_with(R"({"requested":"SAFE-OP","deviceCount":4,"notInState":3,)"))
      << json.out;
  EXPECT_NE(json.out.find(R"({"position":3,"name":"QM-7107","inState":1,"state":"SAFE-OP",)"),
            std::string::npos)
      << json.out;
}

}  // namespace
}  // namespace orvx::cli
