/*
 * Checks the facts gathered about the running device: an identifier kept in a file, and values
 * taken from a device profile with command line options laid over them. Each test gets its own
 * scratch folder, so an identifier starts out absent and can then be damaged or read again at
 * will. Loading the full set of facts goes through the same stored identifier as asking for it
 * directly.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/data.h"
#include "scratch_folder.h"

namespace platform {
namespace {

// Exactly 32 lower-case hex digits. Upper case does not count, which the damaged cases below rely
// on.
bool is_device_id(std::string_view id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

class SystemInfoTest : public ::testing::Test {
 protected:
  std::optional<SystemInfo> load(std::vector<std::string> args,
                                 const DeviceProfile& device = *find_device_profile("phone")) {
    return load_system_info(device, args, scratch.path());
  }

  testing::ScratchFolder scratch;
};

// The file must hold the bare identifier with no line end, and later calls, alone or through load,
// must return the same one. A second folder gets a different value, so the identifier belongs to
// the folder and is not derived from the machine.
TEST_F(SystemInfoTest, DeviceIdIsMadeOnceAndKept) {
  const auto first = device_identifier(scratch.path());
  ASSERT_TRUE(first);
  EXPECT_TRUE(is_device_id(*first)) << *first;
  EXPECT_EQ(read_file(scratch / "device_id"), *first);
  EXPECT_EQ(device_identifier(scratch.path()), first);
  EXPECT_EQ(load({})->device_id, *first);

  testing::ScratchFolder other;
  const auto second = device_identifier(other.path());
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
}

// The samples are an empty file, plain junk, the right length in upper case, and a valid
// identifier with a line end, which makes 33 characters. Each must be replaced on disk as well as
// in the result.
TEST_F(SystemInfoTest, DamagedDeviceIdIsReplaced) {
  for (const char* damaged : {"", "not-an-id", "0123456789ABCDEF0123456789ABCDEF",
                              "0123456789abcdef0123456789abcdef\n"}) {
    // Opening truncates the file, so the good identifier written in the previous round is gone,
    // and the temporary stream closes before the file is read.
    std::ofstream(scratch / "device_id", std::ios::binary) << damaged;
    const auto id = device_identifier(scratch.path());
    ASSERT_TRUE(id) << damaged;
    EXPECT_TRUE(is_device_id(*id)) << damaged;
    EXPECT_EQ(read_file(scratch / "device_id"), *id) << damaged;
  }
  // A folder in its place is damaged too; the id still serves this run, and the folder, which
  // may hold what the player put there, stays.
  std::filesystem::remove(scratch / "device_id");
  // The loop left a regular file under this name, and a folder cannot be created until it has been
  // removed.
  std::filesystem::create_directory(scratch / "device_id");
  ::testing::internal::CaptureStdout();
  const auto id = device_identifier(scratch.path());
  const std::string said = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(id);
  EXPECT_TRUE(is_device_id(*id));
  EXPECT_NE(said.find("device_id is a folder where a file should be"), std::string::npos) << said;
  EXPECT_NE(said.find("cannot keep the device id"), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::is_directory(scratch / "device_id"));
}

// First the defaults with no arguments, where model and architecture come from the profile, then
// the overrides. Both "--store=amazon" and the two-argument form are used, and "PAID 2.1" is a
// single argument with a space in it.
TEST_F(SystemInfoTest, FactsComeFromTheDeviceWithTheCommandLineOverThem) {
  const auto tablet = *find_device_profile("tablet");
  auto info = load({}, tablet);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->platform, "ios");
  EXPECT_FALSE(info->simulator);
  EXPECT_EQ(info->target_store, "none");
  EXPECT_EQ(info->version, "");
  EXPECT_EQ(info->model, tablet.model);
  EXPECT_EQ(info->architecture, tablet.architecture);

  info = load({"--platform", "android", "--simulator", "--store=amazon", "--app-version",
               "PAID 2.1", "--package-name", "amazon.paid.salon.example"},
              tablet);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->platform, "android");
  EXPECT_TRUE(info->simulator);
  EXPECT_EQ(info->target_store, "amazon");
  EXPECT_EQ(info->version, "PAID 2.1");
  EXPECT_EQ(info->android_package_name, "amazon.paid.salon.example");

  for (const char* store : {"google", "amazon", "apple", "none"})
    EXPECT_EQ(load({"--store", store})->target_store, store);
  // Store names are matched with their case, so "Google" is refused where "google" passes. The
  // first element spells out its type because the list's type is deduced from it; bare braces
  // alone could not be deduced.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--store", "nook"},
                                              {"--store", "Google"},
                                              {"--platform", "windows"}})
    EXPECT_FALSE(load(bad)) << bad[0] << " " << bad[1];
}

}  // namespace
}  // namespace platform
