// Cross-target probe: loads one gauge module file, serves it a minimal panel
// service table of its own, runs that module's table of cases and prints what
// every element holds after each case. The same source builds natively (a .so
// through dlopen) and for 32-bit Windows (a .gau through LoadLibraryA, run under
// wine); run.sh diffs the two outputs, which agree byte for byte when the two
// builds of a module behave the same.
//
//   crosscheck_probe MODULE_FILE [--x87 24|53|64] [--sound-check SIM_FOLDER]
//
// --x87 (32-bit Windows only) sets the x87 precision control before the module
// is loaded; without it the runtime's default stays. --sound-check (32-bit
// Windows only) gives the engine start panel a main window and registry entries
// and reports on stderr whether a switch return plays its click.
// Exit 0 when the module loaded and ran, 1 when a check failed, 2 on bad usage.
#define GAUGE_HOST_SIDE
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame/native_resources.h"
#include "frame/services.h"

#if defined(_WIN32)
#define CINTERFACE  // COM objects as C records, so the sound check can wrap their tables
#include <windows.h>
#include <dsound.h>
#include <fcntl.h>
#include <io.h>
#else
#include <dlfcn.h>
#endif

namespace {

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

// ---- module file --------------------------------------------------------------
// The bitmap's width and height from a DIB's info header (40 bytes or more).
bool dib_size(const uint8_t* dib, size_t size, int32_t& width, int32_t& height) {
  if (!dib || size < 40) return false;
  uint32_t header_size;
  std::memcpy(&header_size, dib, 4);
  if (header_size < 40) return false;
  std::memcpy(&width, dib + 4, 4);
  std::memcpy(&height, dib + 8, 4);
  if (height < 0) height = -height;
  return true;
}

#if defined(_WIN32)
using ModuleHandle = HMODULE;

ModuleHandle open_module(const char* path, std::string& error) {
  HMODULE handle = LoadLibraryA(path);
  if (!handle) error = "LoadLibraryA failed with error " + std::to_string(GetLastError());
  return handle;
}
void* module_symbol(ModuleHandle handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(handle, name));
}
void close_module(ModuleHandle handle) { FreeLibrary(handle); }

// RT_BITMAP resources hold the DIB without its file header.
bool bitmap_size(ModuleHandle handle, uint32_t id, int32_t& width, int32_t& height) {
  HRSRC resource = FindResourceA(handle, MAKEINTRESOURCEA(id), RT_BITMAP);
  if (!resource) return false;
  HGLOBAL loaded = LoadResource(handle, resource);
  if (!loaded) return false;
  return dib_size(static_cast<const uint8_t*>(LockResource(loaded)), SizeofResource(handle, resource),
                  width, height);
}
#else
using ModuleHandle = void*;

ModuleHandle open_module(const char* path, std::string& error) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) error = std::string("dlopen failed: ") + dlerror();
  return handle;
}
void* module_symbol(ModuleHandle handle, const char* name) { return dlsym(handle, name); }
void close_module(ModuleHandle handle) { dlclose(handle); }

// The exported table holds whole BMP files: a 14-byte file header, then the DIB.
bool bitmap_size(ModuleHandle handle, uint32_t id, int32_t& width, int32_t& height) {
  auto* table = static_cast<const NativeResourceTable*>(module_symbol(handle, GAUGE_NATIVE_RESOURCES_SYMBOL));
  if (!table || table->magic != kNativeResourceMagic) return false;
  for (uint32_t i = 0; i < table->count; ++i) {
    const NativeResource& r = table->entries[i];
    if (r.id == id) return r.size > 14 && dib_size(r.data + 14, r.size - 14, width, height);
  }
  return false;
}
#endif

// ---- token store ----------------------------------------------------------------
std::map<uint32_t, VarValue> tokens;

bool is_flag_word(uint32_t token) { return token == 46 || token == 55; }

// Flag words hold the low 32 bits of the value's integer part; non-finite gives 0.
int32_t to_flag_word(double value) {
  if (!std::isfinite(value)) return 0;
  double whole = std::trunc(value);
  if (whole >= 0x1p63 || whole < -0x1p63) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(whole)));
}

void set_token(uint32_t token, double value) {
  VarValue v{};
  if (is_flag_word(token))
    v.flags = to_flag_word(value);
  else
    v.number = value;
  tokens[token] = v;
}

