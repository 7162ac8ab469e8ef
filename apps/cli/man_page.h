// orvx's manual page (orvx.1), made from the command table so that it says what --help says.
#pragma once

#include <string>

namespace orvx::cli {

// The page in man(7) markup, dated `date` ("2026-12-13") for version `version`.
std::string manPage(const std::string& version, const std::string& date);

}  // namespace orvx::cli
