// How a native module carries its numbered bitmaps: an exported table of BMP
// files, generated from the same resource list as the win32 resource script.
#pragma once
#include "frame/abi.h"

constexpr uint32_t kNativeResourceMagic = 0x47524553;  // 'GRES'

struct NativeResource {
  uint32_t id;          // resource number
  uint32_t size;        // bytes of `data`
  const uint8_t* data;  // a whole BMP file
};

struct NativeResourceTable {
  uint32_t magic;                 // kNativeResourceMagic
  uint32_t count;
  const NativeResource* entries;
};
// Exported by every native module under this name.
#define GAUGE_NATIVE_RESOURCES_SYMBOL "GaugeResources"
