// The window around the panel: the menu, the banner, the status line, and
// what is drawn over the panel (dead gauges, mouse areas, the hovered area's
// details).
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/gauge.h"
#include "imgui.h"
#include "tools/viewer/text.h"

namespace viewer {

namespace {

constexpr int kTooltipDelayMs = 300;

// The whole-gauge area's outline: light grey, apart from the children's
// cursor colours.
constexpr ImU32 kWholeAreaColour = IM_COL32(225, 225, 235, 255);

// The label of the cursor an area shows: step up, step down, hand.
std::string cursor_label(int32_t cursor) {
  return cursor == 1 ? "+" : cursor == 2 ? "-" : cursor == 5 ? "hand" : "";
}

// A rectangle's outline in dashes of 6 pixels with gaps of 4, on pixel
// centres so the dashes stand crisp.
void dashed_rect(ImDrawList* draw, ImVec2 p0, ImVec2 p1, ImU32 colour, float thickness) {
  constexpr float kDash = 6, kGap = 4;
  const float x0 = std::floor(p0.x) + 0.5f, y0 = std::floor(p0.y) + 0.5f;
  const float x1 = std::floor(p1.x) - 0.5f, y1 = std::floor(p1.y) - 0.5f;
  const auto line = [&](ImVec2 a, ImVec2 b) {
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    if (length <= 0) return;
    const ImVec2 step((b.x - a.x) / length, (b.y - a.y) / length);
    for (float t = 0; t < length; t += kDash + kGap) {
      const float e = std::min(length, t + kDash);
      draw->AddLine(ImVec2(a.x + step.x * t, a.y + step.y * t), ImVec2(a.x + step.x * e, a.y + step.y * e), colour,
                    thickness);
    }
  };
  line(ImVec2(x0, y0), ImVec2(x1, y0));
  line(ImVec2(x1, y0), ImVec2(x1, y1));
  line(ImVec2(x1, y1), ImVec2(x0, y1));
  line(ImVec2(x0, y1), ImVec2(x0, y0));
}

}  // namespace

void Workbench::draw_menu() {
  if (!ImGui::BeginMainMenuBar()) return;
  if (ImGui::BeginMenu("File")) {
    if (ImGui::MenuItem("Open panel...")) select_tab_ = "Gauges";
    if (ImGui::MenuItem("Build the panel again", "F5")) reload_panel();
    ImGui::Separator();
    if (ImGui::MenuItem("Screenshot", "S")) screenshot("");
    if (ImGui::MenuItem("Contact sheet", "C")) write_contact_sheet("");
    if (ImGui::MenuItem(recorder_.active() ? "Stop recording" : "Record a session", "R")) toggle_record();
    ImGui::Separator();
    if (ImGui::MenuItem("Quit", "Esc")) running_ = false;
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("View")) {
    if (ImGui::MenuItem("Fit", "0")) fit();
    if (ImGui::MenuItem("1:1", "1")) set_zoom(1.0, view_.x + view_.w / 2, view_.y + view_.h / 2);
    if (ImGui::MenuItem("Zoom in", "+")) zoom_key(1);
    if (ImGui::MenuItem("Zoom out", "-")) zoom_key(-1);
    ImGui::Separator();
    bool night = night_;
    if (ImGui::MenuItem("Night lighting", "N", &night)) set_night(night);
    ImGui::MenuItem("Mouse areas", "A", &show_areas_);
    ImGui::EndMenu();
  }
  // A panel.cfg's windows, by title, the one shown checked.
  if (panels_.size() > 1) {
    const bool open = ImGui::BeginMenu("Windows");
    // Open, the last item is the menu's own window (its rect 0 high, under the
    // header, where a script's click closed nothing): the header is marked
    // where it stood closed.
    if (!open) mark("menu-Windows"), windows_menu_ = widgets_["menu-Windows"];
    else widgets_["menu-Windows"] = windows_menu_;
    if (open) {
      if (ImGui::MenuItem("Next window", "Tab")) window_step_ = 1;
      if (ImGui::MenuItem("Previous window", "Shift+Tab")) window_step_ = -1;
      ImGui::Separator();
      // The menu's first frame lays it out unseen, its items not yet where
      // they will be shown: they are marked from the next one on.
      const bool laid_out = !ImGui::IsWindowAppearing();
      for (size_t i = 0; i < panels_.size(); ++i) {
        const std::string label = std::to_string(i + 1) + "  " + panels_[i]->layout().name + "##window-" +
                                  std::to_string(i + 1);
        if (ImGui::MenuItem(label.c_str(), nullptr, i == current_)) window_step_ = int(i) - int(current_);
        if (laid_out) mark("window-" + std::to_string(i + 1));
      }
      ImGui::EndMenu();
    } else {
      // The items are there only while the menu is open.
      for (size_t i = 0; i < panels_.size(); ++i) widgets_.erase("window-" + std::to_string(i + 1));
    }
  }
  if (ImGui::BeginMenu("Frames")) {
    ImGui::MenuItem("Pause", "P", &paused_);
    if (ImGui::MenuItem("Single frame", ".")) step_ = true;
    ImGui::Separator();
    for (double rate : {6.0, 9.0, 18.0, 36.0, 72.0})
      if (ImGui::MenuItem((format("%g", rate) + " a second").c_str(), nullptr, fps_ == rate)) fps_ = rate;
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Failures")) {
    if (failure_catalog_.empty()) ImGui::TextDisabled("The gauges list no failure keys");
    for (const auto& [key, paths] : failure_catalog_) {
      bool on = panel_ && panel_->host().failures().count(key);
      if (ImGui::MenuItem(("Failure " + std::to_string(key)).c_str(), nullptr, &on)) set_failure(key, on);
      if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        for (const auto& p : paths) ImGui::TextUnformatted(p.c_str());
        ImGui::EndTooltip();
      }
    }
    ImGui::EndMenu();
  }
  ImGui::EndMainMenuBar();
}

