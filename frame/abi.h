// Basic types and the calling convention shared by modules and host.
#pragma once
#include <cstddef>
#include <cstdint>

// Every routine that crosses the module boundary uses the interface's calling
// convention: stdcall on the 32-bit Windows target, the platform default elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define GAUGE_API __stdcall
#else
#define GAUGE_API
#endif

#if defined(_WIN32)
#define GAUGE_EXPORT extern "C" __declspec(dllexport)
#else
#define GAUGE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// True on the target whose byte layout the simulator reads.
#define GAUGE_LAYOUT_32 (UINTPTR_MAX == 0xFFFFFFFFu)
