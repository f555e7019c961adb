#include "fuzz/fuzz_app.h"

#include <fstream>
#include <memory>

#include "game/lib/render_setup.h"
#include "platform/data.h"
#include "platform/device_profile.h"
#include "platform/folders.h"
#include "platform/settings.h"

namespace salon_fuzz {

namespace {

std::unique_ptr<FuzzApp> make_app(std::string_view settings_document) {
  auto made = std::make_unique<FuzzApp>();
  platform::set_folder_root(platform::Folder::resource, made->resource.path());
  platform::set_folder_root(platform::Folder::support, made->support.path());
  platform::set_folder_root(platform::Folder::temporary, made->temporary.path());
  platform::install_settings(
      platform::Settings(platform::json_decode(settings_document).value_or(nullptr)));
  const platform::DeviceProfile& profile = *platform::find_device_profile("phone");
  const game::render_setup setup(profile);
  made->app.emplace(platform::AppOptions{.device = profile,
                                         .content_width = setup.compute_content_width(),
                                         .content_height = setup.compute_content_height(),
                                         .headless = true});
  return made;
}

}  // namespace

FuzzApp& fuzz_app(std::string_view settings_document) {
  static const std::unique_ptr<FuzzApp> app = make_app(settings_document);
  return *app;
}

void write_input(const std::filesystem::path& file, std::string_view input) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(input.data(), static_cast<std::streamsize>(input.size()));
}

}  // namespace salon_fuzz