VarValue token_value(uint32_t token) {
  auto it = tokens.find(token);
  return token == 0 || it == tokens.end() ? VarValue{} : it->second;
}

// ---- probe state ------------------------------------------------------------------
struct ElementRecord {
  ElementHeader* element;
  int depth;
  double value = 0, x = 0, y = 0, rotation = 0;
  bool updated = false;
  std::vector<char>* buffer = nullptr;  // string elements: char_count + 1, then the guard
  size_t capacity = 0;
};

constexpr size_t kGuardBytes = 16;
constexpr char kGuardByte = 0x5A;
constexpr uint32_t kMaxChars = 4096;

ModuleHandle module_handle = nullptr;
std::vector<ElementRecord> elements;
std::deque<ImageInfo> images;
std::deque<std::vector<char>> buffers;
std::vector<std::pair<uint32_t, uint32_t>> events;
std::vector<uint32_t> lookups;
std::vector<std::string> calls;  // lifecycle services, as called
bool log_calls = true;
MouseRect* mouse_list = nullptr;
bool mouse_registered = false;
StaticElement* root_static = nullptr;

void call(const std::string& what) {
  if (log_calls) calls.push_back(what);
}

void walk(ElementHeader* root) {
  std::set<ElementHeader*> seen;
  auto go = [&](auto&& self, ElementHeader* e, int depth) -> void {
    if (!e || depth > 64 || elements.size() >= 1024 || !seen.insert(e).second) return;
    elements.push_back({.element = e, .depth = depth});
    if (!e->children) return;
    for (int i = 0; i < 256 && e->children[i]; ++i) self(self, e->children[i], depth + 1);
  };
  go(go, root, 0);
}

void bind(ModuleVar& var) {
  var.var_type = var.token == 0 ? 0 : (is_flag_word(var.token) ? 2 : 1);
  var.var_ptr = nullptr;
  var.value = token_value(var.token);
}

void refresh(ModuleVar& var) { var.value = token_value(var.token); }

double value_of(ModuleVar& var, ValueCallback callback) {
  refresh(var);
  return callback ? callback(&var) : var.value.number;
}

// ---- services -------------------------------------------------------------------
void GAUGE_API svc_query(ElementHeader*) { call("element_list_query"); }

void GAUGE_API svc_install(ElementHeader* root, uint32_t arg) {
  call("element_list_install arg=" + std::to_string(arg));
  elements.clear();
  walk(root);
  for (ElementRecord& r : elements) {
    ElementHeader* e = r.element;
    if (e->kind == kElementStatic) {
      int32_t w = 0, h = 0;
      if (!bitmap_size(module_handle, e->bitmap, w, h)) call("no bitmap " + hex(e->bitmap));
      images.push_back(ImageInfo{.host_id = e->bitmap, .width = w, .height = h, .host_fields = {}});
      reinterpret_cast<StaticElement*>(e)->image = &images.back();
    } else if (e->kind == kElementString) {
      auto* s = reinterpret_cast<StringElement*>(e);
      r.capacity = std::min(s->char_count, kMaxChars) + 1;
      buffers.emplace_back(r.capacity + kGuardBytes, kGuardByte);
      std::fill(buffers.back().begin(), buffers.back().begin() + r.capacity, '\0');
      r.buffer = &buffers.back();
      s->text = r.buffer->data();
    }
  }
  call("  " + std::to_string(elements.size()) + " elements");
}

void GAUGE_API svc_initialize(ElementHeader*) {
  call("element_list_initialize");
  for (ElementRecord& r : elements) {
    ElementHeader* e = r.element;
    switch (e->kind) {
      case kElementNeedle: bind(reinterpret_cast<NeedleElement*>(e)->source); break;
      case kElementIcon: bind(reinterpret_cast<IconElement*>(e)->source); break;
      case kElementString:
        for (ModuleVar& v : reinterpret_cast<StringElement*>(e)->sources) bind(v);
        break;
      case kElementSlider: {
        auto* el = reinterpret_cast<SliderElement*>(e);
        bind(el->x_source);
        bind(el->y_source);
        break;
      }
      case kElementSprite: {
        auto* el = reinterpret_cast<SpriteElement*>(e);
        bind(el->x_source);
        bind(el->y_source);
        bind(el->rotation_source);
        break;
      }
      default: break;
    }
  }
}

