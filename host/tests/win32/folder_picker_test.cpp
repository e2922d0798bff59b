// The system's folder dialog as Wine provides it, driven from a third thread
// the way a user would answer it: the program asks from a worker thread while
// the UI thread runs its message loop.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/win32/win32_platform.h"

namespace lirra::platform::win32 {
namespace {

namespace fs = std::filesystem;

HWND find_dialog(const wchar_t* title) {
  for (int attempt = 0; attempt < 1000; ++attempt) {  // up to 20 s: Wine's first dialog is slow
    if (HWND dialog = FindWindowW(nullptr, title)) return dialog;
    Sleep(20);
  }
  return nullptr;
}

BOOL CALLBACK first_edit(HWND child, LPARAM found) {
  wchar_t name[32];
  GetClassNameW(child, name, 32);
  if (std::wstring(name) != L"Edit" || !IsWindowVisible(child)) return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

// Asks from a worker while this (the UI) thread runs messages; `answer`
// plays the user on a third thread once the dialog is up.
std::optional<fs::path> ask_and_answer(const wchar_t* title, std::function<void(HWND)> answer,
                                       bool* dialog_seen) {
  Win32FolderPicker picker;  // made on the UI thread
  std::string narrow_title(title, title + wcslen(title));
  auto asked = std::async(std::launch::async, [&] { return picker.choose_folder(narrow_title); });
  std::thread user([&] {
    HWND dialog = find_dialog(title);
    *dialog_seen = dialog != nullptr;
    if (dialog) answer(dialog);
  });
  const DWORD give_up = GetTickCount() + 60000;
  while (asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    if (GetTickCount() > give_up) {
      // The answer did not end the dialog: cancel whatever this thread shows,
      // so the test fails instead of hanging.
      ADD_FAILURE() << "the dialog did not close";
      EnumThreadWindows(GetCurrentThreadId(), [](HWND window, LPARAM) {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
      }, 0);
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
  user.join();
  return asked.get();
}

TEST(Win32FolderPicker, ACancelledDialogAnswersNothing) {
  bool seen = false;
  const auto chosen = ask_and_answer(L"Save Received Files To", [](HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }, &seen);
  EXPECT_TRUE(seen) << "no dialog with the title appeared";
  EXPECT_EQ(chosen, std::nullopt);
}

TEST(Win32FolderPicker, ATypedFolderIsTheAnswer) {
  const fs::path folder = fs::temp_directory_path() / "lirra-picked folder";
  fs::create_directories(folder);
  bool seen = false;
  const auto chosen = ask_and_answer(L"Save a File From Phone", [&](HWND dialog) {
    HWND edit = nullptr;
    EnumChildWindows(dialog, first_edit, reinterpret_cast<LPARAM>(&edit));
    if (edit) SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }, &seen);
  EXPECT_TRUE(seen) << "no dialog with the title appeared";
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(fs::equivalent(*chosen, folder)) << chosen->string();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace lirra::platform::win32
