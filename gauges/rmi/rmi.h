// What the three radio magnetic indicators share. Each module defines its own
// records under these names; the shared callbacks reach them through these
// declarations, so every module's callbacks act on that module's records.
#pragma once
#include "frame/module.h"

// ---- module variables (defined by each VOR module) --------------------------
extern ModuleVar rmi_heading_var;  // token 81, degrees
extern ModuleVar rmi_flags_2_var;  // token 46, flag word of needle 2
extern ModuleVar rmi_flags_1_var;  // token 55, flag word of needle 1

// ---- warning flags (defined by each VOR module) -----------------------------
extern StaticElement rmi_flag_left;   // needle 2's flag
extern StaticElement rmi_flag_right;  // needle 1's flag

// ---- callbacks (needles.cpp) ------------------------------------------------
double GAUGE_API rmi_needle_1_cb(ModuleVar* source);
double GAUGE_API rmi_needle_2_cb(ModuleVar* source);
