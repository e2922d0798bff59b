#pragma once
// fopen for a std::filesystem::path on every system: Windows paths are wide
// and a narrow one would be read in the ANSI code page, losing any name
// outside it.
#include <cstdio>
#include <filesystem>

namespace lirra {

// `mode` is fopen's ("rb", "wb", and "wbx" for a file that must not exist
// yet). Null with errno set when the file cannot be opened.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

}  // namespace lirra
