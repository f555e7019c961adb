#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/log.h"
#include "platform/unhandled_error.h"

namespace platform {

namespace {

// The mixer reports ends on its own thread through plain function pointers, so the reports wait
// here, tagged with the generation of the playback they belong to, until the event thread takes
// them.
struct EndReports {
  struct Report {
    int channel;
    std::uint64_t generation;
  };
  std::mutex mutex;
  std::array<std::uint64_t, Audio::channel_count + 1> generation{};
  std::vector<Report> reports;
};

EndReports& end_reports() {
  static EndReports queue;
  return queue;
}

void report_end(int channel) {
  auto& queue = end_reports();
  std::lock_guard lock(queue.mutex);
  if (channel >= 0 && channel <= Audio::stream_channel)
    queue.reports.push_back({channel, queue.generation[static_cast<size_t>(channel)]});
}

void report_stream_end() {
  report_end(Audio::stream_channel);
}

int mixer_ms(double ms) {
  return static_cast<int>(std::lround(std::max(0.0, ms)));
}

}  // namespace

struct Audio::Loaded {
  Mix_Chunk* chunk = nullptr;
  Mix_Music* music = nullptr;
  ~Loaded() {
    if (chunk) Mix_FreeChunk(chunk);
    if (music) Mix_FreeMusic(music);
  }
};

Audio::Audio(App& app) : app_(app) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    console(std::string("Audio: no audio device (") + SDL_GetError() + "); playing silently");
    return;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    console(std::string("Audio: cannot open the audio device (") + Mix_GetError() +
            "); playing silently");
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  available_ = true;
  Mix_AllocateChannels(channel_count);
  {
    auto& queue = end_reports();
    std::lock_guard lock(queue.mutex);
    queue.reports.clear();
  }
  Mix_ChannelFinished(report_end);
  Mix_HookMusicFinished(report_stream_end);
  frame_hook_ = app_.add_frame_hook(FramePhase::update, [this](double) { deliver_finished(); });
}

