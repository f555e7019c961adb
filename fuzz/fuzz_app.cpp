/*
 * Gives the fuzz targets one shared app and puts their inputs on disk.
 */
#include "fuzz/fuzz_app.h"

#include <fstream>
#include <memory>

#include "platform/data.h"
#include "platform/settings.h"

namespace salon_fuzz {

game::testing::test_app& fuzz_app(std::string_view settings_document) {
  // Only the first call builds the app, so a later call's settings document has no effect. A
  // document that does not decode becomes a JSON null.
  static const std::unique_ptr<game::testing::test_app> app = [&] {
    auto made = std::make_unique<game::testing::test_app>(game::testing::test_app_options{
        .profile = "phone",
        .app = {.settings = platform::Settings(
                    platform::json_decode(settings_document).value_or(nullptr))}});
    made->app->log().set_sink([](const platform::LogEntry&) {});
    return made;
  }();
  return *app;
}

void write_input(const std::filesystem::path& file, std::string_view input) {
  std::filesystem::create_directories(file.parent_path());
  // Binary mode keeps the input's bytes unchanged.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(input.data(), static_cast<std::streamsize>(input.size()));
}

}  // namespace salon_fuzz