void GAUGE_API svc_update(ElementHeader*) {
  call("element_list_update");
  for (ElementRecord& r : elements) {
    ElementHeader* e = r.element;
    r.updated = true;
    switch (e->kind) {
      case kElementNeedle: {
        auto* el = reinterpret_cast<NeedleElement*>(e);
        r.value = value_of(el->source, el->callback);
        break;
      }
      case kElementIcon: {
        auto* el = reinterpret_cast<IconElement*>(e);
        r.value = value_of(el->source, el->callback);
        break;
      }
      case kElementSlider: {
        auto* el = reinterpret_cast<SliderElement*>(e);
        r.x = value_of(el->x_source, el->x_callback);
        r.y = value_of(el->y_source, el->y_callback);
        break;
      }
      case kElementSprite: {
        auto* el = reinterpret_cast<SpriteElement*>(e);
        r.x = value_of(el->x_source, el->x_callback);
        r.y = value_of(el->y_source, el->y_callback);
        r.rotation = value_of(el->rotation_source, el->rotation_callback);
        break;
      }
      case kElementString: {
        auto* el = reinterpret_cast<StringElement*>(e);
        for (ModuleVar& v : el->sources) refresh(v);
        if (!el->callback || !r.buffer) break;
        el->text = r.buffer->data();
        r.value = el->callback(el->sources[0].value.number);
        break;
      }
      default: break;
    }
  }
}

void GAUGE_API svc_generate(ElementHeader*, uint32_t arg) { call("element_list_generate arg=" + std::to_string(arg)); }
void GAUGE_API svc_plot(ElementHeader*) { call("element_list_plot"); }

void GAUGE_API svc_kill(ElementHeader*) {
  call("element_list_kill");
  for (ElementRecord& r : elements) {
    if (r.element->kind == kElementStatic) reinterpret_cast<StaticElement*>(r.element)->image = nullptr;
    if (r.element->kind == kElementString) reinterpret_cast<StringElement*>(r.element)->text = nullptr;
  }
}

void GAUGE_API svc_mouse_install(MouseRect* list, GaugeHeader*, int32_t* size) {
  std::string where = "size=null";
  if (size) {
    where = "size=" + std::to_string(size[0]) + "x" + std::to_string(size[1]);
    if (root_static && root_static->image && size == &root_static->image->width) where += " (the root's image)";
  }
  call("mouse_list_install " + where);
  mouse_list = list;
}
void GAUGE_API svc_mouse_register(MouseRect* list, GaugeHeader*) {
  call(std::string("mouse_list_register") + (list == mouse_list ? "" : " (another list)"));
  mouse_registered = list && list == mouse_list;
}
void GAUGE_API svc_mouse_unregister(MouseRect* list, GaugeHeader*) {
  call(std::string("mouse_list_unregister") + (list == mouse_list ? "" : " (another list)"));
  if (list == mouse_list) mouse_registered = false;
}

void GAUGE_API svc_trigger(uint32_t event_id, uint32_t value) { events.push_back({event_id, value}); }

void GAUGE_API svc_initialize_var(ModuleVar* var) {
  call("initialize_var " + (var ? std::to_string(var->token) : std::string("null")));
  if (var) bind(*var);
}

void GAUGE_API svc_lookup_var(ModuleVar* var) {
  if (!var) return;
  lookups.push_back(var->token);
  refresh(*var);
}

std::vector<unsigned> unserved_calls;

template <unsigned N>
void GAUGE_API unserved() {
  unserved_calls.push_back(N);
}

template <unsigned First, unsigned... I>
void fill_unserved(UnservedRoutine* slots, std::integer_sequence<unsigned, I...>) {
  ((slots[I] = &unserved<First + I>), ...);
}

PanelServices services = [] {
  PanelServices t{};
  fill_unserved<0>(t.unserved_0, std::make_integer_sequence<unsigned, 24>{});
  t.unserved_30 = &unserved<30>;
  t.unserved_35 = &unserved<35>;
  t.unserved_37 = &unserved<37>;
  t.unserved_39 = &unserved<39>;
  fill_unserved<41>(t.unserved_41, std::make_integer_sequence<unsigned, kServiceTableSize - 41>{});
  t.element_list_query = &svc_query;
  t.element_list_install = &svc_install;
  t.element_list_initialize = &svc_initialize;
  t.element_list_update = &svc_update;
  t.element_list_generate = &svc_generate;
  t.element_list_plot = &svc_plot;
  t.element_list_kill = &svc_kill;
  t.mouse_list_install = &svc_mouse_install;
  t.mouse_list_register = &svc_mouse_register;
  t.mouse_list_unregister = &svc_mouse_unregister;
  t.trigger_key_event = &svc_trigger;
  t.initialize_var = &svc_initialize_var;
  t.lookup_var = &svc_lookup_var;
  return t;
}();

