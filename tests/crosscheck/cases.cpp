// The probe's case tables.
#include "tests/crosscheck/cases.h"

#include <limits>

namespace crosscheck {
namespace {

// Builds the list of cases that the probe runs against one module. cases_for starts with a case
// that sets nothing, picks a table by module name and appends its rows; each row holds a label,
// token values and clicks. Row order is part of the data: the probe numbers cases by position and
// keeps one placed gauge throughout, so state left by clicks can reach later rows. Critical values
// are written as hex floats or exact expressions, to fix the bits both targets receive.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The smallest positive double; halving it gives a tie that rounds to 0.
constexpr double kMinSub = 0x1p-1074;

// Values whose results depend on intermediate precision: the exact value of an
// expression lies within a double's rounding of a boundary.
constexpr double kBelow16380 = 0x1.ffdffffffffffp+13;   // 16380 less one step
// Doubles near 90 are 2^-46 apart, and this is 2^-47 + 2^-60. Rounded once, 90 less it goes to 90
// - 2^-46. Rounded first to a 64-bit significand it becomes 90 - 2^-47, an exact tie, which then
// goes to the even neighbour, 90.
constexpr double kHalfStepPast = 0x1.0008p-47;          // 90 less it: a double-rounding midpoint
// Taking 0.1 off this gives about a fifth of a double's step inside -700. Double arithmetic rounds
// that to -700 exactly, while a 64-bit significand keeps the difference. The next constant lands
// as far outside 700.
constexpr double kPointOneLess700 = -0x1.5df3333333333p+9;  // 0.1 - 700 in doubles
constexpr double kPointOneMore700 = 0x1.5e0cccccccccdp+9;   // 0.1 + 700 in doubles
// Here the exact difference from 0.1 is about two fifths of a step beyond -100; for the next
// constant it is as much short of 100. Both round to the edge in doubles.
constexpr double kPointOneLess100 = -0x1.8f9999999999ap+6;  // 0.1 - 100
constexpr double kPointOneMore100 = 0x1.9066666666666p+6;   // 0.1 + 100

std::vector<Case> hydpress_cases() {
  std::vector<Case> c;
  // The last value is one step below 16384. 1e-310 and the multiples of kMinSub are subnormal, and
  // 0x1p-1022 is the smallest normal double.
  const double values[] = {0,      1,      4096,  8192,      12288,  16383, 16384,        16385,
                           20000,  -1,     -16384, 2.5,      1e308,  -1e308, kInf,        -kInf,
                           kNaN,   -0.0,   1e-310, 12345 * kMinSub, kMinSub, 0x1p-1022, 16383.999999999998};
  for (double v : values) c.push_back({"token 150", {{150, v}}});
  return c;
}

// Two modules share these rows, so a change here also alters the rmivordme run and shifts the
// numbers of its distance cases.
std::vector<Case> rmi_needle_cases() {
  std::vector<Case> c;
  // Needle 1: flag word 55 and token 59.
  for (int flags : {0x8, 0x80, 0x88, 0x77, 0x0, -0x1, 0x100, 0x7FFFFFFF})
    for (double bearing : {0.0, 90.0, 359.5})
      c.push_back({"needle 1", {{55, flags}, {59, bearing}}});
  // 0x77 has the low byte's bits set except 0x8 and 0x80, the two that make up 0x88.
  for (double bearing : {-90.0, 450.0, 1e300, -1e300, kInf, -kInf, kNaN, 1e-16, kHalfStepPast, -kHalfStepPast,
                         kMinSub, 0.1})
    c.push_back({"needle 1 unflagged", {{55, 0x77}, {59, bearing}}});
  // Needle 2: token 25 and heading 81 under flag word 46.
  struct Pair {
    double bearing, heading;
  };
  // 16380 is 182 * 90 and 65520 is 182 * 360, so kBelow16380 sits one step under a whole multiple.
  // Heading 0x1p63 is just too large for a signed 64-bit integer, while -0x1p63 still fits.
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
  // Tokens 46 and 25 are left out on purpose of the row: the probe empties the variable store
  // before each case, so nothing carries over from the rows above.
  c.push_back({"card", {{81, 90}, {55, 0x77}, {59, 45}}});
  return c;
}

std::vector<Case> rmivordme_cases() {
  std::vector<Case> c = rmi_needle_cases();
  // Many values lie at or beside a midpoint between tenths. 0.25, 0.75 and 10.25 are exact ties in
  // binary, whereas 0.15 and 0.35 are stored slightly low. 12.349999999999998 is the double just
  // below 12.35.
  const double distances[] = {-1,     0,      0.25,    0.75,    1.45,    3.46,    9.96,   999.9,
                              999.95, 999.949999999999, 10.25, 0.05,  0.15,   0.35,    0.45,
                              2.675,  123.45, 99.95,   99.94999999999999, 1000, 1023.99, 1024,
                              65535,  1e300,  kInf,    -kInf,   kNaN,   -0.0,    0x1p-9, 0x1p-10,
                              0.049999999999999996, kMinSub, -kMinSub, 0.95, 0.9500000000000001,
                              12.349999999999998, 12.35};
  // The other distance stays at 5.55, so a difference can be traced to the one that varies.
  for (double d : distances) c.push_back({"distance 1", {{31, d}, {35, 5.55}}});
  for (double d : distances) c.push_back({"distance 2", {{31, 5.55}, {35, d}}});
  return c;
}

std::vector<Case> rmiadf_cases() {
  std::vector<Case> c;
  // 450 and -90 lie outside one turn and point the same way as 90 and 270.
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
    // The offsets fall on, just inside and just outside 100 and 700 on both sides. With r = 10000
    // and d = 100.5, token 74 gets 10100.5.
    for (double d : {0.0, 400.0, -400.0, -100.0, -99.5, 100.0, 100.5, 700.0, 700.5, 1000.0, -1000.0, -700.0,
                     -699.5, -700.5, 99.999999999, -100.000000001})
      c.push_back({"band", {{109, r}, {74, r + d}}});
  }
  // Edges built from a reference that doubles cannot hold exactly.
  for (double v : {kPointOneLess700, kPointOneMore700, kPointOneLess100, kPointOneMore100})
    c.push_back({"edge from 0.1", {{109, 0.1}, {74, v}}});
  // From 0x1p53 up to twice that, doubles are 2 apart, so adding an even 200 or 400 stays exact.
  // Two equal infinities have a NaN difference.
  for (auto [r, v] : std::initializer_list<std::pair<double, double>>{
           {kNaN, 0}, {0, kNaN}, {kInf, kInf}, {kInf, 0}, {0, kInf}, {0, -kInf}, {1e300, 1e300}, {1e16, 1e16 + 400},
           {1e16, 1e16 - 400}, {0x1p53, 0x1p53 + 200}, {-0.0, 400}})
    c.push_back({"non-finite and huge", {{109, r}, {74, v}}});
  return c;
}

std::vector<Case> fuelqty_cases() {
  std::vector<Case> c;
  // Times 6.6015, the divisor used further down the list, 15148.072 gives about 99999.997 and
  // 15148.0739 about 100000.010, either side of a sixth digit. -1514.8 and -1514.81 straddle
  // -10000 likewise.
  const double values[] = {0,      1000,  0.1,      0.2,     -1,        15148,     15148.5,    15147.9,
                           15148.07, 15148.072, 15148.0739, -1514.8,  -1514.81, -1514.79,  -1514.8151,
                           1e10,   -1e10, 2147483647, -2147483648.0, 1e300,  -1e300, kInf,   -kInf,
                           kNaN,   -0.0,  1.0 / 6.6015, 2.0 / 6.6015, 100.0 / 6.6015, 0.15148, 0.151480,
                           kMinSub, 325289.99, 325290.0};
  // The two fixed tokens hold different small values, so a readout that takes the wrong token can
  // be told apart.
  for (double v : values) c.push_back({"readout 1", {{303, v}, {304, 2}, {305, 3}}});
  for (double v : {0.0, 1000.0, -1.0, 15148.0, kNaN, 1e300})
    c.push_back({"readout 2", {{303, 1}, {304, v}, {305, 3}}});
  for (double v : {0.0, 1000.0, -1.0, 15148.0, kNaN, 1e300})
    c.push_back({"readout 3", {{303, 1}, {304, 2}, {305, v}}});
  return c;
}

std::vector<Case> surfaceind_cases() {
  std::vector<Case> c;
  // 65.536 is tried with the doubles directly below and above it. 491.52, 20807.68 and 32440.32
  // are 3, 127 and 198 times 163.84.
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
  // The y values run to both ends of int32_t. The lowest is written as a subtraction because
  // 2147483648 does not fit an int.
  for (int child : {0, 1})
    for (int32_t y : {0, 1, 2, 29, 30, 31, 45, 59, 60, 61, -1, -50000, 50000, 2147483647, -2147483647 - 1})
      c.push_back({"drag", {}, {{child, child == 0 ? 10 : 80, y}}});
  // The two tokens move in opposite directions: 16384 in the first puts -1 in the second, and -1
  // puts 16384 there.
  for (double v : {0.0, 8192.0, 16383.0, 16384.0, -1.0, kNaN, 1e300})
    c.push_back({"levers", {{128, v}, {163, 16383 - v}}});
  return c;
}

std::vector<Case> yoketoggle_cases() {
  return {{"press", {}, {{0, 5, 5}}}, {"press twice", {}, {{0, 0, 0}, {0, 18, 18}}}};
}

// Rows must stay in this order. Token values are dropped between cases but the gauge is not placed
// again, so "starter 1 cranks", which has no click, follows on from the down1 click in the row
// before it.
std::vector<Case> enginestart_cases() {
  // Clicks on the four areas: switch 1 down and up, switch 2 down and up.
  const Click down1{0, 40, 50}, up1{1, 80, 50}, down2{2, 180, 50}, up2{3, 220, 50};
  // 40.000000000000007 is the next double after 40, so the two rows differ by a single step. The
  // runs of three to five clicks all happen before one update.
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

}  // namespace

std::vector<Case> cases_for(const std::string& module) {
  std::vector<Case> c = {{"all tokens 0", {}}};
  std::vector<Case> more;
  // The probe passes the file name without folder or last suffix, so "out/rmivor.gau" arrives as
  // "rmivor". A name that matches nothing leaves this table empty.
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

}  // namespace crosscheck
