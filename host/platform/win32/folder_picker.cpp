// The system's folder dialog: IFileOpenDialog in its folder-choosing mode.
#include "platform/win32/hidden_window.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
// After <windows.h>, which these need.
#include <objbase.h>
#include <shobjidl.h>

namespace lirra::platform::win32 {

namespace {

constexpr const wchar_t* kWindowClass = L"LirraFolderPicker";
// Carries a question from a worker thread to the UI thread (lparam: the question).
constexpr UINT kAsk = WM_APP + 1;

struct Question {
  std::wstring title;
  std::optional<std::filesystem::path> answer;
};

void ask(Question& question) {
  // Dialogs need the thread in a single-threaded apartment; a UI thread
  // already entered in it keeps it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                 reinterpret_cast<void**>(&dialog)))) {
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Real folders only: no libraries or other shell places without a path.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(question.title.c_str());
    // Owned by the active window of this program, so it opens over it.
    if (SUCCEEDED(dialog->Show(GetActiveWindow()))) {
      IShellItem* item = nullptr;
      if (SUCCEEDED(dialog->GetResult(&item))) {
        PWSTR path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path && path[0])
          question.answer = std::filesystem::path(path);
        CoTaskMemFree(path);
        item->Release();
      }
    }
    dialog->Release();
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace

Win32FolderPicker::Win32FolderPicker() : ui_thread_(GetCurrentThreadId()) {
  window_ = make_hidden_window(kWindowClass, &Win32FolderPicker::window_procedure);
}

Win32FolderPicker::~Win32FolderPicker() {
  if (window_) DestroyWindow(window_);
}

std::optional<std::filesystem::path> Win32FolderPicker::choose_folder(const std::string& title) {
  Question question{to_wide(title), std::nullopt};
  if (GetCurrentThreadId() == ui_thread_ || !window_) {
    ask(question);
  } else {
    // SendMessage from another thread waits until the UI thread has run it.
    SendMessageW(window_, kAsk, 0, reinterpret_cast<LPARAM>(&question));
  }
  return question.answer;
}

LRESULT CALLBACK Win32FolderPicker::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kAsk) {
    ask(*reinterpret_cast<Question*>(lparam));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace lirra::platform::win32
