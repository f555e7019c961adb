/*
 * Tests how the app's folders are set up and how files in them are read, listed, copied and
 * deleted, all on a real disk. The FolderSetup tests point the environment variables into a
 * scratch folder, call setup_folders and compare the roots it returns, and what is then on disk,
 * with what was arranged. The FileHelpers tests skip that step: they hand an App its support and
 * temporary folders and then call helpers that take just a Folder and a name, which look it up
 * under the roots of that App.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "platform/app.h"
#include "platform/data.h"
#include "scratch_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::ScratchFolder;

// The mask keeps the permission bits and drops the file type, so a folder whose st_mode is 040700
// gives 0700. If stat fails the test is marked as failed and goes on with the zeroed info, which
// gives mode 0.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// Replaces a file that is already there, and writes the bytes as given. It makes no parent folder,
// so tests create that first.
void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class FolderSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch / "resources");
    fs::create_directories(scratch / "config");
  }

  // Declared before the variables below because their values are built from it, and members are
  // initialised in declaration order. Destruction runs the other way, so this object also outlives
  // them.
  ScratchFolder scratch;
  ScopedEnvironment home{"HOME", (scratch / "home").string()};
  ScopedEnvironment temp{"TMPDIR", scratch.path().string()};
  ScopedEnvironment config{"XDG_CONFIG_HOME", (scratch / "config").string()};
  // No value for these two, so that the expected paths do not depend on the machine running the
  // tests. A test that needs XDG_DATA_HOME adds a ScopedEnvironment of its own.
  ScopedEnvironment data{"XDG_DATA_HOME", std::nullopt};
  ScopedEnvironment pictures{"XDG_PICTURES_DIR", std::nullopt};
};

TEST_F(FolderSetup, DefaultsFollowTheUsersFoldersAndArePrivate) {
  const ScopedEnvironment data_home("XDG_DATA_HOME", (scratch / "data").string());
  // The pictures place comes from this file in the config folder, with a comment line, quotes and
  // $HOME to cope with. HOME is scratch/home, so the value becomes scratch/home/Bilder, and the
  // photo library is Salon below it.
  write(scratch / "config/user-dirs.dirs",
        "# made by the desktop\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  FolderOptions options;
  options.app_id = "test.game";
  options.resource = scratch / "resources";
  const std::optional<FolderRoots> roots = setup_folders(options);
  ASSERT_TRUE(roots);

  const fs::path support = scratch / "data/salon/test.game";
  // The user's id is part of the name, so users who share one temporary folder get different ones:
  // id 1000 gives salon-1000-test.game.
  const fs::path temporary = scratch / ("salon-" + std::to_string(getuid()) + "-test.game");
  EXPECT_EQ(roots->resource, scratch / "resources");
  EXPECT_EQ(roots->support, support);
  EXPECT_EQ(roots->temporary, temporary);
  EXPECT_EQ(roots->pictures, support / "pictures");
  EXPECT_EQ(roots->photo_library, scratch / "home/Bilder/Salon");
  // The list includes scratch/data/salon, a parent made on the way, because the folders in between
  // have to be private too and not just the last one.
  for (const fs::path& folder : {support, scratch / "data/salon", temporary, support / "pictures"})
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  // The player's pictures folder gains one of ours only with the first photo saved.
  EXPECT_FALSE(fs::exists(roots->photo_library));
}

TEST_F(FolderSetup, RelativeDataHomeIsIgnoredAndPicturesFallBackToHome) {
  const ScopedEnvironment data_home("XDG_DATA_HOME", "relative/data");
  FolderOptions options;
  options.resource = scratch / "resources";
  const std::optional<FolderRoots> roots = setup_folders(options);
  ASSERT_TRUE(roots);
  // The first "salon" is the fixed parent seen in the test above, the second is the app id used
  // when the options name none.
  EXPECT_EQ(roots->support, scratch / "home/.local/share/salon/salon");
  EXPECT_EQ(roots->photo_library, scratch / "home/Pictures/Salon");
}

TEST_F(FolderSetup, CommandLinePlacesWinAndAnExistingSupportFolderIsMadePrivate) {
  fs::create_directories(scratch / "mine");
  // Set outright, since the mode create_directories leaves depends on the umask. Starting from
  // 0755, the 0700 found below must come from setup_folders.
  chmod((scratch / "mine").c_str(), 0755);
  // Both spellings are covered: the value as the next argument, and, for --support, joined on with
  // an equals sign.
  const std::vector<std::string> args{"--resources",
                                      (scratch / "resources").string(),
                                      "--support=" + (scratch / "mine").string(),
                                      "--temporary",
                                      (scratch / "t").string(),
                                      "--pictures",
                                      (scratch / "p").string(),
                                      "--photo-library",
                                      (scratch / "photos").string(),
                                      "--app-id",
                                      "host"};
  const FolderOptions options = folder_options(args);
  EXPECT_EQ(options.app_id, "host");
  const std::optional<FolderRoots> roots = setup_folders(options);
  ASSERT_TRUE(roots);
  EXPECT_EQ(roots->support, scratch / "mine");
  EXPECT_EQ(mode_of(scratch / "mine"), 0700u);
  EXPECT_EQ(roots->temporary, scratch / "t");
  EXPECT_EQ(roots->pictures, scratch / "p");
  EXPECT_EQ(roots->photo_library, scratch / "photos");
}

// The leftovers come from real writers that die, not from names typed in here, so the test follows
// whatever ending AtomicFile gives its files. Names that differ from such a leftover in one
// respect are then put beside it, and setup_folders has to tell them apart.
TEST_F(FolderSetup, TempFilesOfAKilledWriterAreDeletedAndNothingThatLooksLikeThem) {
  for (const char* folder : {"support/sub", "t"}) fs::create_directories(scratch / folder);
  // Writers killed before their commit, at the top of both folders and one level down.
  for (const char* target : {"support/download", "t/part.bin", "support/sub/deep.bin"}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running destructors, so AtomicFile neither commits nor removes
    // its temp file, as after a kill. The exit status tells the parent whether the write itself
    // worked.
    if (child == 0) {
      AtomicFile file(scratch / target);
      _exit(file.write(std::string(100000, 'x')) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0) << target;
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(scratch / "support"))
    if (entry.is_regular_file()) left.push_back(entry.path().filename().string());
  // One file, the leftover of "download": that of deep.bin lies inside sub, which the loop skips
  // as a folder. This has to stop the test on failure because left[0] is read next.
  ASSERT_EQ(left.size(), 1u);
  const std::string abandoned = left[0];  // ".download" and AtomicFile's ending
  const std::vector<std::string> look_alikes{
      ".bashrc.backup",
      abandoned.substr(1),                              // not hidden
      abandoned.substr(0, abandoned.size() - 1),        // one random letter short
      abandoned + "x",                                  // one too many
      abandoned.substr(0, abandoned.size() - 1) + "-",  // not a letter or digit
      abandoned.substr(abandoned.find('.', 1)),         // no target name
  };
  for (const std::string& name : look_alikes) write(scratch / "support" / name, "mine");
  // The search starts at 1 to pass over the leading dot, and "download" has no dot of its own, so
  // this cuts at the second dot. If the leftover were .download.Ab12, the ending would be .Ab12.
  const std::string ending = abandoned.substr(abandoned.find('.', 1));
  // This folder and the symlink below have names that match in full. Both must survive, so a
  // matching name is not enough: the entry has to be a regular file as well.
  fs::create_directories(scratch / "support" / (".album" + ending));
  write(scratch / "kept.txt", "mine");
  fs::create_symlink(scratch / "kept.txt", scratch / "support" / (".link" + ending));

  FolderOptions options;
  options.resource = scratch / "resources";
  options.support = scratch / "support";
  options.temporary = scratch / "t";
  ASSERT_TRUE(setup_folders(options));

  std::set<std::string> support;
  for (const auto& entry : fs::directory_iterator(scratch / "support"))
    support.insert(entry.path().filename().string());
  std::set<std::string> expected(look_alikes.begin(), look_alikes.end());
  // "pictures" was not made by the test: setup_folders adds it under support when the options give
  // no pictures folder. The abandoned name is missing from the set because that file must be gone.
  expected.insert({".album" + ending, ".link" + ending, "sub", "pictures"});
  EXPECT_EQ(support, expected);
  EXPECT_TRUE(fs::is_empty(scratch / "t"));
  // The leftover of deep.bin is still there: the clean-up looks at the top of each folder and does
  // not descend.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "support/sub"), {}), 1);
}

TEST_F(FolderSetup, RefusesWhatCannotBeTrusted) {
  FolderOptions no_resources;
  no_resources.resource = scratch / "missing";
  EXPECT_FALSE(setup_folders(no_resources));

  // The id becomes one step of a path such as .local/share/salon/<id>. An empty one would name the
  // shared parent, ".." would climb out of it and "a/b" would add a level.
  for (const char* id : {"", "..", "a/b"}) {
    FolderOptions options;
    options.resource = scratch / "resources";
    options.app_id = id;
    EXPECT_FALSE(setup_folders(options)) << id;
  }

  // Giving a folder to another user takes root. The skip stands after the checks above so that
  // those run for every user.
  if (getuid() != 0) GTEST_SKIP() << "needs root to plant a folder of another user";
  // Someone else's folder where our temporary folder should be, as in a shared /tmp.
  const fs::path planted = scratch / ("salon-" + std::to_string(getuid()) + "-salon");
  fs::create_directories(planted);
  // Any owner but the current user, here root with id 0, would do. options.temporary stays unset
  // below so that the planted default path is used, while the other folders are usable, which
  // leaves the owner as the reason for the refusal.
  ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  FolderOptions options;
  options.resource = scratch / "resources";
  options.support = scratch / "support";
  EXPECT_FALSE(setup_folders(options));
}

class FileHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch / "support/sub");
    fs::create_directories(scratch / "temp");
    write(scratch / "support/b.json", "{\"b\": 1}");
    // The length is passed because the text holds a zero byte, at which a plain C string would
    // end. The six bytes are 0x89, P, N, G, 0 and 1, so a helper that stops at a zero is caught.
    write(scratch / "support/a.png", std::string("\x89PNG\0\1", 6));
    // Lies beside support, not in it, as the target for the names that try to climb out.
    write(scratch / "outside.txt", "keep me");
  }
  ScratchFolder scratch;
  // Built from scratch, so it must come after it. The App is constructed before SetUp runs, so it
  // is given paths that do not exist yet at that moment.
  App app{{.headless = true,
           .folders = {.support = scratch / "support", .temporary = scratch / "temp"}}};
};

TEST_F(FileHelpers, ReadExistListCopyDelete) {
  EXPECT_EQ(read_file(Folder::support, "a.png"), std::string("\x89PNG\0\1", 6));
  EXPECT_TRUE(file_exists(Folder::support, "b.json"));
  EXPECT_FALSE(file_exists(Folder::support, "sub"));  // a folder is not a file
  EXPECT_FALSE(file_exists(Folder::support, "c.json"));
  EXPECT_FALSE(read_file(Folder::support, "c.json"));

  // "." names the folder itself. The result is in order of name whatever order the disk gives, and
  // holds folders as well as files. An empty folder gives an empty list, whereas a file gives no
  // list at all.
  EXPECT_EQ(list_folder(Folder::support, "."),
            (std::vector<std::string>{"a.png", "b.json", "sub"}));
  EXPECT_EQ(list_folder(Folder::support, "sub"), std::vector<std::string>{});
  EXPECT_FALSE(list_folder(Folder::support, "b.json"));

  ASSERT_TRUE(copy_file(Folder::support, "a.png", Folder::temporary, "copy.png"));
  EXPECT_EQ(read_file(Folder::temporary, "copy.png"), std::string("\x89PNG\0\1", 6));
  EXPECT_EQ(list_folder(Folder::temporary, "."), std::vector<std::string>{"copy.png"});
  EXPECT_FALSE(copy_file(Folder::support, "c.json", Folder::temporary, "never.json"));
  // The same listing as before the failed copy: a missing source must not leave an empty or
  // partial target behind.
  EXPECT_EQ(list_folder(Folder::temporary, "."), std::vector<std::string>{"copy.png"});

  EXPECT_TRUE(delete_file(Folder::temporary, "copy.png"));
  EXPECT_FALSE(file_exists(Folder::temporary, "copy.png"));
  EXPECT_FALSE(delete_file(Folder::temporary, "copy.png"));
  // Refused even though sub is empty, a case in which std::filesystem::remove would delete the
  // folder.
  EXPECT_FALSE(delete_file(Folder::support, "sub"));
  EXPECT_TRUE(fs::is_directory(scratch / "support/sub"));
}

TEST_F(FileHelpers, NamesThatDoNotResolveCountAsMissing) {
  // Four ways out: straight up, down one and up two, an absolute path, and the empty name. Each is
  // tried as a source and also as the target of a copy, where it could overwrite outside.txt.
  for (const std::string& name : std::vector<std::string>{"../outside.txt", "sub/../../outside.txt",
                                                          (scratch / "outside.txt").string(), ""}) {
    EXPECT_FALSE(file_exists(Folder::support, name)) << name;
    EXPECT_FALSE(read_file(Folder::support, name)) << name;
    EXPECT_FALSE(list_folder(Folder::support, name)) << name;
    EXPECT_FALSE(delete_file(Folder::support, name)) << name;
    EXPECT_FALSE(copy_file(Folder::support, name, Folder::temporary, "x")) << name;
    EXPECT_FALSE(copy_file(Folder::support, "b.json", Folder::temporary, name)) << name;
  }
  std::ifstream in(scratch / "outside.txt");
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "keep me");
  EXPECT_FALSE(fs::exists(scratch / "temp/x"));
}

}  // namespace
}  // namespace platform
