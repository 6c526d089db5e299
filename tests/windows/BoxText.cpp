// box-text.exe: the test's eyes on a Windows message box. Waits (up to the
// seconds given, 30 by default) for a top-level window of another process
// that holds a button, as a message box does, prints its caption and the
// texts of its controls one a line in UTF-8, then presses its first button.
// Exit 0 when a box was found and pressed, 1 when none came.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Box {
  HWND Window = nullptr;
  HWND Button = nullptr;
};

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Text(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

BOOL CALLBACK FirstButton(HWND child, LPARAM found) {
  if (ClassName(child) != L"Button") return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

BOOL CALLBACK BoxOfAnotherProcess(HWND window, LPARAM found) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == ::GetCurrentProcessId() || !::IsWindowVisible(window)) return TRUE;
  Box& box = *reinterpret_cast<Box*>(found);
  HWND button = nullptr;
  ::EnumChildWindows(window, &FirstButton, reinterpret_cast<LPARAM>(&button));
  if (button == nullptr) return TRUE;
  box = Box{window, button};
  return FALSE;
}

BOOL CALLBACK PrintText(HWND child, LPARAM) {
  const std::wstring text = Text(child);
  if (!text.empty() && ClassName(child) != L"Button") std::printf("%s\n", Utf8(text).c_str());
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  for (int tenths = 0; tenths < seconds * 10; ++tenths) {
    Box box;
    ::EnumWindows(&BoxOfAnotherProcess, reinterpret_cast<LPARAM>(&box));
    if (box.Window != nullptr) {
      std::printf("%s\n", Utf8(Text(box.Window)).c_str());
      ::EnumChildWindows(box.Window, &PrintText, 0);
      std::fflush(stdout);
      ::SendMessageW(box.Button, BM_CLICK, 0, 0);
      return 0;
    }
    ::Sleep(100);
  }
  std::fprintf(stderr, "box-text: no message box within %d s\n", seconds);
  return 1;
}
