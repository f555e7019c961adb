/*
 * Plays real sound files through the Audio service of a headless App and checks channels, streams,
 * background decoding and finish callbacks. A sound is loaded or preloaded into a handle, played
 * on a channel, and its end is reported later, when `deliver_finished` or a frame of the app runs.
 * The fixture writes its input files into a scratch folder that serves as the app's temporary
 * folder. Tests therefore end a sound first, deliver next, and only then look at what the
 * callbacks recorded. The last test repeats the calls on an app whose audio could not open.
 */
#include "platform/audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/unhandled_error.h"
#include "scratch_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Far longer than any sound here: reaching it means a completion never came, not that the machine
// was slow.
constexpr auto hang_bound = std::chrono::seconds(30);

// Keeps a channel busy until something stops it, so a test does not race against the end of the
// sound.
PlaybackOptions looping() {
  PlaybackOptions options;
  options.looping = true;
  return options;
}

// A mono 16-bit sine tone as a WAV file.
void write_tone(const fs::path& path, double seconds) {
  constexpr std::uint32_t rate = 22050;
  // The fraction is cut off: 0.1 s at 22050 gives 2205 samples.
  const auto samples = static_cast<std::uint32_t>(seconds * rate);
  std::string bytes;
  // Appends the low `size` bytes of the value, lowest first, as WAV requires on any host: 22050 is
  // 0x5622 and becomes 22 56 00 00.
  auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  bytes += "RIFF";
  // The RIFF size leaves out its own first 8 bytes, so it is the other 36 header bytes plus the
  // data. For 2205 samples that is 36 + 4410 = 4446.
  put(36 + samples * 2, 4);
  bytes += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(rate, 4);
  // Bytes per second: one channel of two-byte samples, so 44100.
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  bytes += "data";
  put(samples * 2, 4);
  // A step of 0.125 radians per sample gives about 439 Hz at this rate. The peak of 8000 stays
  // well inside 16 bits, and the cast through the signed type keeps the bit pattern of negative
  // samples.
  for (std::uint32_t i = 0; i < samples; ++i)
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.125))), 2);
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test its own folder, app and audio service. The 2 s file is for tests that need a
// sound to be still running when they look, the 0.1 s file for one that waits for a natural end.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_tone(scratch / "long.wav", 2.0);
    write_tone(scratch / "short.wav", 0.1);
    fs::copy_file(fs::path(SALON_TEST_DATA) / "audio/tone.ogg", scratch / "tone.ogg");
    // Starts with the marker of an Ogg page but has no valid page behind it, so looking at the
    // first bytes alone would accept it.
    std::ofstream(scratch / "garbage.ogg", std::ios::binary) << "OggS" << std::string(500, '\x5a');
    ASSERT_TRUE(audio.available()) << "the dummy audio driver should open";
  }

  // The dummy driver consumes sound in real time, so wait in real time, delivering completions;
  // the bound only ends a wait for something that never comes, however busy the machine.
  template <class Done>
  bool wait_for(Done done) {
    // A steady clock, so that a change of the system time can neither cut the wait short nor
    // stretch it.
    const auto deadline = std::chrono::steady_clock::now() + hang_bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      SDL_Delay(5);
      audio.deliver_finished();
    }
    return true;
  }

  // Must stay declared before `app`: members are built in order, and the app's options read the
  // scratch path. Destruction runs in reverse, so the app is gone before the folder.
  testing::ScratchFolder scratch;
  App app{[this] {
    AppOptions options;
    options.headless = true;
    options.folders.temporary = scratch.path();
    return options;
  }()};
  // Refers to a service obtained from `app`, so it has to come after it.
  Audio& audio = app.service<Audio>();
};

