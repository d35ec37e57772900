// Cross-target probe: the host core (the same loader, service table, variable
// store, element operations and mouse records that gaugehost uses) loads one
// gauge module file, runs that module's table of cases and prints what every
// element holds after each case. The same source builds natively (a .so) and
// for 32-bit Windows (a .gau, run under wine); run.sh diffs the two outputs,
// which agree byte for byte when the two builds of a module behave the same.
//
//   crosscheck_probe MODULE_FILE [--x87 24|53|64] [--sound-check SIM_FOLDER]
//
// --x87 (32-bit Windows only) sets the x87 precision control before the module
// is loaded; without it the runtime's default stays. --sound-check (32-bit
// Windows only) gives the engine start panel a main window and registry entries
// and reports on stderr whether a switch return plays its click.
// Exit 0 when the module loaded and ran, 1 when a check failed, 2 on bad usage.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/elements/element_ops.h"
#include "host/gauge.h"
#include "host/host.h"
#include "host/loader.h"
#include "host/module.h"
#include "tests/crosscheck/cases.h"

#if defined(_WIN32)
#define CINTERFACE  // COM objects as C records, so the sound check can wrap their tables
#include <windows.h>
#include <dsound.h>
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using crosscheck::Case;
using crosscheck::Click;

// ---- output -----------------------------------------------------------------
// Every double is printed by std::to_chars, exact and the same on every target
// and C library ("%.17g" digits); a NaN prints as "nan" whatever its sign bit.
std::string out;

void put(const std::string& s) { out += s; }

std::string num(double v) {
  if (std::isnan(v)) return "nan";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
  return std::string(buf, r.ptr);
}

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
  return buf;
}

std::string quoted(const char* text, size_t n) {
  std::string s = "\"";
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s + "\"";
}

void flush_output() {
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  out.clear();
}

int fail(const std::string& what) {
  put("FAIL " + what + "\n");
  flush_output();
  return 1;
}

std::string kind_name(uint32_t kind) {
  const host::ElementOps* ops = host::element_ops(kind);
  return ops ? ops->name : "unknown";
}

// ---- what the host saw ------------------------------------------------------------
// The lifecycle services, as the service log holds them, then cleared.
void flush_calls(host::Host& host, host::Gauge* gauge) {
  for (const host::ServiceCall& c : host.service_log()) {
    if (c.service == "lookup_var" || c.service == "trigger_key_event") continue;
    std::string line = "call " + c.service;
    if (c.service == "element_list_install" || c.service == "element_list_generate")
      line += " arg=" + std::to_string(c.number);
    if (c.service == "initialize_var") line += " " + std::to_string(c.number);
    if (c.service == "mouse_list_install") {
      auto* size = static_cast<const int32_t*>(c.second_arg);
      line += size ? " size=" + std::to_string(size[0]) + "x" + std::to_string(size[1]) : " size=null";
      auto* root = gauge ? reinterpret_cast<const StaticElement*>(gauge->root()) : nullptr;
      if (size && root && root->image && size == &root->image->width) line += " (the root's image)";
    }
    if ((c.service == "mouse_list_register" || c.service == "mouse_list_unregister") && gauge &&
        c.first_arg != gauge->mouse().list())
      line += " (another list)";
    put(line + "\n");
    if (c.service == "element_list_install" && gauge)
      put("call   " + std::to_string(gauge->states_in_order().size()) + " elements\n");
  }
  host.service_log().clear();
  for (const std::string& u : host.unserved_calls()) put("UNSERVED " + u + "\n");
  host.unserved_calls().clear();
}

void print_mouse_list(host::Gauge& gauge) {
  MouseRect* list = gauge.mouse().list();
  if (!list) {
    put("mouse list: none\n");
    return;
  }
  put(std::string("mouse list:") + (gauge.mouse().registered() ? " registered\n" : " not registered\n"));
  for (int i = 0; i < host::MouseDispatcher::kMaxRecords; ++i) {
    const MouseRect& m = list[i];
    static const char* kinds[] = {"terminator", "parent", "child", "end"};
    put("  " + std::string(m.kind < 4 ? kinds[m.kind] : "unknown") + " box=" + std::to_string(m.box.x) + "," +
        std::to_string(m.box.y) + "," + std::to_string(m.box.width) + "," + std::to_string(m.box.height) +
        " cursor=" + std::to_string(m.cursor) + " help=" + hex(m.help_id) + " flags=" + hex(m.mouse_flags) +
        " event=" + std::to_string(m.event_id) + (m.callback ? " callback" : " no-callback") + "\n");
    if (m.kind == kMouseTerminator || m.kind > kMouseEnd) break;
  }
}