// ---- cases ------------------------------------------------------------------------
struct Click {
  int child;  // index among the list's child areas
  int32_t x, y;
};

struct Case {
  const char* name;
  std::vector<std::pair<uint32_t, double>> tokens;
  std::vector<Click> clicks = {};
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMinSub = 0x1p-1074;

// Values whose results depend on intermediate precision: the exact value of an
// expression lies within a double's rounding of a boundary.
constexpr double kBelow16380 = 0x1.ffdffffffffffp+13;   // 16380 less one step
constexpr double kHalfStepPast = 0x1.0008p-47;          // 90 less it: a double-rounding midpoint
constexpr double kPointOneLess700 = -0x1.5df3333333333p+9;  // 0.1 - 700 in doubles
constexpr double kPointOneMore700 = 0x1.5e0cccccccccdp+9;   // 0.1 + 700 in doubles
constexpr double kPointOneLess100 = -0x1.8f9999999999ap+6;  // 0.1 - 100
constexpr double kPointOneMore100 = 0x1.9066666666666p+6;   // 0.1 + 100

std::vector<Case> hydpress_cases() {
  std::vector<Case> c;
  const double values[] = {0,      1,      4096,  8192,      12288,  16383, 16384,        16385,
                           20000,  -1,     -16384, 2.5,      1e308,  -1e308, kInf,        -kInf,
                           kNaN,   -0.0,   1e-310, 12345 * kMinSub, kMinSub, 0x1p-1022, 16383.999999999998};
  for (double v : values) c.push_back({"token 150", {{150, v}}});
  return c;
}

std::vector<Case> rmi_needle_cases() {
  std::vector<Case> c;
  // Needle 1: flag word 55 and token 59.
  for (int flags : {0x8, 0x80, 0x88, 0x77, 0x0, -0x1, 0x100, 0x7FFFFFFF})
    for (double bearing : {0.0, 90.0, 359.5})
      c.push_back({"needle 1", {{55, flags}, {59, bearing}}});
  for (double bearing : {-90.0, 450.0, 1e300, -1e300, kInf, -kInf, kNaN, 1e-16, kHalfStepPast, -kHalfStepPast,
                         kMinSub, 0.1})
    c.push_back({"needle 1 unflagged", {{55, 0x77}, {59, bearing}}});
  // Needle 2: token 25 and heading 81 under flag word 46.
  struct Pair {
    double bearing, heading;
  };
  const Pair pairs[] = {{0, 0},          {16380, 90},        {100, 0},           {0, 359.9},
                        {-16380, 0},     {65520, 0},         {32767, 180},       {0, 450},
                        {0, -3600},      {kBelow16380, 90},  {kBelow16380, 0},   {16380, 0x1p-40},
                        {182 * 0.1, 0},  {1, 0.1},           {kNaN, 0},          {0, kNaN},
                        {kInf, 0},       {-kInf, 0},         {0, kInf},          {kInf, kInf},
                        {1e300, 0},      {-1e300, 0},        {0x1p70, 0},        {0, 0x1p63},
                        {0, -0x1p63},    {0x1.6bfffffffffffp+68, 0}, {1e18, 0}, {-1e18, 0}};
  for (const Pair& p : pairs) c.push_back({"needle 2", {{46, 0}, {25, p.bearing}, {81, p.heading}}});
  for (int flags : {0x8, 0x80, 0x88, 0x77})
    c.push_back({"needle 2 flags", {{46, flags}, {25, 16380}, {81, 90}}});
  c.push_back({"both flagged", {{46, 0x88}, {55, 0x88}, {25, kNaN}, {81, kNaN}, {59, kNaN}}});
  c.push_back({"card", {{81, 90}, {55, 0x77}, {59, 45}}});
  return c;
}

std::vector<Case> rmivordme_cases() {
  std::vector<Case> c = rmi_needle_cases();
  const double distances[] = {-1,     0,      0.25,    0.75,    1.45,    3.46,    9.96,   999.9,
                              999.95, 999.949999999999, 10.25, 0.05,  0.15,   0.35,    0.45,
                              2.675,  123.45, 99.95,   99.94999999999999, 1000, 1023.99, 1024,
                              65535,  1e300,  kInf,    -kInf,   kNaN,   -0.0,    0x1p-9, 0x1p-10,
                              0.049999999999999996, kMinSub, -kMinSub, 0.95, 0.9500000000000001,
                              12.349999999999998, 12.35};
  for (double d : distances) c.push_back({"distance 1", {{31, d}, {35, 5.55}}});
  for (double d : distances) c.push_back({"distance 2", {{31, 5.55}, {35, d}}});
  return c;
}

std::vector<Case> rmiadf_cases() {
  std::vector<Case> c;
  for (double b : {0.0, 90.0, 180.0, 270.0, 450.0, -90.0, 359.99, 1e300, kInf, -kInf, kNaN, 1e-16, kHalfStepPast,
                   kMinSub})
    c.push_back({"bearing", {{39, b}}});
  c.push_back({"heading 90 bearing 0", {{81, 90}, {39, 0}}});
  c.push_back({"heading nan", {{81, kNaN}, {39, 45}}});
  return c;
}

std::vector<Case> altalert_cases() {
  std::vector<Case> c;
  for (double r : {10000.0, -250.5}) {
    for (double d : {0.0, 400.0, -400.0, -100.0, -99.5, 100.0, 100.5, 700.0, 700.5, 1000.0, -1000.0, -700.0,
                     -699.5, -700.5, 99.999999999, -100.000000001})
      c.push_back({"band", {{109, r}, {74, r + d}}});
  }
  // Edges built from a reference that doubles cannot hold exactly.
  for (double v : {kPointOneLess700, kPointOneMore700, kPointOneLess100, kPointOneMore100})
    c.push_back({"edge from 0.1", {{109, 0.1}, {74, v}}});
  for (auto [r, v] : std::initializer_list<std::pair<double, double>>{
           {kNaN, 0}, {0, kNaN}, {kInf, kInf}, {kInf, 0}, {0, kInf}, {0, -kInf}, {1e300, 1e300}, {1e16, 1e16 + 400},
           {1e16, 1e16 - 400}, {0x1p53, 0x1p53 + 200}, {-0.0, 400}})
    c.push_back({"non-finite and huge", {{109, r}, {74, v}}});
  return c;
}

std::vector<Case> fuelqty_cases() {
  std::vector<Case> c;
  const double values[] = {0,      1000,  0.1,      0.2,     -1,        15148,     15148.5,    15147.9,
                           15148.07, 15148.072, 15148.0739, -1514.8,  -1514.81, -1514.79,  -1514.8151,
                           1e10,   -1e10, 2147483647, -2147483648.0, 1e300,  -1e300, kInf,   -kInf,
                           kNaN,   -0.0,  1.0 / 6.6015, 2.0 / 6.6015, 100.0 / 6.6015, 0.15148, 0.151480,
                           kMinSub, 325289.99, 325290.0};
  for (double v : values) c.push_back({"readout 1", {{303, v}, {304, 2}, {305, 3}}});
  for (double v : {0.0, 1000.0, -1.0, 15148.0, kNaN, 1e300})
    c.push_back({"readout 2", {{303, 1}, {304, v}, {305, 3}}});
  for (double v : {0.0, 1000.0, -1.0, 15148.0, kNaN, 1e300})
    c.push_back({"readout 3", {{303, 1}, {304, 2}, {305, v}}});
  return c;
}

std::vector<Case> surfaceind_cases() {
  std::vector<Case> c;
  const double values[] = {0,     65,     66,     -65,    -66,    163,    164,    -164,   4096,
                           -4096, 20480,  12288,  16383,  -16384, 32604,  -32604, 1000,   65.536,
                           -65.536, 0x1.0624dd2f1a9fcp+6, -0x1.0624dd2f1a9fcp+6, 0x1.0624dd2f1a9fbp+6,
                           65.53600000000002, 163.84, -163.84, 491.52, 32440.32, 32603.99, 32767, -32768,
                           1e300, -1e300, kInf, -kInf, kNaN, -0.0, kMinSub, 20807.68, -20807.68, 4096.000000000001};
  for (double v : values) c.push_back({"token 319", {{319, v}}});
  for (uint32_t token : {310u, 312u, 315u, 326u, 327u})
    for (double v : {15000.0, -15000.0, 16384.0, kNaN, 1e300})
      c.push_back({"slider", {{token, v}}});
  return c;
}

std::vector<Case> throttlequad_cases() {
  std::vector<Case> c;
  for (int child : {0, 1})
    for (int32_t y : {0, 1, 2, 29, 30, 31, 45, 59, 60, 61, -1, -50000, 50000, 2147483647, -2147483647 - 1})
      c.push_back({"drag", {}, {{child, child == 0 ? 10 : 80, y}}});
  for (double v : {0.0, 8192.0, 16383.0, 16384.0, -1.0, kNaN, 1e300})
    c.push_back({"levers", {{128, v}, {163, 16383 - v}}});
  return c;
}

std::vector<Case> yoketoggle_cases() {
  return {{"press", {}, {{0, 5, 5}}}, {"press twice", {}, {{0, 0, 0}, {0, 18, 18}}}};
}

std::vector<Case> enginestart_cases() {
  // Clicks on the four areas: switch 1 down and up, switch 2 down and up.
  const Click down1{0, 40, 50}, up1{1, 80, 50}, down2{2, 180, 50}, up2{3, 220, 50};
  return {
      {"at rest, unpowered", {}},
      {"powered, lights on", {{753, 1}, {10, 1}}},
      {"powered, lights off", {{753, 1}, {10, 0}}},
      {"lights nan", {{753, 1}, {10, kNaN}}},
      {"power nan", {{753, kNaN}, {10, 1}}},
      {"power negative", {{753, -1}, {10, 1}}},
      {"switch 1 to GRD, no power", {{753, 0}}, {down1}},
      {"starter 1 cranks", {{753, 1}, {625, 0}}},
      {"starter 1 at 40", {{753, 1}, {625, 40}}},
      {"starter 1 past 40 returns", {{753, 1}, {625, 40.000000000000007}}},
      {"switch 1 back at OFF", {{753, 1}, {625, 50}}},
      {"switch 1 up three", {{753, 1}}, {up1, up1, up1}},
      {"switch 1 down four", {{753, 1}}, {down1, down1, down1, down1}},
      {"speed nan", {{753, 1}, {625, kNaN}}},
      {"speed inf", {{753, 1}, {625, kInf}}},
      {"switch 2 to GRD", {{753, 1}, {644, 0}}, {down2}},
      {"switch 2 returns", {{753, 1}, {644, 1e300}}},
      {"switch 2 up", {{753, 1}}, {up2, up2, up2, up2}},
      {"both at GRD, power nan", {{753, kNaN}}, {down1, down2, down2, down2, down2}},
      {"both return", {{753, 1}, {625, 41}, {644, 41}}},
  };
}

std::vector<Case> cases_for(const std::string& module) {
  std::vector<Case> c = {{"all tokens 0", {}}};
  std::vector<Case> more;
  if (module == "hydpress") more = hydpress_cases();
  else if (module == "rmivor") more = rmi_needle_cases();
  else if (module == "rmivordme") more = rmivordme_cases();
  else if (module == "rmiadf") more = rmiadf_cases();
  else if (module == "altalert") more = altalert_cases();
  else if (module == "fuelqty") more = fuelqty_cases();
  else if (module == "surfaceind") more = surfaceind_cases();
  else if (module == "throttlequad") more = throttlequad_cases();
  else if (module == "yoketoggle") more = yoketoggle_cases();
  else if (module == "enginestart") more = enginestart_cases();
  c.insert(c.end(), more.begin(), more.end());
  return c;
}

// ---- printing -----------------------------------------------------------------------
const char* kind_name(uint32_t kind) {
  switch (kind) {
    case kElementStatic: return "static";
    case kElementNeedle: return "needle";
    case kElementString: return "string";
    case kElementSlider: return "slider";
    case kElementIcon: return "icon";
    case kElementSprite: return "sprite";
    default: return "unknown";
  }
}

void print_element(const ElementRecord& r) {
  const ElementHeader* e = r.element;
  std::string line(2 + 2 * r.depth, ' ');
  line += kind_name(e->kind);
  line += " " + hex(e->bitmap);
  switch (e->kind) {
    case kElementStatic: {
      const ImageInfo* image = reinterpret_cast<const StaticElement*>(e)->image;
      line += image ? " image=" + std::to_string(image->width) + "x" + std::to_string(image->height) : " image=null";
      break;
    }
    case kElementNeedle:
    case kElementIcon: line += " value=" + num(r.value); break;
    case kElementSlider: line += " x=" + num(r.x) + " y=" + num(r.y); break;
    case kElementSprite: line += " x=" + num(r.x) + " y=" + num(r.y) + " rotation=" + num(r.rotation); break;
    case kElementString: {
      line += " value=" + num(r.value);
      if (r.buffer) {
        const char* text = r.buffer->data();
        size_t n = strnlen(text, r.capacity);
        line += " text=" + quoted(text, n);
        if (n == r.capacity) line += " UNTERMINATED";
        size_t spoiled = 0;
        for (size_t i = r.capacity; i < r.buffer->size(); ++i)
          if ((*r.buffer)[i] != kGuardByte) ++spoiled;
        if (spoiled) line += " OVERRUN=" + std::to_string(spoiled);
        std::fill(r.buffer->begin() + r.capacity, r.buffer->end(), kGuardByte);
      }
      break;
    }
    default: break;
  }
  line += (e->image_flags & kImageHidden) ? " hidden=1" : " hidden=0";
  put(line + "\n");
}

void print_mouse_list() {
  if (!mouse_list) {
    put("mouse list: none\n");
    return;
  }
  put(std::string("mouse list:") + (mouse_registered ? " registered\n" : " not registered\n"));
  for (int i = 0; i < 64; ++i) {
    const MouseRect& m = mouse_list[i];
    static const char* kinds[] = {"terminator", "parent", "child", "end"};
    put("  " + std::string(m.kind < 4 ? kinds[m.kind] : "unknown") + " box=" + std::to_string(m.box.x) + "," +
        std::to_string(m.box.y) + "," + std::to_string(m.box.width) + "," + std::to_string(m.box.height) +
        " cursor=" + std::to_string(m.cursor) + " help=" + hex(m.help_id) + " flags=" + hex(m.mouse_flags) +
        " event=" + std::to_string(m.event_id) + (m.callback ? " callback" : " no-callback") + "\n");
    if (m.kind == kMouseTerminator || m.kind > kMouseEnd) break;
  }
}

MouseRect* child_area(int n) {
  if (!mouse_list || !mouse_registered) return nullptr;
  int seen = 0;
  for (int i = 0; i < 64; ++i) {
    MouseRect& m = mouse_list[i];
    if (m.kind == kMouseTerminator || m.kind == kMouseEnd || m.kind > kMouseEnd) break;
    if (m.kind == kMouseChild && seen++ == n) return &m;
  }
  return nullptr;
}

void flush_calls() {
  for (const std::string& c : calls) put("call " + c + "\n");
  calls.clear();
  for (unsigned n : unserved_calls) put("UNSERVED entry " + std::to_string(n) + " called\n");
  unserved_calls.clear();
}

void run_case(const GaugeHeader& header, const Case& c, int index) {
  tokens.clear();
  events.clear();
  lookups.clear();
  std::string title = "case " + std::to_string(index) + " " + c.name + ":";
  for (auto& [token, value] : c.tokens) {
    set_token(token, value);
    title += " " + std::to_string(token) + "=" + (is_flag_word(token) ? hex(uint32_t(to_flag_word(value))) : num(value));
  }
  put(title + "\n");
  for (const Click& click : c.clicks) {
    MouseRect* area = child_area(click.child);
    std::string line = "  mouse child " + std::to_string(click.child) + " at " + std::to_string(click.x) + "," +
                       std::to_string(click.y);
    if (!area) {
      put(line + ": no such area\n");
      continue;
    }
    if (area->callback) {
      MousePoint point{click.x, click.y};
      int32_t result = area->callback(&point, area->mouse_flags);
      line += " -> " + std::to_string(result);
    }
    // The host fires an area's own key event with the value 0.
    if (area->event_id) svc_trigger(area->event_id, 0);
    put(line + "\n");
  }
  header.update_routine();
  header.generate_routine(0);
  header.draw_routine();
  std::string ev = "  events:";
  for (auto& [id, value] : events) ev += " " + std::to_string(id) + "=" + std::to_string(value);
  put(ev + (events.empty() ? " none\n" : "\n"));
  std::string lk = "  lookups:";
  for (uint32_t t : lookups) lk += " " + std::to_string(t);
  put(lk + (lookups.empty() ? " none\n" : "\n"));
  for (const ElementRecord& r : elements) print_element(r);
  flush_calls();
}

std::string module_name(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

int fail(const std::string& what) {
  put("FAIL " + what + "\n");
  flush_output();
  return 1;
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

// Points the module's import of DLL!FUNCTION at `replacement`; the address it
// held goes to `original`.
bool hook_import(HMODULE module, const char* dll, const char* function, void* replacement, void** original) {
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return false;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
    if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                     : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char*>(by_name->Name), function) != 0) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection)) return false;
      *original = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<decltype(slots->u1.Function)>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return true;
    }
  }
  return false;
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
  std::string error;
  module_handle = open_module(path, error);
  if (!module_handle) return fail(error);
  auto* linkage = static_cast<LinkageRecord*>(module_symbol(module_handle, "Linkage"));
  auto* imports = static_cast<ImportTableRecord*>(module_symbol(module_handle, "ImportTable"));
  if (!linkage) return fail("no Linkage export");
  if (!imports) return fail("no ImportTable export");
  if (linkage->module_id != kLinkageModuleId) return fail("Linkage id " + hex(linkage->module_id));
  if (linkage->reserved[0] || linkage->reserved[1] || linkage->reserved[2]) return fail("Linkage reserved not 0");
  if (!linkage->gauges[0] || linkage->gauges[1]) return fail("Linkage does not list one gauge");
  if (imports->panels.table_id != kPanelServicesTableId || imports->panels.table)
    return fail("ImportTable entry is not {0x0F, null}");
  if (imports->end.table_id != 0 || imports->end.table) return fail("ImportTable does not end with {0, null}");
  GaugeHeader& header = *linkage->gauges[0];
  if (header.version != kGaugeHeaderVersion) return fail("header version " + hex(header.version));
  if (!header.name || !header.element_list || !*header.element_list || !header.query_routine ||
      !header.install_routine || !header.initialize_routine || !header.update_routine || !header.generate_routine ||
      !header.draw_routine || !header.kill_routine)
    return fail("header lacks its name, element list or a routine");
  put("gauge " + quoted(header.name, strnlen(header.name, 64)) + " design_width=" +
      std::to_string(header.design_width) + " module_init=" + (linkage->module_init ? "yes" : "no") +
      " module_deinit=" + (linkage->module_deinit ? "yes" : "no") + "\n");

