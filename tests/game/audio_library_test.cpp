/*
 * Checks the playing rules of audio_library without any sound device. The library is given fake
 * channels that write each request into a state held by the fixture, where a test can read it and
 * also change it, for instance to let a sound end. The channels have to be set before preload,
 * because preloading asks them for the sound ids that are later played. Fades and delayed plays
 * are driven by app.advance, which moves time on by milliseconds.
 */
#include "game/lib/audio_library.h"

#include <gtest/gtest.h>

#include <map>

#include "game/lib/helper_library.h"
#include "platform/app.h"
#include "platform/display.h"
#include "tests/game/test_app.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// Channels that only remember: what plays where, with which options and volume.
class fake_channels final : public sound_channels {
 public:
  struct playback {
    std::uint32_t sound;
    int channel;
    bool looping;
    double fade_in_ms;
  };
  // Kept apart from the channels object because the library takes ownership of that one, while
  // tests need to reach the records directly.
  struct state {
    std::map<std::string, std::uint32_t> loaded;  // path -> id
    std::vector<playback> plays;
    // The methods below never mark a channel in both maps: pause and resume move the mark across,
    // and stop clears both.
    std::map<int, bool> playing, paused;
    std::map<int, double> volume;
    std::vector<std::pair<int, double>> fades;
    int stop_all_calls = 0;
    std::uint32_t next_id = 1;
    // Tests lower this to make the channels run out.
    int channel_limit = 8;
  };
  explicit fake_channels(state& s) : s_(s) {}

  // A path loaded again gets a new id, and the map keeps only the latest one.
  platform::SoundHandle load(platform::Folder, std::string_view path, bool) override {
    const std::uint32_t id = s_.next_id++;
    s_.loaded[std::string(path)] = id;
    return {id};
  }
  // The map is keyed by path, so the id is searched for; an unknown id removes nothing.
  void unload(platform::SoundHandle sound) override {
    std::erase_if(s_.loaded, [&](const auto& e) { return e.second == sound.id; });
  }
  // Takes the lowest free channel, and a paused one is not free: with 0 playing and 1 paused, the
  // sound goes to 2.
  int play(platform::SoundHandle sound, bool looping, double fade_in_ms) override {
    for (int channel = 0; channel < s_.channel_limit; ++channel) {
      if (s_.playing[channel] || s_.paused[channel]) continue;
      s_.playing[channel] = true;
      s_.plays.push_back({sound.id, channel, looping, fade_in_ms});
      return channel;
    }
    return platform::Audio::no_channel;
  }
  void stop(int channel) override { s_.playing[channel] = s_.paused[channel] = false; }
  void stop_all() override {
    ++s_.stop_all_calls;
    s_.playing.clear();
    s_.paused.clear();
  }
  void pause(int channel) override {
    // Pausing a channel that is not playing changes nothing, so a later resume cannot revive a
    // stopped sound.
    if (s_.playing[channel]) s_.playing[channel] = false, s_.paused[channel] = true;
  }
  void resume(int channel) override {
    if (s_.paused[channel]) s_.playing[channel] = true, s_.paused[channel] = false;
  }
  // The channel stays marked as playing, so when a test sees it stop after a fade, the library
  // must have called stop itself.
  void fade_out(int channel, double ms) override {
    s_.fades.emplace_back(channel, ms);
    s_.volume[channel] = 0.25;  // part way down, as a real fade would leave it
  }
  // A channel whose volume was never set reads as 1.0, full volume.
  double volume(int channel) const override {
    auto it = s_.volume.find(channel);
    return it == s_.volume.end() ? 1.0 : it->second;
  }
  void set_volume(int channel, double volume) override { s_.volume[channel] = volume; }
  bool is_playing(int channel) const override {
    auto it = s_.playing.find(channel);
    return it != s_.playing.end() && it->second;
  }

 private:
  state& s_;
};

class AudioLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio.set_channels(std::make_unique<fake_channels>(channels));
    audio.preload();
  }
  // at() throws for a path that is not loaded, which fails the test.
  std::uint32_t sound_of(const std::string& path) { return channels.loaded.at(path); }

  testing::test_app fixture{{.data = "core"}};
  platform::App& app = *fixture.app;
  fake_channels::state channels;
  audio_library& audio = audio_library::instance();
};

