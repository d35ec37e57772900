// The sidebar: its toolbar, and its tabs but the tokens (workbench_token_tab.cpp):
// events, failures, mouse areas, gauges.
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>

#include "host/gauge.h"
#include "host/panel/panel_cfg.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "imgui_stdlib.h"
#include "tools/viewer/text.h"

namespace viewer {

namespace fs = std::filesystem;

namespace {

// The widths of a button and a checkbox of `label`.
float button_w(const char* label) { return ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x; }
float checkbox_w(const char* label) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(label).x;
}

// The last item's right edge, in the window's own coordinates (as SameLine takes them).
float item_end() { return ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetScrollX(); }

// The next item, `width` wide, beside the last where it fits in the window,
// else on the next line: at the narrowest window the toolbar's last buttons
// were cut off, out of reach.
void beside_if_fits(float width) {
  if (item_end() + ImGui::GetStyle().ItemSpacing.x + width <= ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
}

// The next item, `width` wide, at `x` of the line where the last one ends
// before it and it fits there, else beside the last where it fits, else on
// the next line (at `x` when `below_at_x`): the Gauges tab's Reload buttons
// covered the sizes beside the names in a narrow sidebar.
void at_if_fits(float x, float width, bool below_at_x) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x, right = ImGui::GetWindowContentRegionMax().x;
  if (item_end() + spacing <= x && x + width <= right) ImGui::SameLine(x);
  else if (item_end() + spacing + width <= right) ImGui::SameLine();
  else if (below_at_x) ImGui::SetCursorPosX(x);
}

}  // namespace

bool Workbench::tab(const char* name) {
  ImGuiTabItemFlags flags = select_tab_ == name ? ImGuiTabItemFlags_SetSelected : 0;
  bool open = ImGui::BeginTabItem(name, nullptr, flags);
  mark(std::string("tab-") + name);
  return open;
}

void Workbench::draw_sidebar() {
  ImGui::SetNextWindowPos(ImVec2(float(window_w_ - sidebar_w_), view_.y));
  ImGui::SetNextWindowSize(ImVec2(float(sidebar_w_), view_.h));
  ImGui::Begin("##sidebar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  draw_toolbar();
  if (ImGui::BeginTabBar("##tabs")) {
    const std::pair<const char*, void (Workbench::*)()> tabs[] = {
        {"Tokens", &Workbench::draw_tokens}, {"Events", &Workbench::draw_events},
        {"Failures", &Workbench::draw_failures}, {"Areas", &Workbench::draw_areas},
        {"Gauges", &Workbench::draw_gauges}};
    for (const auto& [name, draw] : tabs)
      if (tab(name)) {
        (this->*draw)();
        ImGui::EndTabItem();
      }
    ImGui::EndTabBar();
  }
  select_tab_.clear();
  ImGui::End();
}

void Workbench::draw_toolbar() {
  if (ImGui::Button(paused_ ? "Run" : "Pause")) paused_ = !paused_;
  mark("pause");
  beside_if_fits(button_w("Step"));
  if (ImGui::Button("Step")) step_ = true;
  mark("step");
  beside_if_fits(90);
  ImGui::SetNextItemWidth(90);
  float rate = float(fps_);
  // Dragged, it stays within 1 to 120; a rate typed into it (Ctrl+click) is
  // taken as the rate command takes it, 1 to 240, and one outside is refused
  // when the field is left, the rate going back to what it was.
  if (ImGui::SliderFloat("##rate", &rate, float(kMinRate), float(kSliderMaxRate), "%.0f /s",
                         ImGuiSliderFlags_Logarithmic)) {
    if (rate >= kMinRate && rate <= kMaxRate) {
      fps_ = std::round(rate);
      rate_refused_.reset();
    } else {
      rate_refused_ = rate;
    }
  }
  if (ImGui::IsItemActivated()) rate_before_ = fps_;
  if (ImGui::IsItemDeactivated() && rate_refused_) {
    message("rate " + format("%g", *rate_refused_) + " is outside " + format("%g", kMinRate) + " to " +
                format("%g", kMaxRate) + " frames a second; the rate stays " + format("%g", rate_before_),
            true);
    fps_ = rate_before_;
    rate_refused_.reset();
  }
  mark("rate");
  beside_if_fits(checkbox_w("Night"));
  bool night = night_;
  if (ImGui::Checkbox("Night", &night)) set_night(night);
  mark("night");
  const char* record = recorder_.active() ? "Stop" : "Rec";
  beside_if_fits(button_w(record));
  ImGui::PushStyleColor(ImGuiCol_Button, recorder_.active() ? IM_COL32(180, 30, 30, 255) : ImGui::GetColorU32(ImGuiCol_Button));
  if (ImGui::Button(record)) toggle_record();
  ImGui::PopStyleColor();
  mark("record");
  if (ImGui::Button("Fit")) fit();
  mark("fit");
  beside_if_fits(button_w("1:1"));
  if (ImGui::Button("1:1")) set_zoom(1.0, view_.x + view_.w / 2, view_.y + view_.h / 2);
  mark("one-to-one");
  beside_if_fits(button_w("-"));
  if (ImGui::Button("-")) zoom_key(-1);
  mark("zoom-out");
  const std::string percent = format("%3.0f%%", zoom_ * 100);
  beside_if_fits(ImGui::CalcTextSize(percent.c_str()).x);
  ImGui::TextUnformatted(percent.c_str());
  beside_if_fits(button_w("+"));
  if (ImGui::Button("+")) zoom_key(1);
  mark("zoom-in");
  beside_if_fits(checkbox_w("Areas"));
  ImGui::Checkbox("Areas", &show_areas_);
  mark("areas");
  beside_if_fits(button_w("Shot"));
  if (ImGui::Button("Shot")) screenshot("");
  mark("shot");
  beside_if_fits(button_w("Sheet"));
  if (ImGui::Button("Sheet")) write_contact_sheet("");
  mark("sheet");
  if (!last_error_.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 120, 110, 255));
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(last_error_.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (ImGui::SmallButton("OK")) last_error_.clear();
  }
}

