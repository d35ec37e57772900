// Byte layout of every record on the 32-bit target, as the simulator reads it.
#pragma once
#include <cstddef>

// The record types must be complete before this header is included, since it declares none itself.
// The message joins type and field, as in "GaugeHeader.name offset", so a failed build names the
// field that moved.
#define GAUGE_ASSERT_FIELD(type, field, off) \
  static_assert(offsetof(type, field) == (off), #type "." #field " offset")
// The size check catches what offsets cannot: a field added at the end, or changed padding after
// the last one.
#define GAUGE_ASSERT_SIZE(type, size) static_assert(sizeof(type) == (size), #type " size")

// The reserved block takes 12 bytes, 12 to 24, and gauges has the last 8.
GAUGE_ASSERT_SIZE(LinkageRecord, 32);
GAUGE_ASSERT_FIELD(LinkageRecord, module_id, 0);
GAUGE_ASSERT_FIELD(LinkageRecord, module_init, 4);
GAUGE_ASSERT_FIELD(LinkageRecord, module_deinit, 8);
GAUGE_ASSERT_FIELD(LinkageRecord, reserved, 12);
GAUGE_ASSERT_FIELD(LinkageRecord, gauges, 24);

// The offsets reach into the nested panels member: an id and a table pointer of four bytes each,
// then an end entry of the same 8 bytes.
GAUGE_ASSERT_SIZE(ImportTableRecord, 16);
GAUGE_ASSERT_FIELD(ImportTableRecord, panels.table_id, 0);
GAUGE_ASSERT_FIELD(ImportTableRecord, panels.table, 4);
GAUGE_ASSERT_FIELD(ImportTableRecord, end, 8);

// Ten four-byte slots run from version to kill_routine, so inserting or dropping a routine shifts
// all that follow. From 48 on, 40 bytes belong to host_fields.
GAUGE_ASSERT_SIZE(GaugeHeader, 88);
GAUGE_ASSERT_FIELD(GaugeHeader, version, 0);
GAUGE_ASSERT_FIELD(GaugeHeader, name, 4);
GAUGE_ASSERT_FIELD(GaugeHeader, element_list, 8);
GAUGE_ASSERT_FIELD(GaugeHeader, query_routine, 12);
GAUGE_ASSERT_FIELD(GaugeHeader, install_routine, 16);
GAUGE_ASSERT_FIELD(GaugeHeader, initialize_routine, 20);
GAUGE_ASSERT_FIELD(GaugeHeader, update_routine, 24);
GAUGE_ASSERT_FIELD(GaugeHeader, generate_routine, 28);
GAUGE_ASSERT_FIELD(GaugeHeader, draw_routine, 32);
GAUGE_ASSERT_FIELD(GaugeHeader, kill_routine, 36);
GAUGE_ASSERT_FIELD(GaugeHeader, reserved, 40);
GAUGE_ASSERT_FIELD(GaugeHeader, design_width, 44);
GAUGE_ASSERT_FIELD(GaugeHeader, host_fields, 48);

// Both values take 8 bytes and start on multiples of 8. The total of 32 recurs below as the room
// each element leaves for a source.
GAUGE_ASSERT_SIZE(ModuleVar, 32);
GAUGE_ASSERT_FIELD(ModuleVar, token, 0);
GAUGE_ASSERT_FIELD(ModuleVar, var_ptr, 4);
GAUGE_ASSERT_FIELD(ModuleVar, var_type, 8);
GAUGE_ASSERT_FIELD(ModuleVar, value, 16);
GAUGE_ASSERT_FIELD(ModuleVar, second_value, 24);

// Three four-byte slots without gaps.
GAUGE_ASSERT_SIZE(FailureRecord, 12);
GAUGE_ASSERT_FIELD(FailureRecord, key, 0);
GAUGE_ASSERT_FIELD(FailureRecord, action, 4);
GAUGE_ASSERT_FIELD(FailureRecord, reserved, 8);

// The common start of the element records. Position, previous_position and offset take 8 bytes
// each, the size asserted for MousePoint at the end.
GAUGE_ASSERT_SIZE(ElementHeader, 60);
GAUGE_ASSERT_FIELD(ElementHeader, kind, 0);
GAUGE_ASSERT_FIELD(ElementHeader, bitmap, 4);
GAUGE_ASSERT_FIELD(ElementHeader, position, 8);
GAUGE_ASSERT_FIELD(ElementHeader, previous_position, 16);
GAUGE_ASSERT_FIELD(ElementHeader, offset, 24);
GAUGE_ASSERT_FIELD(ElementHeader, gauge, 32);
GAUGE_ASSERT_FIELD(ElementHeader, link, 36);
GAUGE_ASSERT_FIELD(ElementHeader, children, 40);
GAUGE_ASSERT_FIELD(ElementHeader, failures, 44);
GAUGE_ASSERT_FIELD(ElementHeader, image_flags, 48);
GAUGE_ASSERT_FIELD(ElementHeader, further_flags, 52);
GAUGE_ASSERT_FIELD(ElementHeader, reserved, 56);

// Only the first three fields are pinned by offset; the rest of the 24 bytes is held by the size
// alone.
GAUGE_ASSERT_SIZE(ImageInfo, 24);
GAUGE_ASSERT_FIELD(ImageInfo, host_id, 0);
GAUGE_ASSERT_FIELD(ImageInfo, width, 4);
GAUGE_ASSERT_FIELD(ImageInfo, height, 8);

// The image comes directly after the 60 bytes of ElementHeader, and the element's working area
// fills 64 to 80.
GAUGE_ASSERT_SIZE(StaticElement, 80);
GAUGE_ASSERT_FIELD(StaticElement, image, 60);
GAUGE_ASSERT_FIELD(StaticElement, working, 64);

// Successive points in an array lie 24 bytes apart, so the size matters as much as the offsets.
GAUGE_ASSERT_SIZE(NonlinearityPoint, 24);
GAUGE_ASSERT_FIELD(NonlinearityPoint, x, 0);
GAUGE_ASSERT_FIELD(NonlinearityPoint, y, 4);
GAUGE_ASSERT_FIELD(NonlinearityPoint, value, 8);
GAUGE_ASSERT_FIELD(NonlinearityPoint, degrees, 16);

// The source takes 64 to 96, the 32 bytes of one ModuleVar. The unused 12 bytes at 100 must stay,
// or needle_ints and the calibration fields would move.
GAUGE_ASSERT_SIZE(NeedleElement, 160);
GAUGE_ASSERT_FIELD(NeedleElement, source, 64);
GAUGE_ASSERT_FIELD(NeedleElement, callback, 96);
GAUGE_ASSERT_FIELD(NeedleElement, unused, 100);
GAUGE_ASSERT_FIELD(NeedleElement, needle_ints, 112);
GAUGE_ASSERT_FIELD(NeedleElement, calibration, 120);
GAUGE_ASSERT_FIELD(NeedleElement, calibration_count, 124);
GAUGE_ASSERT_FIELD(NeedleElement, working, 128);

// Sources spans 96 bytes, room for three ModuleVar records. The four unused blocks take 36, 4, 8
// and 28 bytes and hold the later fields in place; font_face has 32 bytes, 264 to 296.
GAUGE_ASSERT_SIZE(StringElement, 328);
GAUGE_ASSERT_FIELD(StringElement, sources, 64);
GAUGE_ASSERT_FIELD(StringElement, unused_a, 160);
GAUGE_ASSERT_FIELD(StringElement, callback, 196);
GAUGE_ASSERT_FIELD(StringElement, text, 200);
GAUGE_ASSERT_FIELD(StringElement, unused_b, 204);
GAUGE_ASSERT_FIELD(StringElement, box_width, 208);
GAUGE_ASSERT_FIELD(StringElement, box_height, 212);
GAUGE_ASSERT_FIELD(StringElement, unused_c, 216);
GAUGE_ASSERT_FIELD(StringElement, text_colour, 224);
GAUGE_ASSERT_FIELD(StringElement, background_colour, 228);
GAUGE_ASSERT_FIELD(StringElement, highlight_colour, 232);
GAUGE_ASSERT_FIELD(StringElement, unused_d, 236);
GAUGE_ASSERT_FIELD(StringElement, font_face, 264);
GAUGE_ASSERT_FIELD(StringElement, font_weight, 296);
GAUGE_ASSERT_FIELD(StringElement, char_set, 300);
GAUGE_ASSERT_FIELD(StringElement, draw_flags, 304);
GAUGE_ASSERT_FIELD(StringElement, char_count, 308);
GAUGE_ASSERT_FIELD(StringElement, working, 312);

// The x and y groups have the same shape, 56 bytes apart: source, callback 32 bytes on, scale 40
// bytes on. The gap of four bytes after each callback puts the scale on a multiple of 8.
GAUGE_ASSERT_SIZE(SliderElement, 192);
GAUGE_ASSERT_FIELD(SliderElement, x_source, 64);
GAUGE_ASSERT_FIELD(SliderElement, x_callback, 96);
GAUGE_ASSERT_FIELD(SliderElement, x_scale, 104);
GAUGE_ASSERT_FIELD(SliderElement, unused, 112);
GAUGE_ASSERT_FIELD(SliderElement, y_source, 120);
GAUGE_ASSERT_FIELD(SliderElement, y_callback, 152);
GAUGE_ASSERT_FIELD(SliderElement, y_scale, 160);
GAUGE_ASSERT_FIELD(SliderElement, working, 168);

// Here switch_type uses the slot right after the callback, and 8 unused bytes bring scale to 112.
GAUGE_ASSERT_SIZE(IconElement, 152);
GAUGE_ASSERT_FIELD(IconElement, source, 64);
GAUGE_ASSERT_FIELD(IconElement, callback, 96);
GAUGE_ASSERT_FIELD(IconElement, switch_type, 100);
GAUGE_ASSERT_FIELD(IconElement, unused, 104);
GAUGE_ASSERT_FIELD(IconElement, scale, 112);
GAUGE_ASSERT_FIELD(IconElement, icon_offset, 120);
GAUGE_ASSERT_FIELD(IconElement, frame_count, 124);
GAUGE_ASSERT_FIELD(IconElement, working, 128);

// Three groups of 48 bytes start at 64, 112 and 160 for x, y and rotation, each with its callback
// at +32 and its scale at +40. The texture scales are four bytes each, unlike the 8-byte scales
// before them.
GAUGE_ASSERT_SIZE(SpriteElement, 240);
GAUGE_ASSERT_FIELD(SpriteElement, x_source, 64);
GAUGE_ASSERT_FIELD(SpriteElement, x_callback, 96);
GAUGE_ASSERT_FIELD(SpriteElement, x_scale, 104);
GAUGE_ASSERT_FIELD(SpriteElement, y_source, 112);
GAUGE_ASSERT_FIELD(SpriteElement, y_callback, 144);
GAUGE_ASSERT_FIELD(SpriteElement, y_scale, 152);
GAUGE_ASSERT_FIELD(SpriteElement, rotation_source, 160);
GAUGE_ASSERT_FIELD(SpriteElement, rotation_callback, 192);
GAUGE_ASSERT_FIELD(SpriteElement, rotation_scale, 200);
GAUGE_ASSERT_FIELD(SpriteElement, texture_scale_x, 208);
GAUGE_ASSERT_FIELD(SpriteElement, texture_scale_y, 212);
GAUGE_ASSERT_FIELD(SpriteElement, working, 216);

// The box takes 16 bytes, 4 to 20; every other field is a four-byte slot.
GAUGE_ASSERT_SIZE(MouseRect, 44);
GAUGE_ASSERT_FIELD(MouseRect, kind, 0);
GAUGE_ASSERT_FIELD(MouseRect, box, 4);
GAUGE_ASSERT_FIELD(MouseRect, cursor, 20);
GAUGE_ASSERT_FIELD(MouseRect, help_id, 24);
GAUGE_ASSERT_FIELD(MouseRect, mouse_flags, 28);
GAUGE_ASSERT_FIELD(MouseRect, event_id, 32);
GAUGE_ASSERT_FIELD(MouseRect, callback, 36);
GAUGE_ASSERT_FIELD(MouseRect, reserved, 40);

// Only the total is checked here, not the order of the fields inside.
GAUGE_ASSERT_SIZE(MousePoint, 8);

#undef GAUGE_ASSERT_FIELD
#undef GAUGE_ASSERT_SIZE
