#pragma once
// Whole-file reads and writes for tests that check files byte for byte.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lirra::test_files {

// Writes `text` as the whole file, making its folders first.
inline void write_file_text(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The whole file's bytes; empty when it cannot be read.
inline std::string read_file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace lirra::test_files
