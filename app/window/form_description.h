// form_description.h: the main window's layout and fixed texts, as data.
//
// kForm1Description gives every setting of the window and of its seven
// controls, at the design resolution of 96 pixels per inch. Each front end
// builds its window from this one table and binds the handlers it names;
// no code creates or moves a control after that. The window's Left and Top
// are screen pixels; the controls' positions are pixels within the window's
// client area. Nothing is anchored: resizing the window moves nothing.
//
// ScaleToPpi turns a design pixel count into one for a screen of another
// resolution; the window is scaled once, before it is first shown.
//
//   for (const kw::ControlDescription& control : kw::kForm1Description.controls)
//     Place(control.name, kw::ScaleToPpi(control.left, screen_ppi), ...);
#pragma once

#include <array>
#include <string_view>

#include "common/window_texts.h"

namespace kw {

enum class ControlClass { kEdit, kMemo, kButton, kLabel };

// ScrollBars is what a multi-line box asks for. A box that wraps its lines
// at its width never needs a horizontal bar and shows only the vertical one.
enum class ScrollBars { kNone, kVertical, kHorizontal, kBoth };

// ClickHandler names the handler a button's click runs.
enum class ClickHandler { kNone, kButton1Click };

// kNoTabStop is the tab order of a control that takes no focus (a label).
inline constexpr int kNoTabStop = -1;

struct ControlDescription {
  std::string_view name;
  ControlClass control_class;
  int left;
  int top;
  int width;
  int height;
  int tab_order;  // 0 first; kNoTabStop for labels
  // The Text of an edit box, the Caption of a button or label, or the Lines
  // of a memo (separated by CR LF).
  std::string_view text;
  ScrollBars scroll_bars = ScrollBars::kNone;
  bool word_wrap = false;     // a memo wraps lines at its width
  bool parent_color = true;   // false: the control paints its own background
  bool auto_size = false;     // a label takes the size of its caption
  ClickHandler on_click = ClickHandler::kNone;
};

struct FormDescription {
  int left;
  int top;
  int client_width;
  int client_height;
  std::string_view caption;
  int design_ppi;
  // In the order in which the window creates them.
  std::array<ControlDescription, 7> controls;
};

inline constexpr FormDescription kForm1Description = {
    .left = 351,
    .top = 145,
    .client_width = 917,
    .client_height = 599,
    .caption = kWindowCaption,
    .design_ppi = 96,
    .controls = {{
        {.name = "Edit1", .control_class = ControlClass::kEdit,
         .left = 116, .top = 8, .width = 572, .height = 25, .tab_order = 0,
         .text = "D:\\salvo"},
        {.name = "Edit2", .control_class = ControlClass::kEdit,
         .left = 116, .top = 40, .width = 315, .height = 25, .tab_order = 1,
         .text = "fn main"},
        {.name = "Memo1", .control_class = ControlClass::kMemo,
         .left = 72, .top = 106, .width = 650, .height = 422, .tab_order = 2,
         .text = "Memo1", .scroll_bars = ScrollBars::kBoth, .word_wrap = true},
        {.name = "Button1", .control_class = ControlClass::kButton,
         .left = 584, .top = 38, .width = 106, .height = 36, .tab_order = 3,
         .text = "查找", .on_click = ClickHandler::kButton1Click},
        {.name = "Label1", .control_class = ControlClass::kLabel,
         .left = 51, .top = 8, .width = 24, .height = 17, .tab_order = kNoTabStop,
         .text = "路径", .parent_color = false, .auto_size = true},
        {.name = "Label2", .control_class = ControlClass::kLabel,
         .left = 48, .top = 38, .width = 36, .height = 17, .tab_order = kNoTabStop,
         .text = "关键词", .parent_color = false, .auto_size = true},
        {.name = "Edit3", .control_class = ControlClass::kEdit,
         .left = 441, .top = 38, .width = 52, .height = 25, .tab_order = 4,
         .text = "*.rs"},
    }},
};

// kStatusBand is the one-line status text under the results log, in the
// free band between the log's bottom (528) and the client area's (599): a
// read-only label that takes no focus, scaled like the controls above. It
// is not one of the window's seven controls and is empty until the first
// search.
inline constexpr ControlDescription kStatusBand = {
    .name = "StatusBand", .control_class = ControlClass::kLabel,
    .left = 72, .top = 540, .width = 650, .height = 20, .tab_order = kNoTabStop,
    .text = ""};

// ScaleToPpi scales `pixels`, counted at `design_ppi`, to a screen of
// `screen_ppi`, rounding halves up: 917 at 96 becomes 1376 at 144.
constexpr int ScaleToPpi(int pixels, int screen_ppi, int design_ppi = 96) {
  return (pixels * screen_ppi + design_ppi / 2) / design_ppi;
}

}  // namespace kw