// Three sounds of the test data are marked for preloading. One that is not marked has a record but
// cannot be played: play_audio returns false and does not load it on demand.
TEST_F(AudioLibraryTest, PreloadLoadsOnlyMarkedSoundsAndUnloadReleasesThem) {
  EXPECT_EQ(channels.loaded.size(), 3u);
  EXPECT_FALSE(channels.loaded.contains("sounds/later.ogg"));
  EXPECT_FALSE(audio.play_audio("later"));
  EXPECT_FALSE(audio.play_audio("no_such_sound"));
  ASSERT_NE(audio.get_audio_record("music"), nullptr);
  EXPECT_EQ(audio.get_audio_record("music")->audio_key, "music");
  EXPECT_TRUE(audio.get_audio_record("music")->is_repeating);

  // Something has to be playing when unload comes, so that stopping it is part of the check.
  ASSERT_TRUE(audio.play_audio("click"));
  audio.unload();
  EXPECT_EQ(channels.stop_all_calls, 1);
  EXPECT_TRUE(channels.loaded.empty());
  EXPECT_FALSE(audio.play_audio("click"));
}

TEST_F(AudioLibraryTest, MistypedFieldsOfADownloadedDocumentReadAsAbsent) {
  helper_library& helper = helper_library::instance();
  // The document is written where the library looks for its records, and file_name_json below then
  // selects it.
  ASSERT_TRUE(helper.create_json_table(
      platform::Folder::resource, helper.get_scene_key("mistyped_audio"), nlohmann::json::parse(R"({
    "path_number": {"file_path": 7, "preload": true},
    "preload_text": {"file_path": "sounds/preload_text.ogg", "preload": "true"},
    "repeat_number": {"file_path": "sounds/repeat_number.ogg", "preload": true, "is_repeating": 1},
    "all_null": {"file_path": null, "preload": null, "is_repeating": null}
  })")));
  audio.file_name_json = "mistyped_audio";
  audio.preload();

  struct Case {
    const char* key;
    std::string file_path;
    bool preload, is_repeating;
  };
  // A value of the wrong type reads as if it were absent, and the other fields of the same record
  // still count: 7 as a path gives an empty one while preload stays true, and neither the text
  // "true" nor the number 1 passes for a boolean.
  const Case cases[] = {
      {"path_number", "", true, false},
      {"preload_text", "sounds/preload_text.ogg", false, false},
      {"repeat_number", "sounds/repeat_number.ogg", true, false},
      {"all_null", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const audio_library::audio_record* record = audio.get_audio_record(c.key);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->file_path, c.file_path);
    EXPECT_EQ(record->preload, c.preload);
    EXPECT_EQ(record->is_repeating, c.is_repeating);
  }
  // Its preload flag read as false, so the sound was not loaded even though its path is valid.
  EXPECT_FALSE(channels.loaded.contains("sounds/preload_text.ogg"));
  ASSERT_TRUE(audio.play_audio("repeat_number"));
  EXPECT_FALSE(channels.plays.back().looping);
}

TEST_F(AudioLibraryTest, ForceDecidesWhetherASoundStillPlayingStartsAgain) {
  ASSERT_TRUE(audio.play_audio("click"));
  EXPECT_FALSE(audio.play_audio("click"));
  EXPECT_EQ(channels.plays.size(), 1u);

  // Forced, it overlaps on another channel; the newest channel is the one remembered.
  ASSERT_TRUE(audio.play_audio("click", true));
  ASSERT_EQ(channels.plays.size(), 2u);
  EXPECT_NE(channels.plays[0].channel, channels.plays[1].channel);
  EXPECT_EQ(audio.get_audio_record("click")->channel, channels.plays[1].channel);
  EXPECT_EQ(audio.channel_mapping.at(channels.plays[1].channel), "click");

  // Once its channel is quiet it starts without force.
  channels.playing[channels.plays[1].channel] = false;
  // The first channel is still marked as playing, so the remembered newest channel alone decides.
  EXPECT_TRUE(audio.play_audio("click"));
}

TEST_F(AudioLibraryTest, ChannelTakenByAnotherKeyLetsTheSoundStart) {
  ASSERT_TRUE(audio.play_audio("click"));
  const int channel = *audio.get_audio_record("click")->channel;
  channels.playing[channel] = false;
  ASSERT_TRUE(audio.play_audio("voice_great"));
  ASSERT_EQ(*audio.get_audio_record("voice_great")->channel, channel);  // reused
  EXPECT_EQ(audio.channel_mapping.at(channel), "voice_great");
  // The channel is playing, but its mapping now names voice_great, so it no longer counts as
  // playing click.
  EXPECT_FALSE(audio.is_audio_playing("click"));
  EXPECT_TRUE(audio.play_audio("click"));
}

TEST_F(AudioLibraryTest, NoFreeChannelPlaysNothing) {
  // With a single channel, the second sound finds none free; its play must return false and leave
  // no channel in its record.
  channels.channel_limit = 1;
  ASSERT_TRUE(audio.play_audio("click"));
  EXPECT_FALSE(audio.play_audio("voice_great"));
  EXPECT_FALSE(audio.get_audio_record("voice_great")->channel);
}

// Repeating sounds start with a fade of 5000 ms, after a stop as well as the first time, and other
// sounds start at once without looping.
TEST_F(AudioLibraryTest, RepeatingSoundLoopsAndFadesInEveryTimeItStarts) {
  ASSERT_TRUE(audio.play_audio("music"));
  audio.stop_audio("music");
  EXPECT_FALSE(audio.is_audio_playing("music"));
  ASSERT_TRUE(audio.play_audio("music"));
  ASSERT_TRUE(audio.play_audio("click"));
  ASSERT_EQ(channels.plays.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(channels.plays[i].sound, sound_of("sounds/music.ogg"));
    EXPECT_TRUE(channels.plays[i].looping);
    EXPECT_EQ(channels.plays[i].fade_in_ms, 5000);
  }
  EXPECT_FALSE(channels.plays[2].looping);
  EXPECT_EQ(channels.plays[2].fade_in_ms, 0);
}

// A key that has not played has no channel to act on, so these requests must pass without effect.
TEST_F(AudioLibraryTest, PauseResumeAndRequestsForKeysThatNeverPlayed) {
  audio.stop_audio("click");
  audio.pause_audio("voice_great");
  audio.fade_then_stop("music", 100);
  EXPECT_TRUE(channels.fades.empty());
  EXPECT_FALSE(audio.is_audio_playing("click"));

  ASSERT_TRUE(audio.play_audio("music"));
  audio.pause_audio("music");
  EXPECT_FALSE(audio.is_audio_playing("music"));
  audio.resume_audio("music");
  EXPECT_TRUE(audio.is_audio_playing("music"));
}

// While an advert holds the music, the ordinary resume, stop and fade requests for it are ignored,
// and only resume_audio_admob ends the hold.
TEST_F(AudioLibraryTest, MusicHeldForAnAdvertIgnoresOtherRequests) {
  ASSERT_TRUE(audio.play_audio("music"));
  const int channel = *audio.get_audio_record("music")->channel;
  audio.pause_audio_admob("music");
  EXPECT_TRUE(audio.is_paused_by_admob);
  EXPECT_TRUE(channels.paused[channel]);
  // What it was when the advert came, not what the channel says now.
  EXPECT_TRUE(audio.is_audio_playing("music"));
  audio.resume_audio("music");
  audio.stop_audio("music");
  audio.fade_then_stop("music", 500);
  EXPECT_TRUE(channels.paused[channel]);
  EXPECT_TRUE(channels.fades.empty());

  audio.resume_audio_admob("music");
  EXPECT_FALSE(audio.is_paused_by_admob);
  EXPECT_TRUE(audio.is_audio_playing("music"));

  // Music switched off before the advert stays reported as not playing.
  audio.pause_audio("music");
  // The music is already paused when this hold begins, so the state remembered for it is "not
  // playing".
  audio.pause_audio_admob("music");
  EXPECT_FALSE(audio.is_audio_playing("music"));
  audio.resume_audio_admob("music");
}

TEST_F(AudioLibraryTest, FadeThenStopStopsAfterTheFadeAndRestoresTheVolume) {
  ASSERT_TRUE(audio.play_audio("music"));
  const int channel = *audio.get_audio_record("music")->channel;
  // 0.8 can be told from both the default of 1.0 and the 0.25 that the fake leaves after a fade,
  // so the last check proves that this very volume was restored.
  channels.volume[channel] = 0.8;
  audio.fade_then_stop("music", 1000);
  ASSERT_EQ(channels.fades, (std::vector<std::pair<int, double>>{{channel, 1000}}));
  app.advance(1080);  // frames fall every 16.7 ms: the last one here is at 1083
  EXPECT_TRUE(channels.playing[channel]);
  // This brings the total to 1100 ms, by which time the stop must have come, a little after the
  // fade of 1000 ms.
  app.advance(20);
  EXPECT_FALSE(channels.playing[channel]);
  EXPECT_DOUBLE_EQ(channels.volume[channel], 0.8);
}

// The fade runs on the first channel, but the stop looks up the key's channel when it falls due
// and so hits the newer one. The volume is restored on the channel that was faded.
TEST_F(AudioLibraryTest, FadeEndStopsTheKeysNewestChannel) {
  ASSERT_TRUE(audio.play_audio("click"));
  const int first = *audio.get_audio_record("click")->channel;
  audio.fade_then_stop("click", 200);
  ASSERT_TRUE(audio.play_audio("click", true));
  const int newest = *audio.get_audio_record("click")->channel;
  ASSERT_NE(first, newest);
  app.advance(400);
  EXPECT_FALSE(channels.playing[newest]);
  EXPECT_DOUBLE_EQ(channels.volume[first], 1.0);
}

TEST_F(AudioLibraryTest, DelayedPlayStartsOnceAfterTheDelayWhileItsOwnerIsThere) {
  auto owner = std::make_shared<platform::Group>();
  audio.play_audio_delayed("voice_great", 2000, owner);
  // 1980 ms is just short of the delay and 30 more pass it; the further 3000 ms show that the
  // sound does not repeat.
  app.advance(1980);
  EXPECT_TRUE(channels.plays.empty());
  app.advance(30);
  ASSERT_EQ(channels.plays.size(), 1u);
  EXPECT_EQ(channels.plays[0].sound, sound_of("sounds/voice_great.ogg"));
  app.advance(3000);
  EXPECT_EQ(channels.plays.size(), 1u);
}

TEST_F(AudioLibraryTest, DelayedPlayIsSilentOnceItsOwnerHasGone) {
  // A scene's greeting, asked for by its view: the player leaves before it is due.
  auto parent = std::make_shared<platform::Group>();
  // The test holds its own pointer to the view, so the object outlives its removal. The silence
  // must therefore come from the view having left its parent, not from its destruction.
  auto view = std::make_shared<platform::Group>();
  parent->insert(view);
  audio.play_audio_delayed("voice_great", 2000, view, true);
  app.advance(500);
  view->remove_self();
  app.advance(3000);
  EXPECT_TRUE(channels.plays.empty());
}

TEST_F(AudioLibraryTest, RandomPlayStartsOnAboutOneCallInSix) {
  int started = 0;
  for (int i = 0; i < 600; ++i) {
    if (audio.play_audio_random(6, "voice_great", 0, true)) ++started;
    // Frees the channels after each call; otherwise the eight of them would soon be taken and
    // later starts would fail.
    channels.playing.clear();
  }
  // One in six of 600 is 100; the bounds lie more than four deviations out.
  EXPECT_GT(started, 60);
  // The standard deviation is the root of 600 * 1/6 * 5/6, about 9.1, so a count 40 away from 100
  // is some 4.4 deviations off.
  EXPECT_LT(started, 140);
}

}  // namespace
}  // namespace game
