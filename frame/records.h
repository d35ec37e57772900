// The records a module shares with its host. Field order and widths are the
// interface: do not reorder. Tags say who writes a field:
//   [module]  set in the module's static definition, read by the host
//   [host]    0 in the module; written by the host between install and kill
//   [zero]    0 in every module; passed to the host unchanged
#pragma once
#include "frame/abi.h"

struct GaugeHeader;
struct ModuleVar;
struct MousePoint;

// ---- callback forms -------------------------------------------------------
using ModuleRoutine = void(GAUGE_API*)();
using QueryRoutine = void(GAUGE_API*)();
using InstallRoutine = void(GAUGE_API*)(uint32_t install_arg);
using PlainRoutine = void(GAUGE_API*)();
using GenerateRoutine = void(GAUGE_API*)(uint32_t generate_arg);
using ValueCallback = double(GAUGE_API*)(ModuleVar* source);
using StringCallback = double(GAUGE_API*)(double value);
using MouseCallback = int32_t(GAUGE_API*)(MousePoint* point, uint32_t mouse_flags);

// ---- exported records -----------------------------------------------------
constexpr uint32_t kLinkageModuleId = 0x13;
constexpr uint32_t kPanelServicesTableId = 0x0F;
constexpr uint32_t kGaugeHeaderVersion = 0x262;

struct LinkageRecord {
  uint32_t module_id;           // [module] 0x13
  ModuleRoutine module_init;    // [module] called after ImportTable is filled
  ModuleRoutine module_deinit;  // [module] called before unload
  uint32_t reserved[3];         // [zero]
  GaugeHeader* gauges[2];       // [module] one header, then null
};

struct PanelServices;
struct ImportEntry {
  uint32_t table_id;        // [module] 0x0F for the panel services; 0 ends the table
  PanelServices* table;     // [host] written before any routine is called
};
struct ImportTableRecord {
  ImportEntry panels;       // {0x0F, services}
  ImportEntry end;          // {0, null}
};

struct ElementHeader;
struct GaugeHeader {
  uint32_t version;              // [module] 0x262
  const char* name;              // [module] name a panel refers to
  ElementHeader** element_list;  // [module] cell holding the root element
  QueryRoutine query_routine;    // [module] the seven routines, in this order
  InstallRoutine install_routine;
  PlainRoutine initialize_routine;
  PlainRoutine update_routine;
  GenerateRoutine generate_routine;
  PlainRoutine draw_routine;
  PlainRoutine kill_routine;
  uint32_t reserved;             // [zero]
  uint32_t design_width;         // [module] width a panel uses when it gives none
  uintptr_t host_fields[10];     // [host]
};

// ---- module variables -----------------------------------------------------
union VarValue {
  double number;      // most tokens
  int32_t flags;      // 32-bit flag words live in the first four bytes
  uint8_t bytes[8];
};

struct ModuleVar {
  uint32_t token;        // [module] host variable number; 0 names none
  void* var_ptr;         // [host]
  uint32_t var_type;     // [host]
  VarValue value;        // [host] current value after initialize/lookup
  VarValue second_value; // [host]
};

// ---- display elements -----------------------------------------------------
enum ElementKind : uint32_t {
  kElementStatic = 0,
  kElementNeedle = 1,
  kElementString = 2,
  kElementSlider = 3,
  kElementIcon = 4,
  kElementMovingImage = 5,  // reserved, no record
  kElementSprite = 6,
};

constexpr uint32_t kImageTransparent = 0x1;
constexpr uint32_t kImageErase = 0x2;
constexpr uint32_t kImageBright = 0x4;
constexpr uint32_t kImageBit14 = 0x4000;
constexpr uint32_t kImageHidden = 0x40000000;
constexpr uint32_t kNoBitmap = 0xFFFFFFFF;

struct Point32 {
  int32_t x, y;
};

struct FailureRecord {
  uint32_t key;       // [module] host failure key; 0 ends the list
  uint32_t action;    // [module] 0 freeze, 2 blank (host-interpreted)
  uint32_t reserved;  // [zero]
};

struct ElementHeader {
  uint32_t kind;               // [module] ElementKind
  uint32_t bitmap;             // [module] resource number, kNoBitmap for strings
  Point32 position;            // [module] gauge pixels
  Point32 previous_position;   // [host]
  Point32 offset;              // [module] pivot in the bitmap, or sprite centre on the gauge
  GaugeHeader* gauge;          // [module] back pointer
  void* link;                  // [host]
  ElementHeader** children;    // [module] null-terminated array, or null
  FailureRecord* failures;     // [module] list ended by key 0, or null
  uint32_t image_flags;        // [module] modules may toggle kImageHidden only
  uint32_t further_flags;      // [zero]
  uint32_t reserved;           // [zero]
};

