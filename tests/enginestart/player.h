// One load of the solenoid sound player on its own (player_probe.cpp, built as
// PLAYER_PROBE_PATH): its state is that of a freshly loaded module.
#pragma once
#include <dlfcn.h>

#include <stdexcept>

class Player {
 public:
  Player() {
    handle_ = dlopen(PLAYER_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(dlerror());
    open_ = reinterpret_cast<int (*)()>(dlsym(handle_, "probe_open"));
    play_ = reinterpret_cast<int (*)(const char*)>(dlsym(handle_, "probe_play"));
    close_ = reinterpret_cast<void (*)()>(dlsym(handle_, "probe_close"));
  }
  ~Player() { dlclose(handle_); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  int open() { return open_(); }
  int play() { return play_("kelvo_solenoid.wav"); }
  void close() { close_(); }

 private:
  void* handle_;
  int (*open_)();
  int (*play_)(const char*);
  void (*close_)();
};
