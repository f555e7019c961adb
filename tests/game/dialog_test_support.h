#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "platform/app.h"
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

}  // namespace game::testing