void Workbench::draw_banner() {
  if (banner_.empty()) return;
  // As tall as the message wrapped beside its buttons needs.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float wrap = std::max(100.f, float(window_w_) - 200 - style.WindowPadding.x);
  const float text_h = ImGui::CalcTextSize(banner_.c_str(), nullptr, false, wrap).y;
  banner_h_ = std::max(46, int(std::ceil(text_h + 2 * style.WindowPadding.y)));
  ImGui::SetNextWindowPos(ImVec2(0, float(kMenuHeight)));
  ImGui::SetNextWindowSize(ImVec2(float(window_w_), float(banner_h_)));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(120, 24, 24, 255));
  ImGui::Begin("##banner", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PushTextWrapPos(float(window_w_) - 200);
  ImGui::TextUnformatted(banner_.c_str());
  ImGui::PopTextWrapPos();
  ImGui::SameLine(float(window_w_) - 190);
  // The gauge the banner names: with two dead, the first by name was offered.
  const std::string dead = dead_.count(banner_gauge_) ? banner_gauge_ : std::string();
  if (!dead.empty()) {
    if (ImGui::Button(("Reload " + dead).c_str())) {
      reload(dead);
      banner_.clear();
    }
    mark("banner-reload");
    ImGui::SameLine();
  }
  if (ImGui::Button("Dismiss")) banner_.clear();
  ImGui::End();
  ImGui::PopStyleColor();
}

std::string Workbench::status_text(const host::panel::PanelHover& hover) const {
  // Which of a panel.cfg's windows is shown: only the title says so otherwise.
  std::string text = panels_.size() > 1 && panel_ ? panel_->layout().name + " (" + std::to_string(current_ + 1) +
                                                        " of " + std::to_string(panels_.size()) + ")   "
                                                  : std::string();
  text += format("%.0f%%", zoom_ * 100) + "   ";
  // Paused, no frames run of themselves: the rate reached before would read
  // as if they still did.
  if (paused_) text += "paused: Step (.) runs one frame, Run (P) goes on at " + format("%g", fps_) + " frames/s";
  else text += format("%.1f", measured_fps()) + " of " + format("%g", fps_) + " frames/s";
  text += "   frame " + std::to_string(frame_count_);
  // The pointer's place on the panel, while it is on it (the view reaches past
  // a panel smaller than it, and a drag goes on outside it).
  if (panel_ && px_ >= 0 && py_ >= 0 && px_ < panel_->layout().width && py_ < panel_->layout().height)
    text += "   panel " + std::to_string(design_x(px_)) + "," + std::to_string(design_y(py_));
  if (hover.gauge >= 0 && panel_) {
    const PlacedGauge& g = panel_->gauges()[hover.gauge];
    text += "   " + g.name + " " + std::to_string(hover.local_x) + "," + std::to_string(hover.local_y);
    if (!hover.help_text.empty()) text += "   " + hover.help_text;
  }
  if (recorder_.active()) text += "   REC " + std::to_string(recorder_.frames()) + " frames";
  return text;
}

