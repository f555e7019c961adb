#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/app.h"
#include "platform/folders.h"

namespace platform {

// A loaded sound; the null handle stands for a sound that could not be loaded, and a handle whose
// sound was unloaded acts like it.
struct SoundHandle {
  std::uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const SoundHandle&) const = default;
};

struct PlaybackOptions {
  int channel = -1;      // a given channel, or -1 for the first free one
  bool looping = false;  // without end, until stopped
  double fade_in_ms = 0;
  // Runs on the event thread once this playback ends: played out, stopped, faded out, or
  // replaced by another playback on its channel.
  std::function<void(int channel)> on_finished;
};

// Sound channels over the system mixer. With no audio device every call is a harmless no-op that
// answers as if nothing plays, so the game runs silently.
class Audio final : public App::Service {
 public:
  static constexpr int channel_count = 32;
  // A stream plays outside the channels, one at a time; this is the channel number it answers to.
  static constexpr int stream_channel = channel_count;
  static constexpr int no_channel = -1;

  explicit Audio(App& app);
  ~Audio() override;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  bool available() const { return available_; }

  // OGG or WAV, decoded whole into memory: for short sounds.
  SoundHandle load_sound(Folder folder, std::string_view name);
  // The same, decoded on a worker thread so that loading many holds nothing up: the handle
  // comes at once (null for a missing file or without a device). Played before its decode has
  // finished, the sound is decoded at once; a file that cannot be decoded logs one line when
  // that shows and then acts like an unloaded sound.
  SoundHandle preload_sound(Folder folder, std::string_view name);
  // OGG or WAV, decoded while it plays, on `stream_channel`: for music.
  SoundHandle load_stream(Folder folder, std::string_view name);
  // Stops whatever plays the sound and releases it.
  void unload(SoundHandle sound);

  // The channel it plays on, or `no_channel` when nothing plays.
  int play(SoundHandle sound, PlaybackOptions options = {});
  void stop(int channel);
  void stop_all();
  void pause(int channel);
  void resume(int channel);
  void fade_out(int channel, double ms);
  // 0..1; values outside are clamped.
  void set_volume(int channel, double volume);
  double volume(int channel) const;
  // Sounding now: started, not paused, not yet ended.
  bool is_playing(int channel) const;
  bool is_paused(int channel) const;

  // Runs the completion callbacks of playbacks that ended since the last call. The App does this
  // every frame; tests that wait in real time call it themselves.
  void deliver_finished();

 private:
  struct Loaded;
  class Decoder;
  struct Decoded;
  struct Slot {
    std::uint64_t generation = 0;
    SoundHandle sound;
    std::function<void(int)> on_finished;
  };
  struct Ended {
    int channel;
    std::function<void(int)> on_finished;
  };

  SoundHandle load(Folder folder, std::string_view name, bool stream);
  std::optional<std::filesystem::path> sound_file(Folder folder, std::string_view name) const;
  SoundHandle keep(std::unique_ptr<Loaded> loaded);
  // Hands a decoder result to its sound; frees it when the sound was unloaded meanwhile.
  void accept(Decoded decoded);
  void take_decoded();
  static bool valid_channel(int channel) { return channel >= 0 && channel <= stream_channel; }
  int free_channel() const;
  // Halts what plays on the channel and makes its completion due, so the next playback starts
  // with a fresh generation that late reports of the old one cannot match.
  void begin_playback(int channel, SoundHandle sound, std::function<void(int)> on_finished);

  App& app_;
  App::HookId frame_hook_ = 0;
  bool available_ = false;
  std::uint32_t next_id_ = 1;
  std::unordered_map<std::uint32_t, std::unique_ptr<Loaded>> sounds_;
  std::array<Slot, channel_count + 1> slots_{};
  std::vector<Ended> ended_;
  std::unique_ptr<Decoder> decoder_;  // made with the first preloaded sound
};

}  // namespace platform
