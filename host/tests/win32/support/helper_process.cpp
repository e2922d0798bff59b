/*
 * Starts the helper executable found beside the running test program, with its standard input and
 * output on anonymous pipes and its standard error shared with the test. The object keeps the
 * parent's pipe ends and the process handle. line reads the helper's output one line at a time,
 * finish closes the input end and collects the exit code, and the destructor calls finish before
 * closing the rest.
 */
#include "tests/win32/support/helper_process.h"

#include "platform/win32/win32_text.h"

namespace lirra::platform::win32::testing {

std::filesystem::path helper_path() {
  wchar_t own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  // GetModuleFileNameW returns the number of characters it wrote, so the path is built from
  // exactly that many.
  return std::filesystem::path(std::wstring(own, length)).parent_path() / LIRRA_WIN32_HELPER;
}

HelperProcess::HelperProcess(const std::vector<std::wstring>& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_input = nullptr, child_output = nullptr;
  // The first pipe's read end becomes the child's standard input and its write end stays here as
  // input_; the second pipe is the other way round for output_. A failure leaves process_ null, so
  // started() answers false.
  if (!CreatePipe(&child_input, &input_, &inherit, 0)) return;
  if (!CreatePipe(&output_, &child_output, &inherit, 0)) return;
  // Only the child's ends are inherited.
  SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
  std::wstring command = quote_argument(helper_path().wstring());
  for (const auto& argument : arguments) command += L" " + quote_argument(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_input;
  startup.hStdOutput = child_output;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    process_ = info.hProcess;
    CloseHandle(info.hThread);
  }
  // The parent's copies of the child's ends are closed so that, once the child exits, a read on
  // output_ reaches end of file instead of blocking.
  CloseHandle(child_input);
  CloseHandle(child_output);
}

std::string HelperProcess::line() {
  std::string text;
  char c = 0;
  DWORD read = 0;
  while (output_ && ReadFile(output_, &c, 1, &read, nullptr) && read == 1) {
    if (c == '\n') break;
    if (c != '\r') text.push_back(c);
  }
  return text;
}

DWORD HelperProcess::finish() {
  if (input_) {
    CloseHandle(input_);
    input_ = nullptr;
  }
  DWORD code = 255;
  if (process_) {
    if (WaitForSingleObject(process_, 10000) == WAIT_TIMEOUT) TerminateProcess(process_, 254);
    GetExitCodeProcess(process_, &code);
  }
  return code;
}

HelperProcess::~HelperProcess() {
  finish();
  if (output_) CloseHandle(output_);
  if (process_) CloseHandle(process_);
}

}  // namespace lirra::platform::win32::testing
