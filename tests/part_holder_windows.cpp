// Helper of the file-layer tests: reads a folder (one UTF-8 line) from its standard input, makes
// a temporary file there, writes to it, prints the file's name and then holds it until its
// standard input closes or the process is killed.
#include <cstdio>
#include <iostream>
#include <span>
#include <string>

#include "files/files.h"

int main() {
  std::string folderPath;
  if (!std::getline(std::cin, folderPath)) return 2;
  auto folder = sail::saveFolder::open(folderPath);
  if (!folder) return 3;
  auto part = sail::partFile::create(*folder, "a.txt");
  if (!part) return 4;
  const std::string data(1 << 20, 'x');
  if (!part->write(std::as_bytes(std::span(data)))) return 5;
  std::cout << part->name() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