Audio::~Audio() {
  if (!available_) return;
  app_.remove_hook(frame_hook_);
  Mix_ChannelFinished(nullptr);
  Mix_HookMusicFinished(nullptr);
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  sounds_.clear();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SoundHandle Audio::load(Folder folder, std::string_view name, bool stream) {
  if (!available_) return {};
  const auto path = resolve(folder, name);
  std::error_code error;
  if (!path || !std::filesystem::is_regular_file(*path, error)) {
    console("Audio: no sound file " + std::string(name));
    return {};
  }
  auto loaded = std::make_unique<Loaded>();
  if (stream)
    loaded->music = Mix_LoadMUS(path->c_str());
  else
    loaded->chunk = Mix_LoadWAV(path->c_str());
  if (!loaded->chunk && !loaded->music) {
    console("Audio: cannot load " + std::string(name) + ": " + Mix_GetError());
    return {};
  }
  const SoundHandle handle{next_id_++};
  sounds_.emplace(handle.id, std::move(loaded));
  return handle;
}

SoundHandle Audio::load_sound(Folder folder, std::string_view name) {
  return load(folder, name, false);
}

SoundHandle Audio::load_stream(Folder folder, std::string_view name) {
  return load(folder, name, true);
}

void Audio::unload(SoundHandle sound) {
  auto it = sounds_.find(sound.id);
  if (it == sounds_.end()) return;
  // Freeing a sound silences its channels without an end report; halting first keeps the
  // completion callbacks.
  for (int channel = 0; channel <= stream_channel; ++channel)
    if (slots_[static_cast<size_t>(channel)].sound == sound) stop(channel);
  sounds_.erase(it);
}

int Audio::free_channel() const {
  for (int channel = 0; channel < channel_count; ++channel)
    if (!Mix_Playing(channel)) return channel;
  return no_channel;
}

void Audio::begin_playback(int channel, SoundHandle sound, std::function<void(int)> on_finished) {
  stop(channel);
  Slot& slot = slots_[static_cast<size_t>(channel)];
  if (slot.on_finished) ended_.push_back({channel, std::move(slot.on_finished)});
  {
    auto& queue = end_reports();
    std::lock_guard lock(queue.mutex);
    slot.generation = ++queue.generation[static_cast<size_t>(channel)];
  }
  slot.sound = sound;
  slot.on_finished = std::move(on_finished);
}

int Audio::play(SoundHandle sound, PlaybackOptions options) {
  auto it = sounds_.find(sound.id);
  if (it == sounds_.end()) return no_channel;
  const Loaded& loaded = *it->second;
  const int fade = mixer_ms(options.fade_in_ms);

  int channel = options.channel;
  if (loaded.music) {
    if (channel != no_channel && channel != stream_channel) return no_channel;
    channel = stream_channel;
  } else if (channel == no_channel) {
    channel = free_channel();
    if (channel == no_channel) {
      console("Audio: every channel is busy");
      return no_channel;
    }
  } else if (channel < 0 || channel >= channel_count) {
    return no_channel;
  }

  begin_playback(channel, sound, std::move(options.on_finished));
  int started;
  if (loaded.music) {
    // For streams the count is of plays, not of repeats.
    const int plays = options.looping ? -1 : 1;
    started =
        fade > 0 ? Mix_FadeInMusic(loaded.music, plays, fade) : Mix_PlayMusic(loaded.music, plays);
  } else {
    const int repeats = options.looping ? -1 : 0;
    started = fade > 0 ? Mix_FadeInChannel(channel, loaded.chunk, repeats, fade)
                       : Mix_PlayChannel(channel, loaded.chunk, repeats);
  }
  if (started < 0) {
    console(std::string("Audio: cannot play: ") + Mix_GetError());
    Slot& slot = slots_[static_cast<size_t>(channel)];
    slot.sound = {};
    slot.on_finished = nullptr;
    return no_channel;
  }
  return channel;
}

void Audio::stop(int channel) {
  if (!available_ || !valid_channel(channel)) return;
  if (channel == stream_channel)
    Mix_HaltMusic();
  else
    Mix_HaltChannel(channel);
}

void Audio::stop_all() {
  for (int channel = 0; channel <= stream_channel; ++channel) stop(channel);
}

void Audio::pause(int channel) {
  if (!available_ || !valid_channel(channel)) return;
  if (channel == stream_channel)
    Mix_PauseMusic();
  else
    Mix_Pause(channel);
}

void Audio::resume(int channel) {
  if (!available_ || !valid_channel(channel)) return;
  if (channel == stream_channel)
    Mix_ResumeMusic();
  else
    Mix_Resume(channel);
}

void Audio::fade_out(int channel, double ms) {
  if (!available_ || !valid_channel(channel)) return;
  const int fade = mixer_ms(ms);
  if (fade == 0) return stop(channel);
  if (channel == stream_channel)
    Mix_FadeOutMusic(fade);
  else
    Mix_FadeOutChannel(channel, fade);
}

void Audio::set_volume(int channel, double volume) {
  if (!available_ || !valid_channel(channel)) return;
  const int level = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME));
  if (channel == stream_channel)
    Mix_VolumeMusic(level);
  else
    Mix_Volume(channel, level);
}

double Audio::volume(int channel) const {
  if (!available_ || !valid_channel(channel)) return 0;
  const int level = channel == stream_channel ? Mix_VolumeMusic(-1) : Mix_Volume(channel, -1);
  return static_cast<double>(level) / MIX_MAX_VOLUME;
}

bool Audio::is_playing(int channel) const {
  if (!available_ || !valid_channel(channel)) return false;
  if (channel == stream_channel) return Mix_PlayingMusic() && !Mix_PausedMusic();
  return Mix_Playing(channel) && !Mix_Paused(channel);
}

bool Audio::is_paused(int channel) const {
  if (!available_ || !valid_channel(channel)) return false;
  if (channel == stream_channel) return Mix_PlayingMusic() && Mix_PausedMusic();
  return Mix_Playing(channel) && Mix_Paused(channel);
}

void Audio::deliver_finished() {
  std::vector<EndReports::Report> reports;
  {
    auto& queue = end_reports();
    std::lock_guard lock(queue.mutex);
    reports.swap(queue.reports);
  }
  std::vector<Ended> due;
  due.swap(ended_);
  for (const auto& report : reports) {
    Slot& slot = slots_[static_cast<size_t>(report.channel)];
    if (slot.generation != report.generation) continue;
    slot.sound = {};
    if (slot.on_finished) due.push_back({report.channel, std::move(slot.on_finished)});
    slot.on_finished = nullptr;
  }
  // Callbacks may start new playbacks; the slots are already cleared for them.
  for (auto& ended : due)
    if (ended.on_finished) run_guarded([&] { ended.on_finished(ended.channel); });
}

}  // namespace platform
