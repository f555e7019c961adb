#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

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

struct FreeChunk {
  void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
using Chunk = std::unique_ptr<Mix_Chunk, FreeChunk>;

}  // namespace

struct Audio::Loaded {
  Chunk chunk;
  Mix_Music* music = nullptr;
  // Preloaded and not back from the decoder yet; the name is for the line a failure logs.
  bool decoding = false;
  std::string name;
  ~Loaded() {
    if (music) Mix_FreeMusic(music);
  }
};

struct Audio::Decoded {
  std::uint32_t id = 0;
  Chunk chunk;        // null when the file could not be decoded
  std::string error;  // then why
};

// Decodes sounds on one worker thread. The event thread hands jobs in and takes the results
// back; the worker touches only the file of the job it holds and the mixer's decoders, whose
// output format is fixed while the device is open. All the two threads share sits under one
// mutex, and the worker is joined before the device closes.
class Audio::Decoder {
 public:
  Decoder() = default;
  ~Decoder() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void add(std::uint32_t id, std::string path) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({id, std::move(path)});
    }
    wake_.notify_one();
    if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
  }

  // The result of job `id` now: decoded here when the worker has not begun it, waited for when
  // it has.
  Decoded take(std::uint32_t id) {
    std::unique_lock lock(mutex_);
    const auto queued =
        std::find_if(queue_.begin(), queue_.end(), [&](const Job& job) { return job.id == id; });
    if (queued != queue_.end()) {
      const Job job = std::move(*queued);
      queue_.erase(queued);
      lock.unlock();
      return decode(job);
    }
    done_.wait(lock, [&] { return running_ != id; });
    const auto found = std::find_if(finished_.begin(), finished_.end(),
                                    [&](const Decoded& d) { return d.id == id; });
    if (found == finished_.end()) return {id, nullptr, "not being decoded"};
    Decoded result = std::move(*found);
    finished_.erase(found);
    return result;
  }

  std::vector<Decoded> take_finished() {
    std::lock_guard lock(mutex_);
    return std::exchange(finished_, {});
  }

  // Drops a job not begun yet; the result of one begun still comes back.
  void cancel(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [&](const Job& job) { return job.id == id; });
  }

 private:
  struct Job {
    std::uint32_t id;
    std::string path;
  };

  static Decoded decode(const Job& job) {
    Decoded result{job.id, Chunk(Mix_LoadWAV(job.path.c_str())), {}};
    // SDL keeps its error text per thread, so this is the text of this decode.
    if (!result.chunk) result.error = Mix_GetError();
    return result;
  }

  void work() {
    // The worker keeps the event thread's priority. The event thread waits on it for a sound
    // played while the worker decodes it and when the device closes; at a lower priority, the
    // other programs of a busy machine would starve it, and those waits would last seconds.
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      const Job job = std::move(queue_.front());
      queue_.pop_front();
      running_ = job.id;
      lock.unlock();
      Decoded result = decode(job);
      lock.lock();
      finished_.push_back(std::move(result));
      running_ = 0;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;  // a job came, or the decoder stops
  std::condition_variable done_;  // the worker finished a job
  std::deque<Job> queue_;
  std::vector<Decoded> finished_;
  std::uint32_t running_ = 0;  // the job the worker holds; 0 for none
  bool stopping_ = false;
  std::thread worker_;  // started with the first job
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
  frame_hook_ = app_.add_frame_hook(FramePhase::update, [this](double) {
    take_decoded();
    deliver_finished();
  });
}

Audio::~Audio() {
  if (!available_) return;
  app_.remove_hook(frame_hook_);
  Mix_ChannelFinished(nullptr);
  Mix_HookMusicFinished(nullptr);
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  decoder_.reset();
  sounds_.clear();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::optional<std::filesystem::path> Audio::sound_file(Folder folder, std::string_view name) const {
  if (!available_) return std::nullopt;
  auto path = resolve(folder, name);
  std::error_code error;
  if (!path || !std::filesystem::is_regular_file(*path, error)) {
    console("Audio: no sound file " + std::string(name));
    return std::nullopt;
  }
  return path;
}

SoundHandle Audio::keep(std::unique_ptr<Loaded> loaded) {
  const SoundHandle handle{next_id_++};
  sounds_.emplace(handle.id, std::move(loaded));
  return handle;
}

SoundHandle Audio::load(Folder folder, std::string_view name, bool stream) {
  const auto path = sound_file(folder, name);
  if (!path) return {};
  auto loaded = std::make_unique<Loaded>();
  if (stream)
    loaded->music = Mix_LoadMUS(path->c_str());
  else
    loaded->chunk.reset(Mix_LoadWAV(path->c_str()));
  if (!loaded->chunk && !loaded->music) {
    console("Audio: cannot load " + std::string(name) + ": " + Mix_GetError());
    return {};
  }
  return keep(std::move(loaded));
}

SoundHandle Audio::preload_sound(Folder folder, std::string_view name) {
  const auto path = sound_file(folder, name);
  if (!path) return {};
  if (!decoder_) decoder_ = std::make_unique<Decoder>();
  auto loaded = std::make_unique<Loaded>();
  loaded->decoding = true;
  loaded->name = name;
  const SoundHandle handle = keep(std::move(loaded));
  decoder_->add(handle.id, path->string());
  return handle;
}

void Audio::accept(Decoded decoded) {
  const auto it = sounds_.find(decoded.id);
  if (it == sounds_.end() || !it->second->decoding) return;  // unloaded meanwhile
  if (!decoded.chunk) {
    console("Audio: cannot load " + it->second->name + ": " + decoded.error);
    sounds_.erase(it);
    return;
  }
  it->second->chunk = std::move(decoded.chunk);
  it->second->decoding = false;
}

void Audio::take_decoded() {
  if (!decoder_) return;
  for (Decoded& decoded : decoder_->take_finished()) accept(std::move(decoded));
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
  if (it->second->decoding) decoder_->cancel(sound.id);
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
  if (it != sounds_.end() && it->second->decoding) {
    accept(decoder_->take(sound.id));
    it = sounds_.find(sound.id);
  }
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
    started = fade > 0 ? Mix_FadeInChannel(channel, loaded.chunk.get(), repeats, fade)
                       : Mix_PlayChannel(channel, loaded.chunk.get(), repeats);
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
