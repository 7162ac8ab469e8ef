/*
 * Tests adapter numbering through getAdapterInfo and the redundant adapter choice through
 * setRedundantAdapter, on a Library fed by a fake link provider. The fixture resets the library's
 * adapter table and drive list, fills the caller's description buffer and a guard after it with a
 * marker byte, and sets the count to a sentinel, so each test can tell exactly what a call wrote.
 * provide() installs a provider that lists the given adapters and reports the given success; its
 * open never yields a link. TearDown installs an empty provider so the fake does not leak into
 * later tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Orvxlib.h"
#include "api/library_api.h"
#include "master/frame_link.h"

namespace orvx {
namespace {

class AdapterApi : public ::testing::Test {
 protected:
  void SetUp() override {
    library.adapters.count = 0;
    // -1 is a value no successful call writes, so the redundant case table can see each change.
    library.adapters.redundant = -1;
    library.devices.driveList = DriveList{};
    std::memset(description_, kUntouched, sizeof description_);
  }
  void TearDown() override { setLinkProvider({}); }

  void provide(std::vector<AdapterInfo> adapters, bool listed = true) {
    // listed is what the listing call returns; false stands for an enumeration that failed.
    setLinkProvider({[adapters, listed](std::vector<AdapterInfo>& out) {
                       out = adapters;
                       return listed;
                     },
                     [](const std::string&) { return std::unique_ptr<FrameLink>(); }});
  }

  // True only if neither the 128 bytes nor the guard after them were written.
  bool descriptionUntouched() const {
    for (char c : description_) {
      if (c != kUntouched) return false;
    }
    return true;
  }

  static constexpr char kUntouched = '\x5A';
  // The caller's 128-byte buffer followed by a guard that must never be written.
  char description_[ORVX_ADAPTER_DESCRIPTION_SIZE + 16];
  // -7 is a value a call never reports as a count, so a test can tell when the count was left
  // alone.
  int16_t count_ = -7;
  Library library;
};

// Both WAN Miniport entries are dropped, so eth0 becomes adapter 0 and eth1 adapter 1; index 1
// returns "eth1", and the empty names[2] shows no stale name past the count.
TEST_F(AdapterApi, NumbersAdaptersAndSkipsWanMiniports) {
  provide({{"eth0", "eth0 (Intel I210)"},
           {"wan0", "WAN Miniport (IP)"},
           {"eth1", "eth1"},
           {"wan1", "WAN Miniport"}});
  EXPECT_EQ(getAdapterInfo(library, &count_, 1, description_), 0);
  EXPECT_EQ(count_, 2);
  EXPECT_STREQ(description_, "eth1");
  EXPECT_EQ(library.adapters.count, 2);
  EXPECT_STREQ(library.adapters.names[0].data(), "eth0");
  EXPECT_STREQ(library.adapters.names[1].data(), "eth1");
  EXPECT_STREQ(library.adapters.names[2].data(), "");
}

// A failing listing and a WAN-only listing both return 6 without writing the count or the
// description, and they empty the table, so the old count of 3 no longer lets adapter 0 be chosen.
TEST_F(AdapterApi, NoUsableAdapterGivesSixAndLeavesTheCountAlone) {
  const std::vector<AdapterInfo> onlyWan = {{"w0", "WAN Miniport (PPTP)"}, {"w1", "WAN Miniport"}};
  for (bool listed : {true, false}) {
    library.adapters.count = 3;  // from an earlier call
    provide(listed ? onlyWan : std::vector<AdapterInfo>{}, listed);
    EXPECT_EQ(getAdapterInfo(library, &count_, 0, description_), 6);
    EXPECT_EQ(count_, -7);
    EXPECT_TRUE(descriptionUntouched());
    // The name table was cleared, so no adapter number may stay valid.
    EXPECT_EQ(library.adapters.count, 0);
    EXPECT_EQ(setRedundantAdapter(library, 0), 3);
  }
}

// With two adapters, index 2 still returns 0 and reports the count, but no description is copied.
TEST_F(AdapterApi, IndexBeyondTheCountLeavesTheDescriptionUntouched) {
  provide({{"eth0", "eth0"}, {"eth1", "eth1"}});
  EXPECT_EQ(getAdapterInfo(library, &count_, 2, description_), 0);
  EXPECT_EQ(count_, 2);
  EXPECT_TRUE(descriptionUntouched());
}

// Of 130 listed adapters, 128 are kept: index 128 is past the end, and index 127 is the last one
// kept.
TEST_F(AdapterApi, KeepsAtMost128Adapters) {
  std::vector<AdapterInfo> many;
  for (int i = 0; i < 130; ++i)
    many.push_back({"if" + std::to_string(i), "nic " + std::to_string(i)});
  provide(many);
  EXPECT_EQ(getAdapterInfo(library, &count_, 128, description_), 0);
  EXPECT_EQ(count_, 128);
  EXPECT_TRUE(descriptionUntouched());
  EXPECT_EQ(getAdapterInfo(library, &count_, 127, description_), 0);
  EXPECT_STREQ(description_, "nic 127");
  EXPECT_STREQ(library.adapters.names[127].data(), "if127");
}

// A 300-character description is cut to 127 characters plus the terminator, and every guard byte
// from 128 on stays untouched.
TEST_F(AdapterApi, LongDescriptionStaysInsideTheCallersBuffer) {
  provide({{"eth0", std::string(300, 'd')}});
  EXPECT_EQ(getAdapterInfo(library, &count_, 0, description_), 0);
  EXPECT_EQ(std::strlen(description_), ORVX_ADAPTER_DESCRIPTION_SIZE - 1);
  for (size_t i = ORVX_ADAPTER_DESCRIPTION_SIZE; i < sizeof description_; ++i) {
    EXPECT_EQ(description_[i], kUntouched) << "guard byte " << i;
  }
}

TEST_F(AdapterApi, NullPointersAreRejected) {
  provide({{"eth0", "eth0"}});
  EXPECT_EQ(getAdapterInfo(library, nullptr, 0, description_), 56);
  EXPECT_EQ(getAdapterInfo(library, &count_, 0, nullptr), 56);
  EXPECT_EQ(count_, -7);
}

// After counting two adapters, 1 is accepted, while 2 and 0xFFFF return 3 and leave the choice at
// 1; 0 is accepted again.
TEST_F(AdapterApi, RedundantAdapterMustBeBelowTheCount) {
  provide({{"eth0", "eth0"}, {"eth1", "eth1"}});
  EXPECT_EQ(setRedundantAdapter(library, 0), 3);  // nothing numbered yet
  ASSERT_EQ(getAdapterInfo(library, &count_, 0, description_), 0);
  const struct {
    uint16_t adapter;
    int16_t result;
    int8_t redundant;
  } cases[] = {{1, 0, 1}, {2, 3, 1}, {0xFFFF, 3, 1}, {0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(setRedundantAdapter(library, c.adapter), c.result) << c.adapter;
    EXPECT_EQ(library.adapters.redundant, c.redundant) << c.adapter;
  }
}

}  // namespace
}  // namespace orvx