void Workbench::draw_status(const host::panel::PanelHover& hover) {
  ImGui::SetNextWindowPos(ImVec2(0, float(window_h_ - kStatusHeight)));
  ImGui::SetNextWindowSize(ImVec2(float(window_w_), float(kStatusHeight)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 3));
  ImGui::Begin("##status", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::TextUnformatted(status_text(hover).c_str());
  ImGui::End();
  ImGui::PopStyleVar();
}

// The deepest element drawn under a gauge point, from its latest plot.
std::string Workbench::element_at(const host::Gauge& gauge, int x, int y) const {
  std::string found = "root";
  for (const host::ElementState* s : gauge.states_in_order()) {
    if (!s->drawn) continue;
    const host::DrawCommand& c = s->command;
    int w = 0, h = 0;
    if (c.op == host::DrawCommand::Op::Text) w = c.w, h = c.h;
    else if ((c.op == host::DrawCommand::Op::Blit || c.op == host::DrawCommand::Op::Sprite) && c.image >= 0 &&
             size_t(c.image) < s->images.size()) {
      const host::ImageSlot& slot = s->images[c.op == host::DrawCommand::Op::Sprite && s->images.size() > 1 ? 1 : c.image];
      w = slot.width, h = slot.height;
    }
    if (w > 0 && h > 0 && x >= c.x && y >= c.y && x < c.x + w && y < c.y + h) found = s->path;
  }
  return found;
}

void Workbench::draw_overlays(const host::panel::PanelHover& hover) {
  if (!panel_) return;
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  draw->PushClipRect(ImVec2(view_.x, view_.y), ImVec2(view_.x + view_.w, view_.y + view_.h));
  // Dead gauges: a marked box where they stood.
  for (const auto& g : designs_.at(current_).gauges) {
    if (!dead_.count(g.name)) continue;
    auto size = sizes_.count(g.name) ? sizes_[g.name] : std::make_pair(g.width ? g.width : 120, g.height ? g.height : 120);
    float x0 = window_x(g.x * zoom_), y0 = window_y(g.y * zoom_);
    float x1 = x0 + float(size.first * zoom_), y1 = y0 + float(size.second * zoom_);
    draw->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), IM_COL32(90, 20, 20, 220));
    draw->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), IM_COL32(255, 80, 80, 255), 0, 0, 2);
    draw->PushClipRect(ImVec2(x0, y0), ImVec2(x1, y1), true);  // a small gauge's box holds what fits
    draw->AddText(ImVec2(x0 + 6, y0 + 6), IM_COL32(255, 220, 220, 255), (g.name + ": dead, not run").c_str());
    draw->PopClipRect();
  }
  if (show_areas_) {
    for (size_t i = 0; i < panel_->gauges().size(); ++i) {
      const PlacedGauge& g = panel_->gauges()[i];
      host::MouseDispatcher& mouse = g.gauge->mouse();
      if (!mouse.registered()) continue;
      // The list's parent stands over the whole gauge where no child is (the
      // hydraulic gauge's only area): a dashed outline round the gauge, its
      // label at the bottom, under the children's solid ones.
      if (const MouseRect* whole = mouse.parent(); whole && (whole->help_id || whole->cursor > 0)) {
        const bool hot = int(i) == hover.gauge && mouse.hover().child < 0;
        const ImVec2 p0(window_x(g.x), window_y(g.y)), p1(window_x(g.x + g.width), window_y(g.y + g.height));
        if (hot) draw->AddRectFilled(p0, p1, kWholeAreaColour & 0x18FFFFFFu);
        dashed_rect(draw, p0, p1, kWholeAreaColour, hot ? 2.5f : 1.2f);
        const std::string cursor = cursor_label(whole->cursor);
        const std::string label = "whole gauge" + (cursor.empty() ? "" : " " + cursor) + (whole->help_id ? " help" : "");
        const ImVec2 size = ImGui::CalcTextSize(label.c_str());
        if (p1.x - p0.x > size.x + 6 && p1.y - p0.y > size.y + 4) {
          const ImVec2 at(p0.x + 3, p1.y - size.y - 2);
          draw->AddRectFilled(ImVec2(at.x - 1, at.y), ImVec2(at.x + size.x + 1, at.y + size.y), IM_COL32(0, 0, 0, 150));
          draw->AddText(at, kWholeAreaColour, label.c_str());
        }
      }
      for (int a = 0; a < mouse.child_count(); ++a) {
        const MouseRect* r = mouse.child(a);
        auto box = mouse.shown_box(a);
        ImU32 colour = r->cursor == 1   ? IM_COL32(80, 230, 120, 255)
                       : r->cursor == 2 ? IM_COL32(250, 110, 90, 255)
                       : r->cursor == 5 ? IM_COL32(90, 180, 255, 255)
                                        : IM_COL32(230, 230, 120, 255);
        ImVec2 p0(window_x(g.x + box.left), window_y(g.y + box.top));
        ImVec2 p1(window_x(g.x + box.right), window_y(g.y + box.bottom));
        bool hot = int(i) == hover.gauge && mouse.hover().child == a;
        draw->AddRectFilled(p0, p1, (colour & 0x00FFFFFFu) | (hot ? 0x60000000u : 0x22000000u));
        draw->AddRect(p0, p1, colour, 0, 0, hot ? 2.5f : 1.2f);
        if (p1.x - p0.x > 34 && p1.y - p0.y > 14) {
          std::string label = cursor_label(r->cursor) +
                              std::string(r->event_id ? " " + std::to_string(r->event_id) : "") +
                              (r->callback ? " cb" : "");
          // Cut to its area: a small area's label does not run over its neighbours'.
          draw->PushClipRect(p0, p1, true);
          draw->AddText(ImVec2(p0.x + 2, p0.y + 1), colour, label.c_str());
          draw->PopClipRect();
        }
      }
    }
  }
  draw->PopClipRect();

  // The hovered area's details after the pointer rests.
  if (hover.gauge >= 0 && over_view_ && !button_down_ && SDL_GetTicks() - last_motion_ >= Uint32(kTooltipDelayMs)) {
    const PlacedGauge& g = panel_->gauges()[hover.gauge];
    host::HoverInfo info = g.gauge->mouse().hover();
    if (info.child >= 0 || !hover.help_text.empty()) {
      std::vector<std::string> details{g.name + " " + element_at(*g.gauge, hover.local_x, hover.local_y)};
      if (const MouseRect* r = g.gauge->mouse().child(info.child)) {
        details.push_back("area " + std::to_string(info.child) + ": cursor " + std::to_string(int(r->cursor)) +
                          ", help " + hex(r->help_id) + ", flags " + hex(r->mouse_flags));
        if (r->event_id) details.push_back("fires " + std::to_string(r->event_id) + " " + event_name(r->event_id));
        if (r->callback) details.push_back("calls the gauge's mouse callback");
      } else if (const MouseRect* whole = g.gauge->mouse().parent()) {
        details.push_back("the whole gauge's area: cursor " + std::to_string(int(whole->cursor)) + ", help " +
                          hex(whole->help_id));
      }
      ImGui::BeginTooltip();
      if (!hover.help_text.empty()) ImGui::TextUnformatted(hover.help_text.c_str());
      for (const std::string& line : details) ImGui::TextDisabled("%s", line.c_str());
      ImGui::EndTooltip();
      tooltip_ = details;
      if (!hover.help_text.empty()) tooltip_.insert(tooltip_.begin(), hover.help_text);
    }
  }
}

}  // namespace viewer

#endif