void print_element(const host::ElementState& s) {
  const ElementHeader* e = s.element;
  std::string line(2 + 2 * s.depth, ' ');
  line += kind_name(e->kind) + " " + hex(e->bitmap);
  switch (e->kind) {
    case kElementStatic: {
      const ImageInfo* image = reinterpret_cast<const StaticElement*>(e)->image;
      line += image ? " image=" + std::to_string(image->width) + "x" + std::to_string(image->height) : " image=null";
      break;
    }
    case kElementNeedle:
    case kElementIcon: line += " value=" + num(s.value); break;
    case kElementSlider: line += " x=" + num(s.x_value) + " y=" + num(s.y_value); break;
    case kElementSprite:
      line += " x=" + num(s.x_value) + " y=" + num(s.y_value) + " rotation=" + num(s.rotation);
      break;
    case kElementString:
      line += " value=" + num(s.value) + " text=" + quoted(s.text.data(), s.text.size());
      if (s.text_unterminated) line += " UNTERMINATED";
      if (s.text_overrun) line += " OVERRUN=" + std::to_string(s.text_overrun);
      break;
    default: break;
  }
  line += (e->image_flags & kImageHidden) ? " hidden=1" : " hidden=0";
  put(line + "\n");
}

// The n-th child area of the registered list, or null.
const MouseRect* child_area(host::Gauge& gauge, int n) {
  if (!gauge.mouse().registered() || n < 0 || n >= gauge.mouse().child_count()) return nullptr;
  return gauge.mouse().child(n);
}

void run_case(host::Host& host, host::Gauge& gauge, const Case& c, int index) {
  host.variables() = host::VariableStore{};
  host.clear_key_events();
  host.service_log().clear();
  std::string title = "case " + std::to_string(index) + " " + c.name + ":";
  for (auto& [token, value] : c.tokens) {
    host.variables().set(token, value);
    title += " " + std::to_string(token) + "=" +
             (host::VariableStore::is_flag_word(token) ? hex(uint32_t(host.variables().raw(token).flags))
                                                        : num(value));
  }
  put(title + "\n");
  for (const Click& click : c.clicks) {
    const MouseRect* area = child_area(gauge, click.child);
    std::string line = "  mouse child " + std::to_string(click.child) + " at " + std::to_string(click.x) + "," +
                       std::to_string(click.y);
    if (!area) {
      put(line + ": no such area\n");
      continue;
    }
    // The callback straight with the case's point, which may lie anywhere: the
    // cases reach values no pointer inside the area would give.
    if (area->callback) {
      MousePoint point{click.x, click.y};
      host::Host::Scope scope(host);
      int32_t result = area->callback(&point, area->mouse_flags);
      line += " -> " + std::to_string(result);
    }
    // The host fires an area's own key event with the value 0.
    if (area->event_id) host.fire_key_event(area->event_id, 0);
    put(line + "\n");
  }
  gauge.cycle();
  std::string ev = "  events:";
  for (const host::KeyEvent& e : host.key_events()) ev += " " + std::to_string(e.id) + "=" + std::to_string(e.value);
  put(ev + (host.key_events().empty() ? " none\n" : "\n"));
  std::string lk = "  lookups:";
  bool any = false;
  for (const host::ServiceCall& call : host.service_log())
    if (call.service == "lookup_var") lk += " " + std::to_string(call.number), any = true;
  put(lk + (any ? "\n" : " none\n"));
  host.service_log().clear();
  for (const host::ElementState* s : gauge.states_in_order()) print_element(*s);
  for (const std::string& u : host.unserved_calls()) put("UNSERVED " + u + "\n");
  host.unserved_calls().clear();
}

