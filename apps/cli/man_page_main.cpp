// Writes orvx.1 for the build: orvx-man-page VERSION DATE > orvx.1
#include <iostream>

#include "man_page.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: orvx-man-page VERSION DATE\n";
    return 2;
  }
  std::cout << orvx::cli::manPage(argv[1], argv[2]);
  return std::cout ? 0 : 1;
}
