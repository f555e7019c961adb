#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/capture.h"

namespace game {

// One look kept in the gallery. The file names follow from the number alone, so nothing read
// from the index ever names a file of its own.
struct kept_look {
  int id = 0;
  // Local time of the arrival, "2026-12-24 09:41".
  std::string date;
  // The size the show gave her, in content units.
  double width = 0, height = 0;
  std::string md5;

  std::string picture() const;
  std::string thumbnail() const;
};

// Every look that reaches the show, kept in the support folder with a thumbnail: at most
// `max_looks`, the oldest dropped first; inside a host each game keeps its own, under its game key.
// A kill at any moment leaves the gallery readable: pictures are written whole before the index
// names them, and the index forgets a look before its files go; whatever a kill left unnamed is
// swept away on the next load.
class look_gallery {
 public:
  static constexpr const char* module_name = "lib.look_gallery";
  static constexpr const char* folder_name = "gallery";
  static constexpr const char* index_name = "index.json";
  // An index that cannot be read is kept beside it under its name and this suffix.
  static constexpr const char* damaged_suffix = ".damaged";
  static constexpr std::size_t max_looks = 60;
  // Past any number a player's looks ever reach, and so far below an int's end that counting on
  // from it cannot overflow: an index holding a larger one is damaged.
  static constexpr int highest_id = 1'000'000'000;
  // Thumbnails are made this tall, in content units, at the screen's pixels.
  static constexpr double thumbnail_height = 130;
  static look_gallery& instance();

  // The setting "gallery": off, no look is kept and home shows no button.
  static bool enabled();

  // At the show's arrival: the wardrobe's picture of her, as the show draws her at width x height,
  // becomes the newest look. Nothing is kept when the gallery is off, the picture is missing or
  // unreadable, or it is the newest look already (the same arrival, or a return to the stage
  // without a change).
  std::optional<kept_look> keep_arrival(double width, double height);
  // The file work of keeping a look: the picture's bytes and its thumbnail.
  std::optional<kept_look> add_look(std::string_view picture_png,
                                    const platform::Capture& thumbnail, double width,
                                    double height);
  // Forgets the look, then deletes its files; false when there is no such look or the index
  // could not be written (the look is kept then).
  bool remove_look(int id);

  // Newest first; a look whose picture or thumbnail is missing is not among them.
  std::vector<kept_look> looks();
  std::optional<kept_look> find(int id);

  // Below the support folder: "gallery", or "gallery/KEY" for a game inside a host.
  static std::string folder();
  // A file of the current folder, below the support folder.
  static std::string file_in_folder(std::string_view name);

 private:
  void load();
  bool write_index() const;
  void delete_files(const kept_look& look) const;
  // Files a kill left behind that no look names.
  void sweep() const;

  std::optional<std::string> loaded_folder_;
  // Oldest first, as kept.
  std::vector<kept_look> looks_;
  int next_id_ = 1;
};

}  // namespace game
