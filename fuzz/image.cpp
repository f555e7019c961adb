// A PNG or JPEG picture, as a download or a damaged resource folder brings it, loaded through
// the game's image and mask paths.
#include "fuzz/fuzz_app.h"
#include "fuzz/fuzz_target.h"
#include "platform/display.h"

SALON_FUZZ_TARGET(image) {
  game::testing::test_app& fuzz = salon_fuzz::fuzz_app();
  const bool jpeg = input.starts_with("\xff\xd8");
  const char* name = jpeg ? "images/fuzz.jpg" : "images/fuzz.png";
  salon_fuzz::write_input(fuzz.resources / name, input);
  const auto image = std::make_shared<platform::Image>(platform::Folder::resource, name, 40, 40);
  platform::Mask::load(platform::Folder::resource, name);
  if (!image->loaded()) return;
  platform::App& app = *fuzz.app;
  app.stage().insert(image);
  app.request_draw();
  app.step();
  app.stage().remove(image.get());
}
