// The programs' platform layer: loading the library by name, the about windows' system line and
// presence checks, status texts and the shared start-up steps.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "library_loader.h"
#include "os_info.h"
#include "presence.h"
#include "segment_startup.h"
#include "status_text.h"

namespace orvx::app {
namespace {

// A loader whose only path cannot be opened still hands out a table of callable functions. The two
// calls here return kLibraryUnavailable instead of crashing, failure() repeats the open error, and
// path() stays empty because no file was taken.
TEST(LibraryLoading, AMissingFileLeavesEveryFunctionAnsweringUnavailable) {
  LibraryLoader missing({"/nonexistent/libOrvxlib.so"});
  EXPECT_FALSE(missing.opened());
  // Only the start of the message is fixed: the library's file name, then the tried path on an
  // indented line. The text after the folder is left unchecked.
  EXPECT_TRUE(missing.openError().starts_with("cannot load libOrvxlib.so:\n  /nonexistent/"))
      << missing.openError();
  int16_t count = 0;
  char description[ORVX_ADAPTER_DESCRIPTION_SIZE] = {};
  EXPECT_EQ(missing.table().getAdapterInfo(&count, 0, description), kLibraryUnavailable);
  EXPECT_EQ(missing.table().setDeviceId(0, 1), kLibraryUnavailable);
  EXPECT_EQ(missing.failure(), missing.openError());
  EXPECT_EQ(missing.path(), "");
}

// libc.so.6 opens but has no ORVX_Init, so the loader opens the file and still has to stub the one
// function it could not find.
TEST(LibraryLoading, AFunctionTheFileLacksAnswersUnavailableWithItsName) {
  LibraryLoader foreign({"libc.so.6"});
  ASSERT_TRUE(foreign.opened());
  int32_t devices = 5;
  EXPECT_EQ(foreign.table().init(0, &devices), kLibraryUnavailable);
  EXPECT_EQ(devices, 5);  // nothing was done
  EXPECT_EQ(foreign.failure(), "libOrvxlib.so has no function ORVX_Init");
}

// ORVX_LIBRARY_PATH is defined by the build to point at the library it produced, and path() must
// report exactly that path.
TEST(LibraryLoading, TheBuiltLibraryIsFoundAndCalled) {
  LibraryLoader built({ORVX_LIBRARY_PATH});
  ASSERT_TRUE(built.opened()) << built.openError();
  EXPECT_EQ(built.path(), ORVX_LIBRARY_PATH);
  int16_t count = 0;
  char description[ORVX_ADAPTER_DESCRIPTION_SIZE] = {};
  EXPECT_EQ(built.table().getAdapterInfo(&count, 0, description), 0);  // loopback at least
  EXPECT_GE(count, 1);
  const Presence presence = orvxLibraryPresence(built);
  EXPECT_TRUE(presence.found);
  EXPECT_FALSE(presence.version.empty());
}

int16_t givenInit(uint16_t, int32_t* count) {
  *count = 3;
  return 0;
}

// A loader built from a table keeps the functions that were set and fills the rest with stubs.
// Calling the unset close names ORVX_Close, just as a symbol missing from a file is named.
TEST(LibraryLoading, AGivenTableServesItsFunctionsAndStubsTheRest) {
  LibraryTable table;
  table.init = givenInit;
  LibraryLoader given(table);
  int32_t count = 0;
  EXPECT_EQ(given.table().init(0, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(given.table().close(), kLibraryUnavailable);
  EXPECT_EQ(given.failure(), "libOrvxlib.so has no function ORVX_Close");
}

// The first three numbers of a record pick a Windows name: 2,6,3 gives the 8.1/10/11 line, while
// 2,10,0 matches none and falls back to plain OS. With zeros there, the kernel name and release
// are printed instead, and the last field chooses 64-Bit or 32-Bit.
TEST(OsInfo, NamesTheSystemOfAVersionRecord) {
  const struct {
    OsVersionRecord record;
    const char* line;
  } cases[] = {
      {{1, 4, 10, "", "", false}, "Windows 95/98/ME 32-Bit"},
      {{2, 4, 0, "", "", false}, "Windows NT 32-Bit"},
      {{2, 5, 0, "", "", false}, "Windows 2000 32-Bit"},
      {{2, 5, 1, "", "", false}, "Windows XP 32-Bit"},
      {{2, 5, 2, "", "", true}, "Windows Server 2003 64-Bit"},
      {{2, 6, 0, "", "", true}, "Windows VISTA/Server 2008 64-Bit"},
      {{2, 6, 1, "", "", true}, "Windows 7/Server 2008 R2 64-Bit"},
      {{2, 6, 2, "", "", true}, "Windows 8/Server 2012 64-Bit"},
      {{2, 6, 3, "", "", true}, "Windows 8.1/10/11 64-Bit"},
      {{2, 10, 0, "", "", true}, "OS 64-Bit"},
      {{0, 0, 0, "Linux", "6.1.0-18-amd64", true}, "Linux 6.1.0-18-amd64 64-Bit"},
      {{0, 0, 0, "Linux", "5.10.0-armmp", false}, "Linux 5.10.0-armmp 32-Bit"},
  };
  for (const auto& c : cases) EXPECT_EQ(osLine(c.record), c.line);
  // s390 against s390x shows that the 64-bit suffix decides, not the family name.
  for (const char* machine : {"x86_64", "aarch64", "ppc64le", "s390x", "riscv64"}) {
    EXPECT_TRUE(is64BitMachine(machine)) << machine;
  }
  for (const char* machine : {"i686", "armv7l", "s390", "mips"}) {
    EXPECT_FALSE(is64BitMachine(machine)) << machine;
  }
  EXPECT_FALSE(currentOsRecord().kernelName.empty());
}

// libpcap.so.1.10.3 yields 1.10.3. A bare libpcap.so, a tail with a letter such as 1a, or an empty
// tail after the dot all yield an empty version.
TEST(Presence, TheCaptureLibraryIsFoundWithTheVersionOfItsFile) {
  const std::map<std::string, std::string> names = {{"libpcap.so.1.10.3", "1.10.3"},
                                                    {"libpcap.so.0.8", "0.8"},
                                                    {"libpcap.so", ""},
                                                    {"libpcap.so.1a", ""},
                                                    {"libpcap.so.", ""}};
  for (const auto& [name, version] : names) EXPECT_EQ(versionInLibraryName(name), version) << name;
  const Presence capture = captureLibraryPresence();
  EXPECT_TRUE(capture.found) << capture.path;
  EXPECT_NE(capture.path.find("libpcap"), std::string::npos) << capture.path;
}

// Codes of zero and above follow the label after a blank, and a negative code comes right after
// the colon. kLibraryUnavailable, shown as -1, also gets the loader's open error on its own line.
TEST(StatusText, CodesAreAppendedAsTheMessagesAppendThem) {
  LibraryLoader missing({"/nonexistent/libOrvxlib.so"});
  EXPECT_EQ(statusMessage("Error Code:", 5, missing), "Error Code: 5");
  EXPECT_EQ(statusMessage("Error Code:", 0, missing), "Error Code: 0");
  EXPECT_EQ(statusMessage("Error Code:", -201, missing), "Error Code:-201");
  EXPECT_EQ(statusMessage("Error Code:", kLibraryUnavailable, missing),
            "Error Code:-1\n" + missing.openError());
}

// A library that writes names as ORVX_GetDeviceName does: 20 blanks and a terminator, then the
// name with its terminator over the start.
std::map<uint32_t, std::string> names;

int16_t writeName(uint32_t device, char* buffer) {
  std::memset(buffer, ' ', 20);
  buffer[20] = '\0';
  const std::string& name = names[device];
  // For the 21-character name, 22 bytes are copied: its last letter lands on buffer[20] and the
  // terminator on buffer[21]. This leaves no terminator within the 20 characters, so callers must
  // pass at least 41 bytes.
  std::memcpy(buffer, name.c_str(), std::min<size_t>(name.size() + 1, 41));
  return device == 3 ? 2 : 0;
}

TEST(SegmentStartup, ListedNamesAreCutAtTheTerminatorOrElseAtABlank) {
  names = {{0, "QN4-05"}, {1, "small mailbox"}, {2, "LONG NAME OF 22 CHARS"}, {3, "x"}};
  LibraryTable lib;
  lib.getDeviceName = writeName;
  std::string name;
  EXPECT_EQ(readListedName(lib, 0, name), 0);
  EXPECT_EQ(name, "QN4-05");
  readListedName(lib, 1, name);
  EXPECT_EQ(name, "small mailbox");
  readListedName(lib, 2, name);  // no terminator within 20 characters: cut at the first blank
  EXPECT_EQ(name, "LONG");
  EXPECT_EQ(readListedName(lib, 3, name), 2);
}

// Only adapter 1 initialises, with 4 devices; any other adapter fails with status 4 and a count of
// 0.
int16_t initSecond(uint16_t adapter, int32_t* count) {
  *count = adapter == 1 ? 4 : 0;
  return adapter == 1 ? 0 : 4;
}

// With 3 adapters, adapter 0 fails and is reported, adapter 1 succeeds and index 1 is returned
// with count 4, and adapter 2 is never tried. With one adapter nothing succeeds, so -1 comes back
// and count keeps the 0 of the failed try.
TEST(SegmentStartup, TheFirstAdapterThatInitialisesIsKept) {
  LibraryTable lib;
  lib.init = initSecond;
  std::vector<int> failed;
  int32_t count = -1;
  EXPECT_EQ(initFirstAdapter(lib, 3, count, [&](int a) { failed.push_back(a); }), 1);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(failed, std::vector<int>{0});
  failed.clear();
  EXPECT_EQ(initFirstAdapter(lib, 1, count, [&](int a) { failed.push_back(a); }), -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(failed, std::vector<int>{0});
}

}  // namespace
}  // namespace orvx::app
