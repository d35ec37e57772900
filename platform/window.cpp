// Window lookup: the host registers the identity of its main window, and
// FindWindowA finds it by class and, when asked, by title.
#include <memory>
#include <vector>

#include "platform/config.h"
#include "platform/detail.h"

// Keeps the windows the host has registered and hands out their addresses as HWND values. The host
// adds and removes them by class name, FindWindowA searches the same list, and window_exists tells
// whether a handle is still in it. Class names are compared in lower case, titles exactly.
struct HWND__ {
  std::string class_key;  // lower case
  std::string title;
};

namespace {

// Each window is allocated separately, so its handle stays valid when the vector grows.
struct WindowState {
  std::vector<std::unique_ptr<HWND__>> windows;
};

WindowState& window_state() {
  static WindowState state;
  return state;
}

HWND__* find(std::string_view class_name) {
  std::string key = platform::detail::lower(class_name);
  for (auto& window : window_state().windows)
    if (window->class_key == key) return window.get();
  return nullptr;
}

}  // namespace

namespace platform {

HWND register_window(std::string_view class_name, std::string_view title) {
  // Registering a class again changes the title and keeps the handle, so a class has one window at
  // most.
  if (HWND__* window = find(class_name)) {
    window->title = std::string(title);
    return window;
  }
  auto& windows = window_state().windows;
  windows.push_back(std::make_unique<HWND__>(HWND__{detail::lower(class_name), std::string(title)}));
  return windows.back().get();
}

void unregister_window(std::string_view class_name) {
  HWND__* window = find(class_name);
  std::erase_if(window_state().windows, [&](const auto& w) { return w.get() == window; });
}

namespace detail {
bool window_exists(HWND window) {
  // Compares addresses only, so a handle whose window is gone can still be asked about.
  for (auto& w : window_state().windows)
    if (w.get() == window) return true;
  return false;
}
}  // namespace detail

}  // namespace platform

extern "C" HWND WINAPI FindWindowA(LPCSTR class_name, LPCSTR window_name) {
  platform::detail::LoggedCall call("FindWindowA", class_name ? class_name : "");
  if (call.armed() || !class_name) return call.failed<HWND>(nullptr);
  HWND__* window = find(class_name);
  if (window && window_name && window->title != window_name) window = nullptr;
  if (!window) return call.failed<HWND>(nullptr);
  return window;
}