void Workbench::draw_events() {
  const std::string needle = lower(event_filter_);
  const auto shown = [&](const LoggedEvent& e) {
    return needle.empty() ||
           lower(std::to_string(e.id) + " " + event_name(e.id) + " " + e.source).find(needle) != std::string::npos;
  };
  // With a filter typed, Clear takes the lines it shows only: it emptied the
  // whole log, the lines the filter hid gone unseen with them.
  if (ImGui::Button(needle.empty() ? "Clear###clear" : "Clear shown###clear")) {
    if (needle.empty()) events_.clear();
    else std::erase_if(events_, shown);
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(needle.empty() ? "Empty the log" : "Take the lines the filter shows out of the log; the rest stay");
  mark("events-clear");
  ImGui::SameLine();
  ImGui::Checkbox("Fold repeats", &fold_repeats_);
  mark("events-fold");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##filter", "filter: number, name, gauge", &event_filter_,
                           ImGuiInputTextFlags_AutoSelectAll);
  mark("events-filter");
  // Scrolled down the log, the lines in view stay there as new ones come in
  // at the top (the engine start panel's two a frame slid them away, 36 lines
  // a second): the scroll moves down by the lines come since the last frame,
  // before the table's window takes it. A wheel turned in this frame has set
  // where the scroll goes: the lines are added to that, or a frame that ran
  // the gauges lost the wheel (on a slow machine every frame does).
  if (ImGuiWindow* scroller = events_window_ ? ImGui::FindWindowByID(events_window_) : nullptr;
      scroller && scroller->Scroll.y > 0 && event_row_h_ > 0) {
    int above = 0;
    for (auto it = events_.rbegin(); it != events_.rend() && it->serial > events_drawn_; ++it) above += shown(*it);
    const float from = scroller->ScrollTarget.y < FLT_MAX ? scroller->ScrollTarget.y : scroller->Scroll.y;
    if (above) ImGui::SetScrollY(scroller, from + float(above) * event_row_h_);
  }
  events_drawn_ = events_.empty() ? 0 : events_.back().serial;
  if (ImGui::BeginTable("##events", 4,
                        ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                            ImGuiTableFlags_SizingFixedFit)) {
    events_window_ = ImGui::GetCurrentWindow()->ID;
    const float scroll = ImGui::GetScrollY();
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("time");
    ImGui::TableSetupColumn("event");
    ImGui::TableSetupColumn("value");
    ImGui::TableSetupColumn("from", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    // Newest first.
    const bool names = sidebar_w_ >= kSidebarWidth;
    int row = 0;
    float first_y = 0;
    events_top_ = 0;
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
      const LoggedEvent& e = *it;
      if (!shown(e)) continue;
      std::string name = event_name(e.id);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      // The line's height from the first two lines' places.
      if (row == 0) first_y = ImGui::GetCursorPosY();
      if (row == 1) event_row_h_ = ImGui::GetCursorPosY() - first_y;
      if (event_row_h_ > 0 && row == int(scroll / event_row_h_)) events_top_ = e.serial;
      ++row;
      ImGui::Text("%.1f", e.seconds);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("frame %llu", static_cast<unsigned long long>(e.frame));
      ImGui::TableNextColumn();
      ImGui::Text("%u", e.id);
      // The constant's name without its kEvent prefix, its meaning on hover.
      // In a narrow sidebar the name is left to the tooltip: beside it the
      // table was wider than the sidebar, its "from" column out of sight.
      std::string shown_name = name.rfind("kEvent", 0) == 0 ? name.substr(6) : name;
      if (names) {
        ImGui::SameLine();
        ImGui::TextDisabled("%s", shown_name.c_str());
      }
      if (!name.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s: %s", name.c_str(), event_meaning(e.id));
      ImGui::TableNextColumn();
      ImGui::Text("%u", e.value);
      ImGui::TableNextColumn();
      if (e.count > 1) {
        // The count at the column's right edge, the source cut before it:
        // after a long source ("throttlequad area 0") it was past the edge.
        const std::string times = "x" + std::to_string(e.count);
        const float times_w = ImGui::CalcTextSize(times.c_str()).x, gap = ImGui::GetStyle().ItemSpacing.x;
        // The cell's right edge within the table's view (the content region
        // of a stretched column reaches past it).
        ImGuiTable* table = ImGui::GetCurrentTable();
        const float right = std::min(ImGui::TableGetCellBgRect(table, table->CurrentColumn).Max.x,
                                     table->InnerClipRect.Max.x) - ImGui::GetStyle().CellPadding.x;
        const float room = right - ImGui::GetCursorScreenPos().x - times_w - gap;
        std::string source = e.source;
        if (ImGui::CalcTextSize(source.c_str()).x > room) {
          while (!source.empty() && ImGui::CalcTextSize((source + "...").c_str()).x > room) source.pop_back();
          source += "...";
        }
        ImGui::TextUnformatted(source.c_str());
        const bool hovered = ImGui::IsItemHovered();
        ImGui::SameLine();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(ImVec2(std::max(at.x, right - times_w), at.y));
        ImGui::TextUnformatted(times.c_str());
        if (row == 1) mark("events-count-top");
        if (hovered || ImGui::IsItemHovered())
          ImGui::SetTooltip("%s: %d times, the latest in frame %llu", e.source.c_str(), e.count,
                            static_cast<unsigned long long>(e.frame));
      } else {
        ImGui::TextUnformatted(e.source.c_str());
      }
    }
    ImGui::EndTable();
  }
}

void Workbench::draw_failures() {
  if (!panel_) return;
  bool night = night_;
  if (ImGui::Checkbox("Night lighting (all but bright elements dimmed)", &night)) set_night(night);
  ImGui::Separator();
  if (failure_catalog_.empty()) ImGui::TextDisabled("The loaded gauges list no failure keys.");
  for (const auto& [key, paths] : failure_catalog_) {
    bool on = panel_->host().failures().count(key) > 0;
    if (ImGui::Checkbox(("Failure " + std::to_string(key)).c_str(), &on)) set_failure(key, on);
    mark("failure-" + std::to_string(key));
    ImGui::Indent();
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    for (const auto& p : paths) ImGui::TextWrapped("%s", p.c_str());
    ImGui::PopStyleColor();
    ImGui::Unindent();
  }
  // Keys set by hand or the command line that no gauge lists.
  for (uint32_t key : panel_->host().failures())
    if (!failure_catalog_.count(key)) {
      bool on = true;
      if (ImGui::Checkbox(("Failure " + std::to_string(key) + " (no gauge lists it)").c_str(), &on)) set_failure(key, on);
    }
}

// Gauge `index`'s size and place at 1x, as the file places it: divided back
// from the zoom's rounded pixels they were a pixel or two off (a 38 x 38
// gauge read 39x39 at 70%).
std::string Workbench::place_text(size_t index) const {
  const host::ShownSize size = panel_->design_size(index);
  const auto& at = panel_->design_layout().gauges[index];
  return std::to_string(size.width) + "x" + std::to_string(size.height) + " at " + std::to_string(at.x) + "," +
         std::to_string(at.y);
}

// Mouse area `area` of gauge `index`: its box in panel pixels at 1x.
std::string Workbench::area_text(size_t index, int area) const {
  const host::ShownSize size = panel_->design_size(index);
  const auto& at = panel_->design_layout().gauges[index];
  const auto box = panel_->gauges()[index].gauge->mouse().shown_box(area, size.width, size.height);
  return std::to_string(at.x + box.left) + "," + std::to_string(at.y + box.top) + " " +
         std::to_string(box.right - box.left) + "x" + std::to_string(box.bottom - box.top);
}

void Workbench::draw_areas() {
  if (!panel_) return;
  ImGui::Checkbox("Outline the mouse areas on the panel", &show_areas_);
  for (size_t i = 0; i < panel_->gauges().size(); ++i) {
    const PlacedGauge& g = panel_->gauges()[i];
    host::MouseDispatcher& mouse = g.gauge->mouse();
    // The parent's help and cursor stand over the whole gauge: a gauge with
    // only those (the hydraulic gauge's help text) was listed nowhere.
    const MouseRect* whole = mouse.parent();
    const bool whole_says = whole && (whole->help_id || whole->cursor > 0);
    if (mouse.child_count() == 0 && !whole_says) continue;
    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    if (!ImGui::CollapsingHeader((g.name + "##areas").c_str())) continue;
    if (whole_says) {
      ImGui::TextUnformatted("the whole gauge");
      ImGui::SameLine(150);
      ImGui::TextDisabled("cursor %d  help %s", int(whole->cursor), hex(whole->help_id).c_str());
      const std::string help = panel_->help_texts().describe(whole->help_id);
      if (whole->help_id && !help.empty()) ImGui::TextDisabled("    %s", help.c_str());
      mark("area-whole-" + g.name);
    }
    for (int a = 0; a < mouse.child_count(); ++a) {
      const MouseRect* r = mouse.child(a);
      ImGui::Text("%d  %s", a, area_text(i, a).c_str());
      ImGui::SameLine(150);
      ImGui::TextDisabled("cursor %d  help %s", int(r->cursor), hex(r->help_id).c_str());
      ImGui::TextDisabled("    flags %s  %s%s", hex(r->mouse_flags).c_str(),
                          r->event_id ? ("event " + std::to_string(r->event_id) + " " + event_name(r->event_id)).c_str() : "",
                          r->callback ? "  callback" : "");
      std::string help = panel_->help_texts().describe(r->help_id);
      if (r->help_id && !help.empty()) ImGui::TextDisabled("    %s", help.c_str());
    }
  }
}

void Workbench::draw_gauges() {
  ImGui::TextUnformatted("Open a panel file:");
  ImGui::SetNextItemWidth(-60);
  if (open_path_.empty()) open_path_ = panel_file_;
  bool go = ImGui::InputText("##open", &open_path_, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  mark("open-path");
  ImGui::SameLine();
  if (ImGui::Button("Open") || go) open_panel(open_path_);
  mark("open");
  // The panel files beside the current one.
  for (const std::string& file : host::panel::panel_files_in(fs::path(panel_file_).parent_path().string())) {
    ImGui::SameLine(0, 0);
    ImGui::NewLine();
    if (ImGui::SmallButton(fs::path(file).filename().string().c_str())) open_panel(file);
  }
  ImGui::Separator();
  if (panel_) {
    for (size_t i = 0; i < panel_->gauges().size(); ++i) {
      const PlacedGauge& g = panel_->gauges()[i];
      ImGui::PushID(g.name.c_str());
      ImGui::Text("%s", g.name.c_str());
      const std::string place = place_text(i);
      at_if_fits(130, ImGui::CalcTextSize(place.c_str()).x, false);
      ImGui::TextDisabled("%s", place.c_str());
      mark("place-" + g.name);
      const float reload_x = ImGui::GetWindowContentRegionMax().x - 60;
      at_if_fits(reload_x, button_w("Reload"), true);
      if (ImGui::SmallButton("Reload")) reload(g.name);
      mark("reload-" + g.name);
      // A long path is cut in the middle, its file name kept, and shown whole on hover.
      const std::string& file = originals_[g.name];
      const std::string reloaded = reloads_[g.name] ? "  (reloaded " + std::to_string(reloads_[g.name]) + "x)" : "";
      const float room = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(("   " + reloaded).c_str()).x;
      const std::string shown =
          fit_path(file, room, [](const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; });
      ImGui::TextDisabled("   %s%s", shown.c_str(), reloaded.c_str());
      if (ImGui::IsItemHovered()) {
        // Wrapped within the window: a path wider than it ran off its edge.
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(std::min(560.f, ImGui::GetIO().DisplaySize.x - 40));
        ImGui::TextUnformatted(file.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
      }
      mark("module-" + g.name);
      for (const auto& p : g.gauge->problems()) ImGui::TextColored(ImVec4(1, 0.6f, 0.4f, 1), "   %s", p.c_str());
      ImGui::PopID();
    }
  }
  // A copy: a reload takes its gauge out of dead_.
  const std::set<std::string> dead = dead_;
  for (const auto& d : dead) {
    ImGui::PushID(d.c_str());
    ImGui::TextColored(ImVec4(1, 0.4f, 0.4f, 1), "%s: dead, not run", d.c_str());
    at_if_fits(ImGui::GetWindowContentRegionMax().x - 60, button_w("Reload"), true);
    if (ImGui::SmallButton("Reload")) reload(d);
    mark("reload-" + d);
    ImGui::PopID();
  }
  ImGui::Separator();
  ImGui::TextUnformatted("Messages");
  ImGui::BeginChild("##messages");
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    ImGui::PushTextWrapPos(0);
    if (it->error) ImGui::TextColored(ImVec4(1, 0.5f, 0.45f, 1), "%s", it->text.c_str());
    else ImGui::TextDisabled("%s", it->text.c_str());
    ImGui::PopTextWrapPos();
  }
  ImGui::EndChild();
}

}  // namespace viewer

#endif
