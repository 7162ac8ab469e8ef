/*
 * Turns an analog-input report into eight comma-separated lines and writes them with CR LF
 * endings, replacing any older file.
 */
#include "report_file.h"

#include <fstream>

namespace orvx::utility {
namespace {

// Appends each field after a comma: "Input Channel" with {"0","1"} gives "Input Channel,0,1", and
// no fields gives the head alone.
std::string joined(std::string head, const std::vector<std::string>& fields) {
  for (const std::string& field : fields) head += "," + field;
  return head;
}

}  // namespace

std::vector<std::string> reportLines(const AnalogInputReport& report) {
  return {
      "Device," + report.device,
      "Trigger Mode ," + report.triggerMode,
      "Sampling Rate(Hz) ," + report.rate,
      "Range," + report.range,
      joined("Input Channel", report.channels),
      joined(report.hexadecimal ? "Hexadecimal" : "Voltage", report.values),
      "",
      "Report Time," + report.time,
  };
}

bool writeReport(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  for (const std::string& line : lines) file << line << "\r\n";
  // Closing before the check lets a failed final flush also show up as false.
  file.close();
  return !file.fail();
}

}  // namespace orvx::utility