#if defined(_WIN32)
  if (sound_host && !hook_import(module_handle, "dsound.dll", "DirectSoundCreate",
                                 reinterpret_cast<void*>(&direct_sound_create),
                                 reinterpret_cast<void**>(&real_direct_sound_create))) {
    std::fprintf(stderr, "sound check: NOT PLAYED; the module does not import DirectSoundCreate\n");
    sound_host = false;
  }
#endif
  ElementHeader* root = *header.element_list;
  if (root->kind == kElementStatic) root_static = reinterpret_cast<StaticElement*>(root);
  imports->panels.table = &services;
  if (linkage->module_init) linkage->module_init();
  header.query_routine();
  header.install_routine(0);
  header.initialize_routine();
  flush_calls();
  print_mouse_list();
  put("tree:\n");
  for (const ElementRecord& r : elements)
    put(std::string(2 + 2 * r.depth, ' ') + kind_name(r.element->kind) + " " + hex(r.element->bitmap) + " at " +
        std::to_string(r.element->position.x) + "," + std::to_string(r.element->position.y) + " flags=" +
        hex(r.element->image_flags) + "\n");
  flush_output();

  log_calls = false;
  std::vector<Case> cases = cases_for(name);
  for (size_t i = 0; i < cases.size(); ++i) {
    run_case(header, cases[i], int(i));
    flush_output();
  }

#if defined(_WIN32)
  // Reported on stderr only: the native probe has no main window to offer.
  if (sound_host) report_sound_check();
#endif

  log_calls = true;
  header.kill_routine();
  if (linkage->module_deinit) linkage->module_deinit();
  imports->panels.table = nullptr;
  flush_calls();
  close_module(module_handle);
  put("done\n");
  flush_output();
  return 0;
}