std::string module_name(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

// ---- the sound check (32-bit Windows only) ------------------------------------------
#if defined(_WIN32)
bool set_x87_precision(int bits) {
#if defined(__i386__)
  unsigned short word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  word &= ~0x300;
  if (bits == 53) word |= 0x200;
  else if (bits == 64) word |= 0x300;
  else if (bits != 24) return false;
  __asm__ volatile("fldcw %0" : : "m"(word));
  return true;
#else
  (void)bits;
  return false;
#endif
}

// A hidden main window of the class the player looks for, and the registry
// entries naming the simulator folder, so the engine start panel's player opens.
bool prepare_sound_host(const char* sim_folder) {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "FS98MAIN";
  if (!RegisterClassA(&window_class)) return false;
  if (!CreateWindowA("FS98MAIN", "crosscheck", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                     window_class.hInstance, nullptr))
    return false;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\7.0", 0,
                      nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  static const char kPlayer[] = "crosscheck";
  bool ok = RegSetValueExA(key, "PlayerName", 0, REG_SZ, reinterpret_cast<const BYTE*>(kPlayer), sizeof kPlayer) ==
                ERROR_SUCCESS &&
            RegSetValueExA(key, "path", 0, REG_SZ, reinterpret_cast<const BYTE*>(sim_folder),
                           DWORD(std::strlen(sim_folder) + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// What the module's DirectSound calls returned, in order. The module's import
// of DirectSoundCreate is pointed at a wrapper; the device and each buffer it
// creates get a copy of their method table with the calls of interest wrapped.
std::vector<std::pair<std::string, HRESULT>> sound_calls;
bool sound_played = false;

using DirectSoundCreateRoutine = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);
DirectSoundCreateRoutine real_direct_sound_create = nullptr;
IDirectSoundVtbl device_methods;
IDirectSoundVtbl* real_device_methods = nullptr;
IDirectSoundBufferVtbl buffer_methods;
IDirectSoundBufferVtbl* real_buffer_methods = nullptr;

HRESULT noted(const char* call, HRESULT result) {
  sound_calls.push_back({call, result});
  return result;
}

HRESULT WINAPI buffer_lock(IDirectSoundBuffer* self, DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2,
                           DWORD* n2, DWORD flags) {
  return noted("Lock", real_buffer_methods->Lock(self, offset, bytes, p1, n1, p2, n2, flags));
}
HRESULT WINAPI buffer_unlock(IDirectSoundBuffer* self, void* p1, DWORD n1, void* p2, DWORD n2) {
  return noted("Unlock", real_buffer_methods->Unlock(self, p1, n1, p2, n2));
}
HRESULT WINAPI buffer_set_position(IDirectSoundBuffer* self, DWORD position) {
  return noted("SetCurrentPosition", real_buffer_methods->SetCurrentPosition(self, position));
}
HRESULT WINAPI buffer_play(IDirectSoundBuffer* self, DWORD reserved, DWORD priority, DWORD flags) {
  HRESULT result = noted("Play", real_buffer_methods->Play(self, reserved, priority, flags));
  if (result == DS_OK) sound_played = true;
  return result;
}

HRESULT WINAPI device_cooperative_level(IDirectSound* self, HWND window, DWORD level) {
  return noted("SetCooperativeLevel", real_device_methods->SetCooperativeLevel(self, window, level));
}
HRESULT WINAPI device_create_buffer(IDirectSound* self, LPCDSBUFFERDESC description, LPLPDIRECTSOUNDBUFFER buffer,
                                    LPUNKNOWN outer) {
  HRESULT result = noted("CreateSoundBuffer", real_device_methods->CreateSoundBuffer(self, description, buffer, outer));
  if (result == DS_OK && buffer && *buffer) {
    if (!real_buffer_methods) {
      real_buffer_methods = (*buffer)->lpVtbl;
      buffer_methods = *real_buffer_methods;
      buffer_methods.Lock = buffer_lock;
      buffer_methods.Unlock = buffer_unlock;
      buffer_methods.SetCurrentPosition = buffer_set_position;
      buffer_methods.Play = buffer_play;
    }
    if ((*buffer)->lpVtbl == real_buffer_methods) (*buffer)->lpVtbl = &buffer_methods;
  }
  return result;
}

HRESULT WINAPI direct_sound_create(LPCGUID guid, LPDIRECTSOUND* device, LPUNKNOWN outer) {
  HRESULT result = noted("DirectSoundCreate", real_direct_sound_create(guid, device, outer));
  if (result == DS_OK && device && *device) {
    if (!real_device_methods) {
      real_device_methods = (*device)->lpVtbl;
      device_methods = *real_device_methods;
      device_methods.SetCooperativeLevel = device_cooperative_level;
      device_methods.CreateSoundBuffer = device_create_buffer;
    }
    if ((*device)->lpVtbl == real_device_methods) (*device)->lpVtbl = &device_methods;
  }
  return result;
}

void report_sound_check() {
  // Each call once, in the order first made, with its results and how often.
  std::vector<std::pair<std::string, std::map<HRESULT, int>>> summary;
  for (auto& [call, result] : sound_calls) {
    auto it = std::find_if(summary.begin(), summary.end(), [&](auto& s) { return s.first == call; });
    if (it == summary.end()) it = summary.insert(summary.end(), {call, {}});
    ++it->second[result];
  }
  std::string line = "sound check:";
  for (auto& [call, results] : summary) {
    line += " " + call;
    for (auto& [result, count] : results) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "=0x%08lX", static_cast<unsigned long>(result));
      line += buf;
      if (count > 1) line += " x" + std::to_string(count);
    }
  }
  if (sound_calls.empty()) line += " no DirectSound call";
  line += sound_played ? "; a switch return played its click\n" : "; NOT PLAYED\n";
  std::fputs(line.c_str(), stderr);
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);  // the same bytes as the native run: no CR
#endif
  const char* path = nullptr;
  const char* sound_folder = nullptr;
  int x87_bits = 0;
  bool bad_usage = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--x87" && i + 1 < argc) x87_bits = std::atoi(argv[++i]);
    else if (arg == "--sound-check" && i + 1 < argc) sound_folder = argv[++i];
    else if (!path && !arg.empty() && arg[0] != '-') path = argv[i];
    else bad_usage = true;
  }
  if (!path || bad_usage) {
    std::fprintf(stderr, "usage: crosscheck_probe MODULE_FILE [--x87 24|53|64] [--sound-check SIM_FOLDER]\n");
    return 2;
  }
