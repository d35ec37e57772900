// The two bearing needles of the VOR indicators. Needle 1 follows token 59;
// needle 2 turns token 25 into the reciprocal bearing on the turning card. A
// needle whose flag word says its signal is not usable is parked at 0 degrees
// (towards 3 o'clock) and its warning flag shows.
#include <cstdint>

#include "rmi.h"

namespace {

// Either bit of a flag word marks the governed signal as not usable.
constexpr int32_t kSignalUnusable = 0x8 | 0x80;

bool signal_unusable(ModuleVar& flag_word) {
  lookup_var(&flag_word);
  return (flag_word.value.flags & kSignalUnusable) != 0;
}

void show(StaticElement& flag) { flag.header.image_flags &= ~kImageHidden; }
void hide(StaticElement& flag) { flag.header.image_flags |= kImageHidden; }

}  // namespace

// Token 59 is a bearing from the top of the gauge; the needle bitmap points right.
double GAUGE_API rmi_needle_1_cb(ModuleVar* source) {
  if (signal_unusable(rmi_flags_1_var)) {
    show(rmi_flag_right);
    return 0.0;
  }
  hide(rmi_flag_right);
  return source->value.number - 90.0;
}

// s = v / 182 + 450 - h: the card mark v / 182 + 180 less the heading and the
// bitmap's quarter turn, plus a whole turn to keep s positive. It is truncated
// to whole degrees through a 64-bit integer whose low 32 bits are the result.
double GAUGE_API rmi_needle_2_cb(ModuleVar* source) {
  if (signal_unusable(rmi_flags_2_var)) {
    show(rmi_flag_left);
    return 0.0;
  }
  lookup_var(&rmi_heading_var);
  double s = source->value.number / 182.0 + 450.0 - rmi_heading_var.value.number;
  // A NaN, an infinity or a value beyond the 64-bit range has no integer to
  // truncate to: the needle is parked and flagged as for an unusable signal.
  if (!(s >= -0x1p63 && s < 0x1p63)) {
    show(rmi_flag_left);
    return 0.0;
  }
  uint32_t whole_degrees = static_cast<uint32_t>(static_cast<int64_t>(s));
  hide(rmi_flag_left);
  return whole_degrees;
}