TEST_F(AudioTest, ChannelPlaysPausesResumesAndFadesOut) {
  const SoundHandle tone = audio.load_sound(Folder::temporary, "long.wav");
  ASSERT_TRUE(tone);
  // Starts at a value no real channel has, so a callback that never ran cannot pass for one that
  // did.
  int finished_on = Audio::no_channel;
  int finished_count = 0;
  const int channel =
      audio.play(tone, {.looping = true, .fade_in_ms = 50, .on_finished = [&](int c) {
                          finished_on = c;
                          ++finished_count;
                        }});
  ASSERT_GE(channel, 0);
  ASSERT_LT(channel, Audio::channel_count);
  EXPECT_TRUE(audio.is_playing(channel));

  audio.pause(channel);
  EXPECT_FALSE(audio.is_playing(channel));
  EXPECT_TRUE(audio.is_paused(channel));
  audio.resume(channel);
  EXPECT_TRUE(audio.is_playing(channel));
  EXPECT_FALSE(audio.is_paused(channel));

  // The tolerance of 1/128, about 0.008, allows for a volume that is held in steps rather than
  // exactly.
  for (double volume : {0.0, 0.25, 0.5, 1.0}) {
    audio.set_volume(channel, volume);
    EXPECT_NEAR(audio.volume(channel), volume, 1.0 / 128) << volume;
  }
  // Anything above full volume is cut to 1 instead of being refused.
  audio.set_volume(channel, 7);
  EXPECT_DOUBLE_EQ(audio.volume(channel), 1.0);

  // Long enough that a busy machine cannot let the fade end before the next line looks.
  audio.fade_out(channel, 1000);
  EXPECT_TRUE(audio.is_playing(channel));  // still sounding while it fades
  // The sound loops, so only the end of the fade can finish it.
  ASSERT_TRUE(wait_for([&] { return finished_count > 0; }));
  EXPECT_EQ(finished_on, channel);
  EXPECT_FALSE(audio.is_playing(channel));
  // A completion is handed out once; delivering again must not repeat it.
  audio.deliver_finished();
  EXPECT_EQ(finished_count, 1);
}

TEST_F(AudioTest, AFinishedCallbackThatThrowsIsReportedAndTheNextStillRuns) {
  const SoundHandle tone = audio.load_sound(Folder::temporary, "long.wav");
  // The handler is registered under this object, which is held until the test ends.
  auto owner = std::make_shared<int>();
  std::vector<std::string> errors;
  app.service<UnhandledErrors>().add_handler(owner, [&](const UnhandledError& error) {
    errors.push_back(error.message);
    return true;
  });
  int finished = 0;
  const int first =
      audio.play(tone, {.on_finished = [](int) { throw std::runtime_error("first"); }});
  const int second = audio.play(tone, {.on_finished = [&](int) { ++finished; }});
  // Stopped in this order, they finish in this order within one delivery.
  audio.stop(first);
  audio.stop(second);
  // Waiting on the second callback proves that the exception from the first did not cut the
  // delivery short.
  ASSERT_TRUE(wait_for([&] { return finished > 0; }));
  EXPECT_EQ(errors, std::vector<std::string>{"first"});
}

TEST_F(AudioTest, SoundPlayedOutReportsOnceThroughTheFrameLoop) {
  const SoundHandle tone = audio.load_sound(Folder::temporary, "short.wav");
  int finished = 0;
  const int channel = audio.play(tone, {.on_finished = [&](int) { ++finished; }});
  ASSERT_NE(channel, Audio::no_channel);
  // Has its own loop instead of `wait_for`, which calls `deliver_finished` itself. Here
  // `app.step()` alone must bring the completion.
  const auto deadline = std::chrono::steady_clock::now() + hang_bound;
  while (finished == 0 && std::chrono::steady_clock::now() < deadline) {
    SDL_Delay(5);
    app.step();
  }
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(audio.is_playing(channel));
  // Leaves time for a second report to turn up, then runs the frame that would deliver it.
  SDL_Delay(50);
  app.step();
  EXPECT_EQ(finished, 1);
}