#if defined(_WIN32)
  if (x87_bits && !set_x87_precision(x87_bits)) {
    std::fprintf(stderr, "crosscheck_probe: --x87 takes 24, 53 or 64\n");
    return 2;
  }
  bool sound_host = sound_folder && prepare_sound_host(sound_folder);
  if (sound_folder && !sound_host) std::fprintf(stderr, "sound check: NOT PLAYED; no window or registry entries\n");
#else
  if (x87_bits || sound_folder) {
    std::fprintf(stderr, "crosscheck_probe: --x87 and --sound-check are for the 32-bit Windows build\n");
    return 2;
  }
#endif

  const std::string name = module_name(path);
  put("module " + name + "\n");
  host::Host host;
  host.log_services = true;
  host::Module* module = nullptr;
  try {
    module = &host.load(path);
  } catch (const host::LoadError& e) {
    return fail(e.what());
  }
  const LinkageRecord& linkage = *module->linkage();
  const GaugeHeader& header = *module->gauge();
  if (linkage.reserved[0] || linkage.reserved[1] || linkage.reserved[2]) return fail("Linkage reserved not 0");
  if (module->import_table()->end.table_id != 0 || module->import_table()->end.table)
    return fail("ImportTable does not end with {0, null}");
  put("gauge " + quoted(header.name, strnlen(header.name, 64)) + " design_width=" +
      std::to_string(header.design_width) + " module_init=yes module_deinit=yes\n");

#if defined(_WIN32)
  if (sound_host && !host::loader::redirect_import(module->handle(), "dsound.dll", "DirectSoundCreate",
                                                   reinterpret_cast<void*>(&direct_sound_create),
                                                   reinterpret_cast<void**>(&real_direct_sound_create))) {
    std::fprintf(stderr, "sound check: NOT PLAYED; the module does not import DirectSoundCreate\n");
    sound_host = false;
  }
#endif
  host.service_log().clear();
  host::Gauge* gauge = nullptr;
  try {
    gauge = &host.place(*module);
  } catch (const host::LoadError& e) {
    return fail(e.what());
  }
  flush_calls(host, gauge);
  print_mouse_list(*gauge);
  put("tree:\n");
  for (const host::ElementState* s : gauge->states_in_order())
    put(std::string(2 + 2 * s->depth, ' ') + kind_name(s->element->kind) + " " + hex(s->element->bitmap) + " at " +
        std::to_string(s->element->position.x) + "," + std::to_string(s->element->position.y) + " flags=" +
        hex(s->element->image_flags) + "\n");
  for (const std::string& p : gauge->problems()) put("problem " + p.substr(p.find(": ") + 2) + "\n");
  flush_output();

  std::vector<Case> cases = crosscheck::cases_for(name);
  for (size_t i = 0; i < cases.size(); ++i) {
    run_case(host, *gauge, cases[i], int(i));
    flush_output();
  }

#if defined(_WIN32)
  // Reported on stderr only: the native probe has no main window to offer.
  if (sound_host) report_sound_check();
#endif

  host.service_log().clear();
  host.remove(*gauge);
  flush_calls(host, nullptr);
  host.unload(*module);
  put("done\n");
  flush_output();
  return 0;
}
