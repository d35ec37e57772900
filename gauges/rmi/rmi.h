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

// ---- VOR tree layout (vor_tree.inc) ------------------------------------------
// Where a VOR module shows the tree's parts: the one thing in the tree's records
// that differs between the two modules, besides the readouts of rmivordme.
struct VorLayout {
  GaugeHeader* gauge;        // the module's header
  Point32 label;             // top-left of the word VOR
  Point32 flag_left;         // top-left of needle 2's flag
  Point32 flag_right;        // top-left of needle 1's flag
  Point32 needle_position;   // the needles' pivot on the gauge
  Point32 needle_pivot;      // the pivot in the needle bitmaps
  Point32 card_position;     // top-left of the card's masked window
  Point32 card_centre;       // the point the card turns about
  float card_texture_scale;  // texture pixels per gauge pixel, across and down
  uint32_t face_flags;       // image flags of the root
};

// ---- callbacks (needles.cpp) ------------------------------------------------
double GAUGE_API rmi_needle_1_cb(ModuleVar* source);
double GAUGE_API rmi_needle_2_cb(ModuleVar* source);
