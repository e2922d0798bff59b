#pragma once
// Runs the test helper (win32_helper.exe, beside the test program) as a second
// process, with its standard input and output on pipes.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lirra::platform::win32::testing {

std::filesystem::path helper_path();

class HelperProcess {
 public:
  explicit HelperProcess(const std::vector<std::wstring>& arguments);
  ~HelperProcess();  // closes its input, waits a while, then ends it
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  bool started() const { return process_ != nullptr; }
  // The next line it printed, without the line end; empty at its end.
  std::string line();
  // Closes its input (the helpers end then) and answers its exit code.
  DWORD finish();

 private:
  HANDLE process_ = nullptr;
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
};

}  // namespace lirra::platform::win32::testing
