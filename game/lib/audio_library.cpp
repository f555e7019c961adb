/*
 * Plays the game's sounds by key, from records read out of the sound document. preload must come
 * first, since it gives the records it loads their handles and play_audio returns false for a
 * record without one. Each start notes the channel in the record and the key in channel_mapping; a
 * channel may since have gone to another sound, so a key counts as playing only when both agree.
 * While an ad has paused the sound, stopping, pausing, resuming and fading by key are ignored
 * until resume_audio_admob. unload stops everything and forgets the records.
 */
#include "game/lib/audio_library.h"

#include <utility>

#include "game/lib/helper_library.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/timer.h"

namespace game {

namespace {

// Passes each call on to the platform's audio, which it holds by reference and does not own: the
// audio service has to outlive it.
class platform_sound_channels final : public sound_channels {
 public:
  explicit platform_sound_channels(platform::Audio& audio) : audio_(audio) {}
  platform::SoundHandle load(platform::Folder folder, std::string_view path, bool stream) override {
    // Short sounds decode off the event thread, so preloading them all holds up no frame.
    return stream ? audio_.load_stream(folder, path) : audio_.preload_sound(folder, path);
  }
  void unload(platform::SoundHandle sound) override { audio_.unload(sound); }
  int play(platform::SoundHandle sound, bool looping, double fade_in_ms) override {
    platform::PlaybackOptions options;
    options.looping = looping;
    options.fade_in_ms = fade_in_ms;
    return audio_.play(sound, std::move(options));
  }
  void stop(int channel) override { audio_.stop(channel); }
  void stop_all() override { audio_.stop_all(); }
  void pause(int channel) override { audio_.pause(channel); }
  void resume(int channel) override { audio_.resume(channel); }
  void fade_out(int channel, double ms) override { audio_.fade_out(channel, ms); }
  double volume(int channel) const override { return audio_.volume(channel); }
  void set_volume(int channel, double volume) override { audio_.set_volume(channel, volume); }
  bool is_playing(int channel) const override { return audio_.is_playing(channel); }

