// The folder dialog, asked for as the program asks (from a worker thread, or
// from the UI thread itself) and answered by "the user" from a third thread
// through the dialog's own controls: the file name box (edt1) and the
// OK and Cancel buttons.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
// After <windows.h>, which it needs.
#include <dlgs.h>  // edt1

namespace lirra::platform::win32 {
namespace {

namespace fs = std::filesystem;

// What the user does with the open dialog.
using Answer = std::function<void(HWND dialog)>;

void cancel(HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }

Answer choose(const fs::path& folder) {
  return [folder](HWND dialog) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, edt1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()),
                        SMTO_BLOCK, 5000, &ignored);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  };
}

// Runs one choose_folder() while the calling thread, the UI thread, keeps its
// message loop going, as the program's would. A dialog that never appears
// or never closes ends the test program: the UI thread is then held inside
// the dialog and nothing else could end it.
std::optional<fs::path> ask_and_answer(bool from_worker, const Answer& answer) {
  const std::wstring title = L"Lirra folder test " + std::to_wstring(GetCurrentProcessId());
  Win32FolderPicker picker;
  std::atomic<bool> done{false};
  std::thread user([&] {
    HWND dialog = nullptr;
    for (int i = 0; i < 400 && !dialog; ++i) {
      dialog = FindWindowW(L"#32770", title.c_str());
      if (!dialog) Sleep(50);
    }
    if (dialog) {
      answer(dialog);
      for (int i = 0; i < 400 && !done; ++i) Sleep(50);
    }
    if (!done) {
      std::fprintf(stderr, "the folder dialog %s\n", dialog ? "did not close" : "never appeared");
      std::fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 2);
    }
  });
  std::optional<fs::path> chosen;
  if (!from_worker) {
    chosen = picker.choose_folder(to_utf8(title));
    done = true;
    user.join();
    return chosen;
  }
  const DWORD ui_thread = GetCurrentThreadId();
  std::thread worker([&] {
    chosen = picker.choose_folder(to_utf8(title));
    done = true;
    PostThreadMessageW(ui_thread, WM_NULL, 0, 0);
  });
  while (!done) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  worker.join();
  user.join();
  return chosen;
}

class FolderDialog : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / "lirra picked folder";
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
};

TEST_P(FolderDialog, AnswersTheChosenFolder) {
  EXPECT_EQ(ask_and_answer(GetParam(), choose(folder_)), folder_);
}

TEST_P(FolderDialog, AnswersNothingWhenCancelled) {
  EXPECT_EQ(ask_and_answer(GetParam(), cancel), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Threads, FolderDialog, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "FromAWorker" : "FromTheUiThread"); });

}  // namespace
}  // namespace lirra::platform::win32
