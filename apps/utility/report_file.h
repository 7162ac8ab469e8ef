// Report.csv: what the test panel's analog-input page shows, saved as text.
#pragma once

#include <string>
#include <vector>

namespace orvx::utility {

inline constexpr const char* kReportFileName = "Report.csv";

struct AnalogInputReport {
  std::string device;       // the panel's caption
  std::string triggerMode;  // "SW"
  std::string rate;         // the sampling rate box
  std::string range;        // the selected range's text
  bool hexadecimal = false;
  std::vector<std::string> channels;  // the channel numbers shown
  std::vector<std::string> values;    // the values shown, one per channel
  std::string time;                   // "YYYY-MM-DD HH:MM:SS"
};

// The report's eight lines, fields separated by ",".
std::vector<std::string> reportLines(const AnalogInputReport& report);

// Writes the lines (CR LF ends), replacing an older file; false when it cannot be written.
bool writeReport(const std::string& path, const std::vector<std::string>& lines);

}  // namespace orvx::utility
