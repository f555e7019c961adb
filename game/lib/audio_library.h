#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/folders.h"
#include "platform/owner.h"
#include "platform/timer.h"

namespace game {

// Where sounds are loaded and played; the platform's channels in the game, a fake in tests.
class sound_channels {
 public:
  virtual ~sound_channels() = default;
  // `stream`: decoded while it plays (long loops), else whole into memory.
  virtual platform::SoundHandle load(platform::Folder folder, std::string_view path,
                                     bool stream) = 0;
  virtual void unload(platform::SoundHandle sound) = 0;
  // The channel it plays on, or platform::Audio::no_channel.
  virtual int play(platform::SoundHandle sound, bool looping, double fade_in_ms) = 0;
  virtual void stop(int channel) = 0;
  virtual void stop_all() = 0;
  virtual void pause(int channel) = 0;
  virtual void resume(int channel) = 0;
  virtual void fade_out(int channel, double ms) = 0;
  virtual double volume(int channel) const = 0;
  virtual void set_volume(int channel, double volume) = 0;
  virtual bool is_playing(int channel) const = 0;
};

// The current app's sound channels.
std::unique_ptr<sound_channels> make_platform_sound_channels();

// Every sound of the game, played by key from the sound document "audio".
class audio_library : public std::enable_shared_from_this<audio_library> {
 public:
  static constexpr const char* module_name = "lib.audio_library";
  static constexpr double repeat_fade_in_ms = 5000;
  static audio_library& instance();

  audio_library();

  // A member of the sound document with what the library learnt of it.
  struct audio_record {
    std::string audio_key;
    std::string file_path;
    bool preload = false;
    bool is_repeating = false;
    platform::SoundHandle audio_handle;
    std::optional<int> channel;  // where it last started
  };

  std::string file_name_json = "audio";
  // For each channel, the key last started on it.
  std::map<int, std::string> channel_mapping;
  bool is_paused_by_admob = false;
  bool is_music_playing = true;

  void set_channels(std::unique_ptr<sound_channels> channels) { channels_ = std::move(channels); }

  void preload();
  // Also forgets the document's members, so that the next preload reads the document of whoever
  // runs then: the host's or a game's, in a host app. A fade still on its way goes with them: it
  // would stop whatever plays under the key next.
  void unload();
  // nullptr (and a console line) when the document has no such member.
  audio_record* get_audio_record(const std::string& key);
  // True when it started.
  bool play_audio(const std::string& key, bool force = false);
  // Plays once after the delay unless the owner (the view of the scene that asked) has gone.
  void play_audio_delayed(const std::string& key, double delay_ms, platform::Owner owner,
                          bool force = false);
  // Plays on the draw of half the range from 1..range; `spare` is unused, as callers pass 0.
  bool play_audio_random(int range, const std::string& key, int spare = 0, bool force = false);
  void stop_audio(const std::string& key);
  void pause_audio(const std::string& key);
  void resume_audio(const std::string& key);
  void fade_then_stop(const std::string& key, double time_ms);
  bool is_audio_playing(const std::string& key);
  void pause_audio_admob(const std::string& key);
  void resume_audio_admob(const std::string& key);

 private:
  // The channel a key last started on, if the key is known and ever played.
  std::optional<int> channel_of(const std::string& key);
  void read_document();

  std::unique_ptr<sound_channels> channels_;
  std::map<std::string, audio_record> records_;
  // A fade whose stop is still to come, and the volume its channel gets back then.
  struct fade {
    platform::TimerHandle stop;
    int channel = 0;
    double volume = 1;
  };
  std::vector<fade> fades_;
};

}  // namespace game
