// The tool against a scripted library (fake_library.h): a fixture that runs one command line
// with the tool's time and sleeps under the test's control.
#pragma once

#include "fake_library.h"
#include "tool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace orvx::cli::testing {

inline constexpr uint32_t kPowerModule = 0x40f10005;

struct Result {
  int status;
  std::string out;
  std::string err;
  std::string notice;  // the line naming the adapter the tool chose, taken out of `err`
};

inline constexpr std::string_view kChoiceNotice = "orvx: using adapter ";

inline std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> result;
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Output image: device 1 (2 bytes), device 3 (1 byte); device 2 has under 8 bits and no
    // whole byte. Input image: device 0 (6 bytes), device 1 (2), device 3 (1).
    lib.devices = {
        {record(7, kPowerModule, 0, 48), "QN4-05", 6, 0, 0, "HW1", "SW2", {24.0f, 23.5f, 1.25f}},
        {record(300, 0x1bc8, 16, 16), "QM-7112   ", 2, 2},
        {record(0, 0x1bbd, 4, 4), "tiny", 1, 1},
        {record(9, 0x1bc3, 8, 8), "QM-7107", 1, 1},
    };
    lib.outputImage = {0x11, 0x22, 0x33};
    lib.inputImage = {1, 2, 3, 4, 5, 6, 0xA1, 0xA2, 0xB1};
  }

  Result run(const std::string& line) {
    return runWith(line, [this](std::string&) { return lib.table(); });
  }

  Result runWith(const std::string& line, LibrarySource source) {
    std::ostringstream out, err;
    Environment env;
    env.sleepMs = [this](uint32_t ms) {
      sleptMs += ms;
      nowMs += ms;
      if (onSleep) onSleep();
    };
    env.nowMs = [this] { return nowMs; };
    env.stop = &stop;
    env.variable = [this](const char* name) -> const char* {
      auto found = variables.find(name);
      return found == variables.end() ? nullptr : found->second.c_str();
    };
    env.hasAddress = [this](const std::string& interface) {
      return addressed.count(interface) != 0;
    };
    Tool tool(std::move(source), out, err, env);
    int status = tool.run(parseCommandLine(words(line)));
    Result result{status, out.str(), err.str(), {}};
    if (result.err.starts_with(kChoiceNotice)) {
      const size_t end = result.err.find('\n') + 1;
      result.notice = result.err.substr(0, end);
      result.err.erase(0, end);
    }
    return result;
  }

  // The calls that open and close the segment and run the task, in order.
  std::vector<std::string> lifecycle() const {
    std::vector<std::string> result;
    for (const std::string& call : lib.calls) {
      for (const char* name : {"ORVX_Init", "ORVX_Close", "ORVX_Start", "ORVX_Stop"}) {
        if (call.starts_with(name)) result.push_back(call);
      }
    }
    return result;
  }

  FakeLibrary lib;
  std::atomic<bool> stop{false};
  // The tool's environment variables and the interfaces that carry an address.
  std::map<std::string, std::string> variables{{"HOME", "/nonexistent"}};
  std::set<std::string> addressed;
  int64_t nowMs = 5000;
  uint32_t sleptMs = 0;
  std::function<void()> onSleep;
};

}  // namespace orvx::cli::testing