// What element_list_install attaches to each static element.
struct ImageInfo {
  uint32_t host_id;  // [host]
  int32_t width;     // [host] shown width in pixels
  int32_t height;    // [host] shown height in pixels
  uint32_t host_fields[3];  // [host]
};

struct StaticElement {
  ElementHeader header;
  ImageInfo* image;            // [host] valid from install to kill
  uintptr_t working[4];        // [host]
};

struct NonlinearityPoint {
  int32_t x, y;      // [module] gauge pixel the needle points at for `value`
  double value;      // [module]
  double degrees;    // [host] derived from the pixel
};

struct NeedleElement {
  ElementHeader header;
  ModuleVar source;                 // [module] token; value [host]
  ValueCallback callback;           // [module] or null
  uint32_t unused[3];               // [zero]
  int32_t needle_ints[2];           // [module] passed through unchanged
  NonlinearityPoint* calibration;   // [module] or null
  uint32_t calibration_count;       // [module]
  uintptr_t working[8];             // [host]
};

struct StringElement {
  ElementHeader header;
  ModuleVar sources[3];          // [module] source 1 drives the text
  uint32_t unused_a[9];          // [zero]
  StringCallback callback;       // [module]
  char* text;                    // [host] buffer of char_count + 1 bytes
  uint32_t unused_b;             // [zero]
  int32_t box_width;             // [module] text box, top-left at position
  int32_t box_height;            // [module]
  uint32_t unused_c[2];          // [zero]
  uint32_t text_colour;          // [module] 0x00BBGGRR
  uint32_t background_colour;    // [module]
  uint32_t highlight_colour;     // [module]
  uint32_t unused_d[7];          // [zero]
  char font_face[32];            // [module] NUL-padded Windows face name
  uint32_t font_weight;          // [module]
  uint32_t char_set;             // [module]
  uint32_t draw_flags;           // [module] 0x25: single line, centred
  uint32_t char_count;           // [module]
  uintptr_t working[4];          // [host]
};

struct SliderElement {
  ElementHeader header;
  ModuleVar x_source;        // [module] token 0 for no movement
  ValueCallback x_callback;  // [module] or null
  double x_scale;            // [module] pixels per unit
  uint32_t unused;           // [zero]
  ModuleVar y_source;
  ValueCallback y_callback;
  double y_scale;
  uintptr_t working[6];      // [host]
};

struct IconElement {
  ElementHeader header;
  ModuleVar source;          // [module]
  ValueCallback callback;    // [module] or null
  uint32_t switch_type;      // [module] 0: value*scale+offset; 3: value is the frame
  uint32_t unused;           // [zero]
  double scale;              // [module]
  int32_t icon_offset;       // [module]
  uint32_t frame_count;      // [module] frames are bitmap, bitmap+3, ...
  uintptr_t working[6];      // [host]
};

struct SpriteElement {
  ElementHeader header;
  ModuleVar x_source;
  ValueCallback x_callback;
  double x_scale;
  ModuleVar y_source;
  ValueCallback y_callback;
  double y_scale;
  ModuleVar rotation_source;      // [module] token 81 in every sprite gauge
  ValueCallback rotation_callback;
  double rotation_scale;
  float texture_scale_x;          // [module] texture pixels per gauge pixel
  float texture_scale_y;
  uintptr_t working[6];           // [host]
};

// ---- mouse areas ----------------------------------------------------------
enum MouseRectKind : uint32_t {
  kMouseTerminator = 0,
  kMouseParent = 1,
  kMouseChild = 2,
  kMouseEnd = 3,
};

constexpr uint32_t kMouseLeftSingle = 0x20000000;
constexpr uint32_t kMouseLeftDrag = 0x00800000;

struct MouseBox {
  int32_t x, y, width, height;
};

struct MouseRect {
  uint32_t kind;           // [module] MouseRectKind
  MouseBox box;            // [module] root-bitmap pixels; parent (0,0,0,0)
  int32_t cursor;          // [module] -1 none, 1 step up, 2 step down, 5 hand
  uint32_t help_id;        // [module] 0 none
  uint32_t mouse_flags;    // [module] actions that trigger the area
  uint32_t event_id;       // [module] key event the host fires, 0 none
  MouseCallback callback;  // [module] or null
  uint32_t reserved;       // [zero]
};

struct MousePoint {
  int32_t x, y;  // shown pixels from the gauge's top-left corner
};

#if GAUGE_LAYOUT_32
#include "frame/layout_asserts.h"
#endif
