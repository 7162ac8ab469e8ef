/*
 * Checks the version and delay entry points. versionNumber packs four version parts into one
 * decimal number, readLibraryVersion and ORVX_GetDllVer read the version from a file, and
 * ORVX_DelayUs waits on the monotonic clock.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Orvxlib.h"
#include "api/version.h"
#include "platform/clock.h"

namespace orvx {
namespace {

// Parts weigh 1000000, 10000, 100 and 1. So 1,2,3,4 gives 1020304, and 2147,48,36,47 reaches
// 2147483647, the largest int32_t.
TEST(LibraryVersion, NumberWeighsTheFourParts) {
  const struct {
    FileVersion version;
    int32_t number;
  } cases[] = {
      {{1, 2, 3, 4}, 1020304},
      {{1, 0, 0, 1}, 1000001},
      {{0, 99, 99, 99}, 999999},
      {{2147, 48, 36, 47}, 2147483647},
  };
  for (const auto& c : cases) EXPECT_EQ(versionNumber(c.version), c.number) << c.number;
}

TEST(LibraryVersion, FileWithoutVersionGivesOneAndLeavesTheOutput) {
  char path[] = "/tmp/orvx-noversion-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(path) << "not a library";
  // This test program carries the library code but not the library's version note.
  for (const std::string& file : {std::string(path), std::string("/proc/self/exe")}) {
    int32_t version = -42;
    EXPECT_EQ(readLibraryVersion(file, version), 1) << file;
    EXPECT_EQ(version, -42) << file;
  }
  std::remove(path);
  int32_t version = -42;
  // Called in this program, ORVX_GetDllVer finds no version note either, so it also returns 1.
  EXPECT_EQ(ORVX_GetDllVer(&version), 1);
  EXPECT_EQ(version, -42);
}

TEST(LibraryVersion, SharedLibraryReportsTheProjectVersion) {
  void* library = dlopen(ORVX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto getDllVer = reinterpret_cast<int16_t (*)(int32_t*)>(dlsym(library, "ORVX_GetDllVer"));
  ASSERT_NE(getDllVer, nullptr);
  int32_t version = -42;
  EXPECT_EQ(getDllVer(&version), 0);
  EXPECT_EQ(version, versionNumber({ORVX_VERSION_MAJOR, ORVX_VERSION_MINOR, ORVX_VERSION_BUILD,
                                    ORVX_VERSION_REVISION}));
  // A null output returns 56, which returnCodeName names InvalidArgument.
  EXPECT_EQ(getDllVer(nullptr), 56);
  dlclose(library);
}

TEST(Delay, WaitsAtLeastTheGivenTime) {
  for (uint32_t micros : {0u, 150u, 2500u}) {
    uint64_t start = monotonicMicros();
    EXPECT_EQ(ORVX_DelayUs(micros), 0);
    // Only a lower bound is checked, since the wait may run longer.
    EXPECT_GE(monotonicMicros() - start, micros);
  }
}

}  // namespace
}  // namespace orvx
