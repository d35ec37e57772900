// The sidebar's Tokens tab: every token the gauges read, to read, set, pin
// and follow.
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <algorithm>
#include <cmath>

#include "host/scenario/numbers.h"
#include "host/token_names.h"
#include "imgui.h"
#include "imgui_stdlib.h"
#include "tools/viewer/history.h"
#include "tools/viewer/text.h"

namespace viewer {

namespace {

constexpr Uint32 kChangedMs = 1500;    // a changed value stays highlighted this long

}  // namespace

// A value typed into a token's field, read as the set command reads it, the
// blanks around it left out (" 12000 ", as pasted); one that does not read is
// said and changes nothing.
void Workbench::enter_token(uint32_t token, const std::string& text) {
  const size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
  const std::string value = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  std::string error;
  auto v = scenario::read_token_value(token, value, "value", error);
  if (!v) return message("token " + std::to_string(token) + ": " + error, true);
  const double now = panel_->host().variables().get(token);
  if (!(*v == now || (std::isnan(*v) && std::isnan(now)))) set_token(token, *v);
}

void Workbench::draw_token(uint32_t token, const TokenUse& use, const std::string& id_suffix) {
  host::VariableStore& vars = panel_->host().variables();
  const host::TokenInfo* info = host::token_info(token);
  const std::string id = std::to_string(token) + id_suffix;
  const TokenHistory& h = history_[token];
  ImGui::PushID(id.c_str());
  ImVec2 top = ImGui::GetCursorScreenPos();
  bool changed = h.changed_at && SDL_GetTicks() - h.changed_at < kChangedMs;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  const bool pinned = pins_.count(token) > 0;
  ImGui::Text("%u", token);
  ImGui::SameLine(48);
  float right = ImGui::GetWindowContentRegionMax().x;
  const char* name = info ? info->name : "token";
  ImGui::TextUnformatted(name);
  bool hovered = ImGui::IsItemHovered();
  // The unit beside the name where it fits before the pin, else in the tooltip.
  if (info && *info->unit && ImGui::GetCursorPosX() + ImGui::CalcTextSize(name).x + ImGui::CalcTextSize(info->unit).x +
                                     60 < right - 60) {
    ImGui::SameLine();
    ImGui::TextDisabled("%s", info->unit);
    hovered |= ImGui::IsItemHovered();
  }
  if (hovered) {
    ImGui::BeginTooltip();
    if (info) {
      ImGui::Text("%s%s%s", info->name, *info->unit ? ", " : "", info->unit);
      if (*info->sim) ImGui::TextDisabled("sim model: %s", info->sim);
    }
    for (const auto& w : use.ways) ImGui::TextDisabled("read by %s", w.c_str());
    ImGui::EndTooltip();
  }
  ImGui::SameLine(right - 48);
  bool pin = pinned;
  if (ImGui::Checkbox("pin", &pin)) {
    if (pin) pins_[token] = vars.get(token);
    else pins_.erase(token);
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Hold the value against the sim model: set again every frame");
  if (id_suffix.empty()) mark("token-" + std::to_string(token) + "-pin");

  double value = vars.get(token);
  if (host::VariableStore::is_flag_word(token)) {
    uint32_t flags = uint32_t(int64_t(value));
    ImGui::SetNextItemWidth(96);
    std::string text = hex(flags);
    if (ImGui::InputText("##hex", &text, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CharsHexadecimal |
                                            ImGuiInputTextFlags_AutoSelectAll)) {
      // Hex digits, with or without the 0x shown; more than 32 bits is refused
      // (it was cut to its low 32 bits: 100000088 set 0x88).
      if (text.rfind("0x", 0) != 0 && text.rfind("0X", 0) != 0) text = "0x" + text;
      enter_token(token, text);
    }
    if (id_suffix.empty()) mark("token-" + std::to_string(token) + "-field");
    for (const FlagBit& bit : tested_bits(token)) {
      ImGui::SameLine();
      bool on = (flags & bit.mask) != 0;
      if (ImGui::Checkbox(hex(bit.mask).c_str(), &on)) set_token(token, double(on ? flags | bit.mask : flags & ~bit.mask));
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", bit.name);
      if (id_suffix.empty()) mark("token-" + std::to_string(token) + "-bit-" + hex(bit.mask));
    }
  } else {
    ImGui::SetNextItemWidth(110);
    // The value as scenarios write it, every digit it has: Enter on a field
    // left as it was keeps the value (six digits shown, it was rounded to them).
    std::string text = scenario_number(value);
    if (ImGui::InputText("##value", &text, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll))
      enter_token(token, text);
    if (id_suffix.empty()) mark("token-" + std::to_string(token) + "-field");
    SliderRange range = slider_range(token, value);
    double lo = range.min, hi = range.max;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-86);
    // The knob within the range, reading the value itself: -inf read 0, and
    // a value beyond the range read as the range's end.
    const SliderShown shown = slider_shown(value, lo, hi);
    double slide = shown.position;
    if (ImGui::SliderScalar("##slider", ImGuiDataType_Double, &slide, &lo, &hi, shown.format.c_str()))
      set_token(token, slide);
    if (id_suffix.empty()) mark("token-" + std::to_string(token) + "-slider");
  }
  // The recent history, newest on the right, scaled to its finite values;
  // a NaN or an infinity is flagged with a red tick above its place.
  ImGui::SameLine(right - 80);
  std::deque<double> one;
  if (h.samples.empty()) one.push_back(value);
  const HistoryPlot plot = plot_history(h.samples.empty() ? one : h.samples);
  ImGui::PlotLines("##history", plot.heights.data(), int(plot.heights.size()), 0, nullptr, 0.f, 1.f, ImVec2(80, 21));
  if (id_suffix.empty()) mark("token-" + std::to_string(token) + "-plot");
  if (plot.not_finite_count) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const float pad = ImGui::GetStyle().FramePadding.x, n = float(std::max<size_t>(1, plot.heights.size() - 1));
    for (size_t i = 0; i < plot.heights.size(); ++i)
      if (plot.not_finite[i]) {
        const float x = std::floor(a.x + pad + (b.x - a.x - 2 * pad) * float(i) / n);
        draw->AddLine(ImVec2(x, a.y), ImVec2(x, a.y + 4), IM_COL32(255, 70, 60, 255), 1.0f);
      }
  }
  if (ImGui::IsItemHovered()) {
    std::string tip = "last " + std::to_string(plot.heights.size()) + " frames: ";
    tip += plot.any_finite ? scenario_number(plot.lo) + " to " + scenario_number(plot.hi) : "no finite value";
    if (plot.not_finite_count) tip += ", " + std::to_string(plot.not_finite_count) + " not finite (red)";
    ImGui::SetTooltip("%s", tip.c_str());
  }
  ImVec2 bottom = ImGui::GetCursorScreenPos();
  draw->ChannelsSetCurrent(0);
  if (changed || pinned) {
    ImU32 colour = pinned ? IM_COL32(40, 70, 120, 160) : IM_COL32(130, 110, 20, 150);
    draw->AddRectFilled(ImVec2(top.x - 4, top.y - 2), ImVec2(top.x + ImGui::GetContentRegionAvail().x + 4, bottom.y - 1),
                        colour, 3);
  }
  draw->ChannelsMerge();
  ImGui::Separator();
  ImGui::PopID();
}

