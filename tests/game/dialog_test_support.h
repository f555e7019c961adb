#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "platform/app.h"
#include "platform/capture.h"
#include "platform/folders.h"
#include "platform/input.h"
#include "platform/scene.h"

namespace game::testing {

// The dialogs' own documents from the content build, as the start preloads them.
inline void use_built_dialogs() {
  platform::set_folder_root(platform::Folder::resource, SALON_RESOURCE_DIR);
  for (const char* name : {"dialogs_common", "picture_taking", "email_invite"})
    ASSERT_TRUE(helper_library::instance().preload_shared_json(name)) << name;
}

// A finger down and up on the middle of the member; false when none is shown.
inline bool tap_member(platform::App& app, const std::string& file_name) {
  const auto object = render::find_shown_member(file_name);
  if (!object) return false;
  const platform::Bounds b = object->content_bounds();
  auto& input = app.service<platform::Input>();
  input.inject_touch(platform::TouchEvent::Phase::began, 0, (b.minx + b.maxx) / 2,
                     (b.miny + b.maxy) / 2);
  input.inject_touch(platform::TouchEvent::Phase::ended, 0, (b.minx + b.maxx) / 2,
                     (b.miny + b.maxy) / 2);
  return true;
}

// A picture file drawn over the whole screen and read back, so that its pixels can be looked at
// where the screen's are.
inline std::optional<platform::Capture> picture_as_screen(platform::App& app,
                                                          platform::Folder folder,
                                                          const std::string& name) {
  const platform::ScreenMetrics& m = app.metrics();
  platform::Image picture(folder, name, m.screen_width, m.screen_height);
  if (!picture.loaded()) return std::nullopt;
  picture.x = m.screen_origin_x + m.screen_width / 2;
  picture.y = m.screen_origin_y + m.screen_height / 2;
  return platform::capture_object(app, picture);
}

}  // namespace game::testing
