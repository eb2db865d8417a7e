// window_wiring.h: what every front end wires the same way around the
// shared window logic.
//
//   - WindowSessionOptions: a window's search runs on DefaultJobs() jobs
//     and lets the window handle its events every kKeepAliveInterval
//     (search_session.h);
//   - kFoundFileMenu: the three entries the log's context menu adds for a
//     found file, in their order, with the action each one calls;
//   - ScaledPlace: where a control of the form, the option column or the
//     status band sits on a screen of `screen_ppi`;
//   - FindControl: the control the form description names, through the
//     toolkit's own lookup; a missing one is the program's error;
//   - FolderExists and DroppedFolder: whether a text names a folder, and
//     which folder a path dropped on the window gives the folder box.
//
//   kw::SearchSession session(view, report, controls, fs, kw::WindowSessionOptions());
//   for (const kw::FoundFileMenuEntry& entry : kw::kFoundFileMenu)
//     AddMenuEntry(entry.text, [&] { (actions.*entry.act)(path); });
#pragma once

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/window/form_description.h"
#include "app/window/found_file_actions.h"
#include "app/window/option_column.h"
#include "app/window/search_session.h"
#include "app/window/window_layout.h"
#include "platform/file_system.h"

namespace kw {

// WindowSessionOptions are a window's search options: `jobs` files at once
// (by default DefaultJobs(), as on the command line), the window kept alive
// every `keep_alive_interval`, the results put into the log at every other
// look.
SearchSessionOptions WindowSessionOptions(
    std::chrono::milliseconds keep_alive_interval = kKeepAliveInterval, int jobs = DefaultJobs());

// FoundFileMenuEntry is one entry of the log's context menu for a found
// file: its text and the action it calls with the file's path.
struct FoundFileMenuEntry {
  const char* text;
  void (FoundFileActions::*act)(const std::string& path);
};
inline constexpr std::array<FoundFileMenuEntry, 3> kFoundFileMenu = {{
    {kOpenFileAction, &FoundFileActions::Open},
    {kShowInFolderAction, &FoundFileActions::ShowInFolder},
    {kCopyPathAction, &FoundFileActions::CopyPath},
}};

// ScaledPlace is the place of a control at `screen_ppi`, from its place at
// the form's design resolution.
constexpr ControlPlace ScaledPlace(int left, int top, int width, int height, int screen_ppi) {
  const int design = kForm1Description.design_ppi;
  return {ScaleToPpi(left, screen_ppi, design), ScaleToPpi(top, screen_ppi, design),
          ScaleToPpi(width, screen_ppi, design), ScaleToPpi(height, screen_ppi, design)};
}
constexpr ControlPlace ScaledPlace(const ControlDescription& control, int screen_ppi) {
  return ScaledPlace(control.left, control.top, control.width, control.height, screen_ppi);
}
constexpr ControlPlace ScaledPlace(const OptionPlace& option, int screen_ppi) {
  return ScaledPlace(option.left, option.top, option.width, option.height, screen_ppi);
}

// FindControl is the control `name`, found with `find(name)`, which gives a
// null handle for none. A missing one means the window and its description
// disagree, and the window cannot be made: throws std::logic_error.
template <typename Handle, typename Find>
Handle FindControl(std::string_view name, Find&& find) {
  Handle handle = find(name);
  if (!handle) {
    throw std::logic_error("The window's description has no control " + std::string(name));
  }
  return handle;
}

// FolderExists tells whether `folder`, as the walk spells it (a delimiter
// at its end or not), names a folder: one that the system identifies, or
// one that can be listed.
bool FolderExists(platform::FileSystem& file_system, const std::string& folder);

// DroppedFolder is the folder that a file or folder dropped on the window
// gives the folder box: a folder itself, or the folder that holds a file
// (a root kept whole: "/", "C:\"); empty where `path` names neither.
std::string DroppedFolder(platform::FileSystem& file_system, const std::string& path);

}  // namespace kw
