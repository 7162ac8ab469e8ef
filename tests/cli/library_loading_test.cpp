// The real orvx program and how it finds libOrvxlib.so: lazily, by ORVX_LIBRARY when that is
// set, and with every function it needs.
#include "orvx_process.h"

#include <gtest/gtest.h>

namespace orvx::cli::testing {
namespace {

TEST(LibraryLoading, HelpAndBadLinesNeedNoLibrary) {
  ProcessResult help = runOrvx({"watch", "--help"}, {"ORVX_LIBRARY=/nonexistent/libOrvxlib.so"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_TRUE(help.out.starts_with("usage: orvx watch N")) << help.out;
  ProcessResult bad = runOrvx({"di", "1"}, {"ORVX_LIBRARY=/nonexistent/libOrvxlib.so"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(bad.err.starts_with("orvx: missing argument PORT\n")) << bad.err;
}

TEST(LibraryLoading, AMissingOrForeignLibraryIsReportedWithStatusOne) {
  ProcessResult missing = runOrvx({"adapters"}, {"ORVX_LIBRARY=/nonexistent/libOrvxlib.so"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("orvx: cannot load libOrvxlib.so:\n")) << missing.err;
  EXPECT_NE(missing.err.find("/nonexistent/libOrvxlib.so"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");

  ProcessResult foreign = runOrvx({"adapters"}, {"ORVX_LIBRARY=libc.so.6"});
  EXPECT_EQ(foreign.status, 1);
  EXPECT_EQ(foreign.err, "orvx: libOrvxlib.so has no function ORVX_GetAdapterInfo\n");
}

// The library as built exports everything the tool resolves, and the tool lists its adapters
// through it (the loopback interface is always there).
TEST(LibraryLoading, TheBuiltLibraryServesTheTool) {
  ProcessResult r = runOrvx({"adapters", "--json"}, {"ORVX_LIBRARY=" ORVX_LIBRARY_PATH});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(R"({"adapters":[{"number":0,"description":")")) << r.out;
  // "lo", or "lo (description)" where pcap has one.
  bool listsLoopback = r.out.find(R"("description":"lo")") != std::string::npos ||
                       r.out.find(R"("description":"lo ()") != std::string::npos;
  EXPECT_TRUE(listsLoopback) << r.out;
}

}  // namespace
}  // namespace orvx::cli::testing
