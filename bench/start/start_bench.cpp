// The game's cold start, from launch to its first home frame, against the floor program given
// the very pictures and documents that start opened; alternating, so both see the same load.
// Both clocks stop when the frame's drawing has been handed to the renderer.
// Run: SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy build/bench/start/start_bench
// (and under `taskset -c 0,1` for two cores).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// The device the game is started as, and its size for the floor.
constexpr const char* device = "phone";
constexpr const char* device_width = "1080";
constexpr const char* device_height = "1920";

// What the game's script and the floor print once their first frame is drawn: the figures stop
// there, before either tears down.
constexpr std::string_view first_frame_mark = "first frame drawn";

const fs::path& scratch() {
  static const fs::path folder = [] {
    const fs::path made =
        fs::temp_directory_path() / ("salon-start-bench-" + std::to_string(getpid()));
    fs::create_directories(made / "support");
    fs::create_directories(made / "temporary");
    // The first frame on the home scene, a mark once it is done, then out.
    std::ofstream(made / "first_frame.script")
        << "expect-scene scenes.home\nprint " << first_frame_mark << "\nquit\n";
    return made;
  }();
  return folder;
}

std::vector<std::string> game_command() {
  return {SALON_EXECUTABLE,
          "--device",
          device,
          "--script",
          (scratch() / "first_frame.script").string(),
          "--support",
          (scratch() / "support").string(),
          "--temporary",
          (scratch() / "temporary").string()};
}

// Runs a program to its end with its output dropped, checking that it succeeds; the seconds
// from its launch until it printed a line starting with `mark` (or until its end, without one).
double run(const std::vector<std::string>& command, std::string_view mark = {}) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = clock_type::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::optional<double> marked;
  FILE* lines = fdopen(out[0], "r");
  char* line = nullptr;
  std::size_t room = 0;
  while (getline(&line, &room, lines) >= 0)
    if (!marked && !mark.empty() && std::string_view(line).starts_with(mark))
      marked = std::chrono::duration<double>(clock_type::now() - start).count();
  std::free(line);
  std::fclose(lines);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0 || (!mark.empty() && !marked))
    throw std::runtime_error("failed: " + command.front());
  return marked ? *marked : std::chrono::duration<double>(clock_type::now() - start).count();
}

bool is_picture_or_document(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".json";
}

// The pictures and documents the game's start opens, learnt by watching every folder of the
// resources while one start runs.
std::vector<std::string> files_opened_by_start() {
  const int watcher = inotify_init1(IN_NONBLOCK);
  if (watcher < 0) throw std::runtime_error("inotify");
  std::map<int, fs::path> folders;
  const auto watch = [&](const fs::path& folder) {
    const int id = inotify_add_watch(watcher, folder.c_str(), IN_OPEN);
    if (id >= 0) folders[id] = folder;
  };
  watch(SALON_RESOURCE_DIR);
  for (const auto& entry : fs::recursive_directory_iterator(SALON_RESOURCE_DIR))
    if (entry.is_directory()) watch(entry.path());
  run(game_command());

  std::set<std::string> opened;
  alignas(inotify_event) char buffer[64 * 1024];
  for (ssize_t got; (got = read(watcher, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0 || (event->mask & IN_ISDIR)) continue;
      const fs::path path = folders[event->wd] / event->name;
      if (is_picture_or_document(path)) opened.insert(path.string());
    }
  }
  close(watcher);
  return {opened.begin(), opened.end()};
}

void BM_ColdStartToFirstHomeFrame(benchmark::State& state) {
  const std::vector<std::string> files = files_opened_by_start();
  std::vector<std::string> floor{START_FLOOR, device_width, device_height};
  std::vector<std::string> decode{START_FLOOR, "--decode-only", device_width, device_height};
  floor.insert(floor.end(), files.begin(), files.end());
  decode.insert(decode.end(), files.begin(), files.end());

  double game = 0, bare = 0, decoding = 0;
  for (auto _ : state) {
    game += run(game_command(), first_frame_mark);
    bare += run(floor, first_frame_mark);
    decoding += run(decode);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["game_ms"] = 1000 * game / n;
  state.counters["floor_ms"] = 1000 * bare / n;
  state.counters["decode_ms"] = 1000 * decoding / n;
  state.counters["ratio"] = game / bare;
  state.counters["over_decode"] = game / decoding;
}
BENCHMARK(BM_ColdStartToFirstHomeFrame)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace

BENCHMARK_MAIN();