 private:
  platform::Audio& audio_;
};

}  // namespace

std::unique_ptr<sound_channels> make_platform_sound_channels() {
  return std::make_unique<platform_sound_channels>(
      platform::App::current().service<platform::Audio>());
}

audio_library& audio_library::instance() {
  return platform::module_instance<audio_library>(module_name);
}

audio_library::audio_library() : channels_(make_platform_sound_channels()) {}

void audio_library::read_document() {
  helper_library& helper = helper_library::instance();
  helper.preload_json(file_name_json);
  const nlohmann::json* document = helper.get_json_table(helper.get_scene_key(file_name_json));
  if (!document || !document->is_object()) return;
  for (const auto& [key, member] : document->items()) {
    // Known keys are skipped, so a second reading adds new members without losing the handles and
    // channels of the records already there.
    if (!member.is_object() || records_.contains(key)) continue;
    audio_record record;
    record.audio_key = key;
    // In a host the document is downloaded: a mistyped field reads as absent.
    record.file_path = helper_library::get_typed_value(member, "file_path", std::string());
    record.preload = helper_library::get_typed_value(member, "preload", false);
    record.is_repeating = helper_library::get_typed_value(member, "is_repeating", false);
    records_.emplace(key, std::move(record));
  }
}

void audio_library::preload() {
  read_document();
  helper_library& helper = helper_library::instance();
  const platform::Folder folder =
      helper.is_remote_resource() ? platform::Folder::support : platform::Folder::resource;
  for (auto& [key, record] : records_) {
    if (!record.preload) continue;
    const std::string path = helper.container_get_adjusted_path(record.file_path);
    platform::console("Preloading sound: " + path);
    // On a repeated preload the old sound is released first, as its handle is overwritten next and
    // could not be unloaded later.
    if (record.audio_handle) channels_->unload(record.audio_handle);
    // Long loops stream rather than sit decoded in memory.
    record.audio_handle = channels_->load(folder, path, record.is_repeating);
  }
}

void audio_library::unload() {
  // Comes before the handles are released, so that no channel is still playing a sound as it is
  // unloaded.
  channels_->stop_all();
  for (fade& pending : std::exchange(fades_, {})) {
    // A fade no longer active has had its timer run and its volume put back. For one still pending
    // the cancelled timer can no longer do that, so it is done here; otherwise the channel's next
    // sound would start at the faded level.
    if (!pending.stop.active()) continue;
    pending.stop.cancel();
    channels_->set_volume(pending.channel, pending.volume);
  }
  for (auto& [key, record] : records_) {
    if (!record.audio_handle) continue;
    channels_->unload(record.audio_handle);
  }
  // The channels noted in the records go too, so stopping or pausing an old key does nothing until
  // it has been played again.
  records_.clear();
}

audio_library::audio_record* audio_library::get_audio_record(const std::string& key) {
  // An unknown key has the document read on demand, so a record can be had before preload, though
  // without a sound handle. The pointer returned holds until unload, since adding to a map does
  // not move its members.
  if (!records_.contains(key)) read_document();
  auto it = records_.find(key);
  if (it == records_.end()) {
    platform::console("Unable to find audio with key: " + key);
    return nullptr;
  }
  return &it->second;
}

bool audio_library::play_audio(const std::string& key, bool force) {
  audio_record* record = get_audio_record(key);
  if (!record || !record->audio_handle) return false;
  // Without `force` a key that is still sounding is not started twice. If "a" started on channel 3
  // and "b" took that channel later, the mapping says "b" and "a" may start again.
  if (record->channel && !force) {
    const int channel = *record->channel;
    const auto last = channel_mapping.find(channel);
    if (last != channel_mapping.end() && last->second == key && channels_->is_playing(channel))
      return false;
  }
  const int channel = channels_->play(record->audio_handle, record->is_repeating,
                                      record->is_repeating ? repeat_fade_in_ms : 0);
  // On failure the record and the mapping stay unchanged and still describe the last start that
  // worked.
  if (channel == platform::Audio::no_channel) {
    platform::console("No free sound channel for: " + key);
    return false;
  }
  // Only the newest channel is remembered: after a forced start over a sound still playing, calls
  // by key reach the later one.
  record->channel = channel;
  channel_mapping[channel] = key;
  return true;
}

void audio_library::play_audio_delayed(const std::string& key, double delay_ms,
                                       platform::Owner owner, bool force) {
  // Owned by the asker, not by this module, which may be made afresh meanwhile: looked up then.
  platform::timer(std::move(owner), delay_ms,
                  [key, force](const platform::TimerEvent&) { instance().play_audio(key, force); });
}

bool audio_library::play_audio_random(int range, const std::string& key, int, bool force) {
  // The half is rounded down: a range of 4 plays on a draw of 2, and so does a range of 5.
  if (helper_library::instance().random_int(1, range) != range / 2) return false;
  return play_audio(key, force);
}

std::optional<int> audio_library::channel_of(const std::string& key) {
  // Does not read the document: a key without a record has not been played since the last unload,
  // so it has no channel.
  auto it = records_.find(key);
  return it == records_.end() ? std::nullopt : it->second.channel;
}

void audio_library::stop_audio(const std::string& key) {
  // The request is dropped, not kept for later: a sound to be stopped during an ad has to be
  // stopped again after resume_audio_admob.
  if (is_paused_by_admob) return;
  if (auto channel = channel_of(key)) channels_->stop(*channel);
}

void audio_library::pause_audio(const std::string& key) {
  if (is_paused_by_admob) return;
  if (auto channel = channel_of(key)) channels_->pause(*channel);
}

void audio_library::resume_audio(const std::string& key) {
  if (is_paused_by_admob) return;
  if (auto channel = channel_of(key)) channels_->resume(*channel);
}

void audio_library::fade_then_stop(const std::string& key, double time_ms) {
  if (is_paused_by_admob) return;
  const std::optional<int> channel = channel_of(key);
  if (!channel) return;
  // Read before the fade begins, because fading lowers the volume of the channel itself.
  const double volume = channels_->volume(*channel);
  channels_->fade_out(*channel, time_ms);
  // Finished fades are dropped here, so the list does not grow with each call.
  std::erase_if(fades_, [](const fade& pending) { return !pending.stop.active(); });
  // The timer runs 100 ms past the fade: a fade of 500 ms is followed by its stop at 600 ms, when
  // the sound is already silent.
  fades_.push_back(
      {platform::timer(weak_from_this(), time_ms + 100,
                       [this, key, faded = *channel, volume](const platform::TimerEvent&) {
                         // The key may have started again meanwhile: its newest
                         // channel is the one to stop.
                         if (auto newest = channel_of(key)) channels_->stop(*newest);
                         // Comes after the stop, so that a sound on the faded channel is not heard
                         // again at its old volume. It goes to the channel that was faded, even if
                         // the key has moved to another since.
                         channels_->set_volume(faded, volume);
                       }),
       *channel, volume});
}

bool audio_library::is_audio_playing(const std::string& key) {
  // During an ad the answer is the state noted when the pause began, whichever key is asked about.
  if (is_paused_by_admob) return is_music_playing;
  const std::optional<int> channel = channel_of(key);
  if (!channel) return false;
  const auto last = channel_mapping.find(*channel);
  return last != channel_mapping.end() && last->second == key && channels_->is_playing(*channel);
}

void audio_library::pause_audio_admob(const std::string& key) {
  const std::optional<int> channel = channel_of(key);
  // A key without a channel leaves the flag unset too, so the other calls keep working.
  if (!channel) return;
  is_music_playing = channels_->is_playing(*channel);
  is_paused_by_admob = true;
  // Goes straight to the channel, since pause_audio does nothing once the flag is set.
  channels_->pause(*channel);
}

void audio_library::resume_audio_admob(const std::string& key) {
  // Cleared before the key is looked up, so the other calls work again even if this key has no
  // channel.
  is_paused_by_admob = false;
  if (auto channel = channel_of(key)) channels_->resume(*channel);
}

}  // namespace game