void Workbench::draw_tokens() {
  if (!panel_) return;
  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##search", "search tokens: number, name, gauge, pinned", &search_,
                           ImGuiInputTextFlags_AutoSelectAll);
  mark("search");
  ImGui::BeginChild("##tokens");
  const std::string needle = lower(search_);
  std::set<uint32_t> shown;
  bool matched = false;
  for (const GaugeTokens& g : contract_.gauges()) {
    std::vector<const TokenUse*> uses;
    for (const TokenUse& u : g.tokens) {
      const host::TokenInfo* info = host::token_info(u.token);
      // "pinned" finds every pin, as it finds those listed apart below.
      std::string hay = lower(std::to_string(u.token) + " " + (info ? info->name : "") + " " + g.gauge +
                              (pins_.count(u.token) ? " pinned" : ""));
      if (needle.empty() || hay.find(needle) != std::string::npos) uses.push_back(&u);
    }
    if (uses.empty()) continue;
    matched = true;
    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    if (!ImGui::CollapsingHeader((g.gauge + "  (" + std::to_string(uses.size()) + ")").c_str())) continue;
    for (const TokenUse* u : uses) {
      // A token read by several gauges: the first place carries the test marks.
      std::string suffix = shown.insert(u->token).second ? "" : "@" + g.gauge;
      draw_token(u->token, *u, suffix);
    }
  }
  // Pins no gauge shown reads (one made in another window of a panel.cfg, a
  // token the rebuilt module no longer reads) hold all the same: listed, so
  // they can be seen and let go.
  std::vector<TokenUse> elsewhere;
  const std::set<uint32_t> listed = contract_.all();
  for (const auto& [t, v] : pins_) {
    const host::TokenInfo* info = host::token_info(t);
    std::string hay = lower(std::to_string(t) + " " + (info ? info->name : "") + " pinned");
    if (!listed.count(t) && (needle.empty() || hay.find(needle) != std::string::npos))
      elsewhere.push_back(TokenUse{.token = t, .ways = {"no gauge shown"}});
  }
  if (!elsewhere.empty()) {
    matched = true;
    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    const bool open = ImGui::CollapsingHeader(
        ("pinned, read by no gauge shown  (" + std::to_string(elsewhere.size()) + ")###pinned-elsewhere").c_str());
    mark("tokens-pinned-elsewhere");
    if (open)
      for (const TokenUse& u : elsewhere) draw_token(u.token, u, "");
  }
  // An empty list says why.
  if (!matched) {
    if (needle.empty()) ImGui::TextDisabled("The loaded gauges read no tokens.");
    else ImGui::TextDisabled("No token matches \"%s\" (a number, a name, a gauge or \"pinned\").", search_.c_str());
    mark("tokens-none");
  }
  ImGui::EndChild();
}

}  // namespace viewer

#endif
