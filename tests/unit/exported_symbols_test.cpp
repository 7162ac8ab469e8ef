// The shared library must export exactly the functions its public headers declare.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> exportedSymbols(const std::string& library) {
  std::set<std::string> symbols;
  std::string command = "nm -D --defined-only '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return symbols;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) symbols.insert(name);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return symbols;
}

std::set<std::string> declaredFunctions(const std::string& header) {
  std::ifstream file(header);
  std::stringstream text;
  text << file.rdbuf();
  std::string source = text.str();
  std::set<std::string> names;
  // A declaration reads "ORVX_API <type> ORVX_Name(": the name is the word before the '('.
  for (size_t at = source.find("ORVX_API "); at != std::string::npos;
       at = source.find("ORVX_API ", at + 1)) {
    if (at >= 8 && source.compare(at - 8, 8, "#define ") == 0) continue;
    size_t paren = source.find('(', at);
    if (paren == std::string::npos) break;
    size_t end = source.find_last_not_of(" \t\n", paren - 1) + 1;
    size_t begin = source.find_last_of(" \t\n*", end - 1) + 1;
    names.insert(source.substr(begin, end - begin));
  }
  return names;
}

TEST(ExportedSymbols, AreExactlyThePublicFunctions) {
  std::set<std::string> declared = declaredFunctions(ORVX_PUBLIC_HEADER);
  ASSERT_TRUE(declared.count("ORVX_GetAdapterInfo")) << "header not parsed";
  // The service functions for diagnostic tools have a header of their own.
  const std::set<std::string> services = declaredFunctions(ORVX_SERVICE_HEADER);
  ASSERT_TRUE(services.count("ORVXS_ReadRegister")) << "service header not parsed";
  declared.insert(services.begin(), services.end());
  EXPECT_EQ(exportedSymbols(ORVX_LIBRARY_PATH), declared);
}

}  // namespace