TEST_F(AudioTest, ReplacingAPlaybackEndsTheOldOneOnly) {
  const SoundHandle tone = audio.load_sound(Folder::temporary, "long.wav");
  std::vector<std::string> ended;
  ASSERT_EQ(audio.play(tone, {.channel = 3,
                              .looping = true,
                              .on_finished = [&](int) { ended.push_back("first"); }}),
            3);
  // Asking for a busy channel by number takes it over: the old playback ends and the new one
  // starts on the same channel.
  ASSERT_EQ(audio.play(tone, {.channel = 3,
                              .looping = true,
                              .on_finished = [&](int) { ended.push_back("second"); }}),
            3);
  // The end of the replaced sound waits for this call. Both callbacks belong to channel 3, so the
  // names in `ended` tell whose ran.
  audio.deliver_finished();
  EXPECT_EQ(ended, std::vector<std::string>{"first"});
  EXPECT_TRUE(audio.is_playing(3));

  // A free channel is another one; both sound at once.
  const int other = audio.play(tone);
  EXPECT_NE(other, 3);
  EXPECT_TRUE(audio.is_playing(other));

  // The second callback was not used up by the replacement; it runs now, once its own playback
  // ends.
  audio.stop(3);
  audio.deliver_finished();
  EXPECT_EQ(ended, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(audio.is_playing(other));
}

TEST_F(AudioTest, StreamPlaysOnItsOwnChannel) {
  // Runs the same steps on both file formats.
  for (const char* name : {"long.wav", "tone.ogg"}) {
    const SoundHandle music = audio.load_stream(Folder::temporary, name);
    ASSERT_TRUE(music) << name;
    int finished = 0;
    // A stream cannot be put on a numbered channel: asking for channel 0 plays nothing, and the
    // refusal leaves the stream usable for the next call.
    PlaybackOptions on_a_channel;
    on_a_channel.channel = 0;
    EXPECT_EQ(audio.play(music, on_a_channel), Audio::no_channel) << name;
    // With no channel given, a stream goes to `stream_channel`, which then takes the same calls as
    // any other channel.
    ASSERT_EQ(audio.play(music, {.looping = true, .on_finished = [&](int) { ++finished; }}),
              Audio::stream_channel)
        << name;
    EXPECT_TRUE(audio.is_playing(Audio::stream_channel)) << name;
    audio.pause(Audio::stream_channel);
    EXPECT_TRUE(audio.is_paused(Audio::stream_channel)) << name;
    audio.resume(Audio::stream_channel);
    audio.set_volume(Audio::stream_channel, 0.5);
    EXPECT_NEAR(audio.volume(Audio::stream_channel), 0.5, 1.0 / 128) << name;
    audio.stop(Audio::stream_channel);
    audio.deliver_finished();
    EXPECT_EQ(finished, 1) << name;
    EXPECT_FALSE(audio.is_playing(Audio::stream_channel)) << name;
    // Released before the next round loads its own stream.
    audio.unload(music);
  }
}

TEST_F(AudioTest, OggLoadsAndBadFilesGiveNullHandles) {
  EXPECT_TRUE(audio.load_sound(Folder::temporary, "tone.ogg"));

  std::string ogg;
  {
    std::ifstream in(scratch / "tone.ogg", std::ios::binary);
    ogg.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Cuts a file that does load down to 60 bytes, so it begins correctly and then breaks off.
  std::ofstream(scratch / "truncated.ogg", std::ios::binary) << ogg.substr(0, 60);
  // Covers a missing file, two damaged ones, a path that climbs out of the folder and an empty
  // name. Each gives a null handle, and playing a null handle is a plain refusal.
  for (const char* name : {"missing.ogg", "truncated.ogg", "garbage.ogg", "../outside.wav", ""}) {
    const SoundHandle sound = audio.load_sound(Folder::temporary, name);
    EXPECT_FALSE(sound) << name;
    EXPECT_EQ(audio.play(sound), Audio::no_channel) << name;
  }
  EXPECT_FALSE(audio.load_stream(Folder::temporary, "missing.ogg"));
  EXPECT_FALSE(audio.load_stream(Folder::temporary, "garbage.ogg"));
}

// Whatever the worker is doing with a preloaded sound (not begun, decoding, done, back through
// a frame), playing it plays it.
TEST_F(AudioTest, PreloadedSoundsPlayWhateverTheirDecodeIsDoing) {
  std::vector<SoundHandle> sounds;
  for (int i = 0; i < 8; ++i) sounds.push_back(audio.preload_sound(Folder::temporary, "tone.ogg"));
  // Goes backwards, so the sound asked for last is played first, when its decode has had the least
  // time to begin.
  for (auto it = sounds.rbegin(); it != sounds.rend(); ++it) {
    ASSERT_TRUE(*it);
    const int channel = audio.play(*it, looping());
    ASSERT_NE(channel, Audio::no_channel);
    EXPECT_TRUE(audio.is_playing(channel));
  }
  const SoundHandle later = audio.preload_sound(Folder::temporary, "long.wav");
  // Gives the decode time to finish and a frame to take in the result, the opposite case to the
  // loop above.
  SDL_Delay(100);
  app.step();
  EXPECT_NE(audio.play(later), Audio::no_channel);
}

TEST_F(AudioTest, APreloadedFileThatCannotBeDecodedLogsOnceAndPlaysNothing) {
  std::vector<std::string> lines;
  app.log().set_sink([&](const LogEntry& entry) { lines.emplace_back(entry.message); });
  // A missing file is noticed at once: the handle is null and the log line is there before any
  // frame. A file that exists but cannot be decoded gets a handle first and fails later.
  EXPECT_FALSE(audio.preload_sound(Folder::temporary, "missing.ogg"));
  EXPECT_EQ(lines, std::vector<std::string>{"Audio: no sound file missing.ogg"});
  // The failure can come to light in two ways: `play` meets it directly, or a frame reports it
  // before anyone plays.
  for (bool through_frames : {false, true}) {
    SCOPED_TRACE(through_frames);
    lines.clear();
    const SoundHandle garbage = audio.preload_sound(Folder::temporary, "garbage.ogg");
    ASSERT_TRUE(garbage);
    if (through_frames) {
      ASSERT_TRUE(wait_for([&] {
        app.step();
        return !lines.empty();
      }));
    }
    EXPECT_EQ(audio.play(garbage), Audio::no_channel);
    // The second try, like the frame after it, must stay quiet: one bad file makes one line.
    EXPECT_EQ(audio.play(garbage), Audio::no_channel);
    app.step();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Audio: cannot load garbage.ogg: ")) << lines[0];
  }
}

TEST_F(AudioTest, UnloadingWhileDecodingAndClosingWithDecodesPendingLeaveNothingBehind) {
  std::vector<SoundHandle> sounds;
  for (int i = 0; i < 6; ++i) sounds.push_back(audio.preload_sound(Folder::temporary, "tone.ogg"));
  // Unloads the first and the last request, which are likely to be at different stages of
  // decoding.
  audio.unload(sounds.front());
  audio.unload(sounds.back());
  EXPECT_EQ(audio.play(sounds.front()), Audio::no_channel);
  SDL_Delay(50);
  // Frames after an unload must not bring the sound back when its decode completes; the next check
  // on the last handle would show it.
  for (int i = 0; i < 5; ++i) app.step();
  EXPECT_EQ(audio.play(sounds.back()), Audio::no_channel);
  EXPECT_NE(audio.play(sounds[1]), Audio::no_channel);
  // The app closes with the others decoded, decoding or waiting.
  for (int i = 0; i < 20; ++i) audio.preload_sound(Folder::temporary, "tone.ogg");
}

TEST_F(AudioTest, UnloadStopsItsChannelsAndLeavesAStaleHandle) {
  const SoundHandle tone = audio.load_sound(Folder::temporary, "long.wav");
  // The same file loaded twice gives two separate sounds, so unloading one must leave the other
  // playing.
  const SoundHandle other = audio.load_sound(Folder::temporary, "long.wav");
  int finished = 0;
  const int channel = audio.play(tone, {.looping = true, .on_finished = [&](int) { ++finished; }});
  const int kept = audio.play(other, looping());
  audio.unload(tone);
  audio.deliver_finished();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(audio.is_playing(channel));
  EXPECT_TRUE(audio.is_playing(kept));
  // The handle is still held by the test but no longer names a sound, so it behaves like a null
  // one.
  EXPECT_EQ(audio.play(tone), Audio::no_channel);
  audio.unload(tone);  // twice is harmless
}

TEST_F(AudioTest, EveryChannelBusyPlaysNothing) {
  const SoundHandle tone = audio.load_sound(Folder::temporary, "long.wav");
  // Every sound loops, so no channel can come free by itself before the next check.
  for (int i = 0; i < Audio::channel_count; ++i)
    ASSERT_NE(audio.play(tone, looping()), Audio::no_channel) << i;
  EXPECT_EQ(audio.play(tone), Audio::no_channel);
  audio.stop_all();
  EXPECT_NE(audio.play(tone), Audio::no_channel);
}

TEST(AudioWithoutDevice, EveryCallIsHarmlessAndNothingPlays) {
  testing::ScratchFolder scratch;
  write_tone(scratch / "tone.wav", 0.1);
  // Must be set before the App is made, since the driver is chosen when audio opens. The guard
  // lasts for the whole test.
  const testing::ScopedEnvironment driver("SDL_AUDIODRIVER", "nonexistent");
  AppOptions options;
  options.headless = true;
  options.folders.temporary = scratch.path();
  App app(options);
  Audio& audio = app.service<Audio>();
  EXPECT_FALSE(audio.available());

  const SoundHandle sound = audio.load_sound(Folder::temporary, "tone.wav");
  EXPECT_FALSE(sound);
  EXPECT_FALSE(audio.load_stream(Folder::temporary, "tone.wav"));
  EXPECT_FALSE(audio.preload_sound(Folder::temporary, "tone.wav"));
  bool finished = false;
  EXPECT_EQ(audio.play(sound, {.on_finished = [&](int) { finished = true; }}), Audio::no_channel);
  // An ordinary channel, the stream channel, the no-channel value and a number out of range must
  // all be accepted and report silence, with a volume of 0.
  for (int channel : {0, Audio::stream_channel, Audio::no_channel, 99}) {
    audio.set_volume(channel, 0.5);
    audio.pause(channel);
    audio.resume(channel);
    audio.fade_out(channel, 100);
    audio.stop(channel);
    EXPECT_FALSE(audio.is_playing(channel)) << channel;
    EXPECT_FALSE(audio.is_paused(channel)) << channel;
    EXPECT_EQ(audio.volume(channel), 0) << channel;
  }
  audio.unload(sound);
  audio.stop_all();
  app.step();
  // A play that was refused never calls back, not even after a frame.
  EXPECT_FALSE(finished);
}

}  // namespace
}  // namespace platform
