#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <map>
#include <optional>
#include <string>

#include "platform/case_paths.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "temp_dir.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// A chassis folder as a copy from Windows leaves it: the folders and files in other
// cases than the catalog's, two names that differ only in case, a folder with a file's
// name and a hidden file.
struct CaseFolder {
  test::TempDir dir;
  std::string real;  // the chassis folder's real spelling, with a separator

  CaseFolder() {
    dir.Write("Sound/QELTA/Ostara67/exact.wav", "exact");
    dir.Write("Sound/QELTA/Ostara67/SND0.WAV", "upper");
    dir.Write("Sound/QELTA/Ostara67/Twin.wav", "twin a");
    dir.Write("Sound/QELTA/Ostara67/TWIN.wav", "twin b");
    dir.Write("Sound/QELTA/Ostara67/.Hidden.wav", "hidden");
    fs::create_directories(dir.Path() + "/Sound/QELTA/Ostara67/Folder.wav");
    real = dir.Path() + "/Sound/QELTA/Ostara67/";
  }
  // The chassis folder as the catalog spells it.
  std::string Asked(const std::string& name) const { return dir.Path() + "/sound/Qelta/OSTARA67/" + name; }

  // Every entry of the chassis folder with its bytes ("<folder>" for a folder).
  std::map<std::string, std::string> Entries() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(real))
      out[e.path().filename().string()] = e.is_directory() ? "<folder>" : test::ReadAll(e.path().string());
    return out;
  }
  // Only the real spellings of the folders are there: nothing was created beside them.
  void ExpectNoFolderBesideTheReal() const {
    EXPECT_FALSE(fs::exists(dir.Path() + "/sound"));
    EXPECT_FALSE(fs::exists(dir.Path() + "/Sound/Qelta"));
    EXPECT_FALSE(fs::exists(dir.Path() + "/Sound/QELTA/OSTARA67"));
  }
};

const std::map<std::string, std::string> kBefore = {{"exact.wav", "exact"},    {"SND0.WAV", "upper"},
                                                    {"Twin.wav", "twin a"},    {"TWIN.wav", "twin b"},
                                                    {".Hidden.wav", "hidden"}, {"Folder.wav", "<folder>"}};

std::map<std::string, std::string> With(std::map<std::string, std::string> entries, const std::string& name,
                                        const std::string& bytes) {
  entries[name] = bytes;
  return entries;
}

TEST(FileSystemCase, ReadingResolvesEachComponentAndRefusesToGuess) {
  CaseFolder f;
  const struct {
    const char* what;
    std::string name;
    bool exists;
    std::optional<std::string> bytes;  // nullopt: the read throws
    std::string spelled;               // the file name as it is on disk
  } cases[] = {
      {"exact", "exact.wav", true, "exact", "exact.wav"},
      {"other case", "snd0.wav", true, "upper", "SND0.WAV"},
      {"two candidates, none exact", "twin.wav", false, std::nullopt, "twin.wav"},
      {"one of two candidates spelled exactly", "TWIN.wav", false, std::nullopt, "TWIN.wav"},
      {"missing", "snd4.wav", false, std::nullopt, "snd4.wav"},
      {"a folder where a file is expected", "folder.WAV", false, std::nullopt, "Folder.wav"},
      {"hidden under its real name", ".hidden.wav", false, "hidden", ".Hidden.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string asked = f.Asked(c.name);
    EXPECT_EQ(FileExists(asked), c.exists);
    EXPECT_EQ(SpelledOnDisk(asked), f.real + c.spelled);
    EXPECT_EQ(IsFolderEntry(asked), c.spelled == "Folder.wav");
    if (c.bytes) {
      EXPECT_EQ(ReadFileBytes(asked), *c.bytes);
      EXPECT_EQ(OpenableFileSize(asked), c.bytes->size());
      EXPECT_NO_THROW(ReadThrough(asked));
    } else {
      EXPECT_THROW(ReadFileBytes(asked), Failure);
    }
  }
  EXPECT_TRUE(DirectoryExists(f.dir.Path() + "/sound/qelta/ostara67/"));
  EXPECT_TRUE(CaseAmbiguity(f.Asked("snd0.wav")).empty());
  EXPECT_EQ(f.Entries(), kBefore);
}

TEST(FileSystemCase, AmbiguityNamesTheCandidatesInEveryMessage) {
  CaseFolder f;
  const std::string asked = f.Asked("twin.wav");
  const std::string ambiguity = CaseAmbiguity(asked);
  EXPECT_NE(ambiguity.find("\"Twin.wav\""), std::string::npos) << ambiguity;
  EXPECT_NE(ambiguity.find("\"TWIN.wav\""), std::string::npos) << ambiguity;
  const auto message_of = [](auto call) {
    try {
      call();
    } catch (const Failure& failure) {
      return std::string(failure.what());
    }
    return std::string("(no failure)");
  };
  for (const std::string& message :
       {message_of([&] { ReadFileBytes(asked); }), message_of([&] { WriteFileAtomically(asked, "new"); }),
        message_of([&] { CopyFileAtomically(f.real + "exact.wav", asked); }),
        message_of([&] { CopyFileAtomically(asked, f.real + "exact.wav"); }), message_of([&] { DeleteFile(asked); }),
        message_of([&] { OpenableFileSize(asked); })})
    EXPECT_NE(message.find(ambiguity), std::string::npos) << message;
  EXPECT_EQ(f.Entries(), kBefore);
}

TEST(FileSystemCase, WritingReplacesAFileUnderItsOwnNameAndCreatesWithTheGivenOne) {
  const struct {
    const char* what;
    std::string name;
    std::optional<std::string> written_as;  // nullopt: the write throws and changes nothing
  } cases[] = {
      {"exact", "exact.wav", "exact.wav"},
      {"other case", "snd0.wav", "SND0.WAV"},
      {"two candidates, none exact", "twin.wav", std::nullopt},
      {"missing: the given name in the real folders", "snd4.wav", "snd4.wav"},
      {"a folder where a file is expected", "folder.WAV", std::nullopt},
      {"hidden: replaced under its own name", ".hidden.wav", ".Hidden.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each writer on a fresh folder: a write, a copy from a source in other case, and
    // for the names that exist a delete.
    {
      CaseFolder f;
      if (c.written_as) {
        WriteFileAtomically(f.Asked(c.name), "new");
        EXPECT_EQ(f.Entries(), With(kBefore, *c.written_as, "new"));
      } else {
        EXPECT_THROW(WriteFileAtomically(f.Asked(c.name), "new"), Failure);
        EXPECT_EQ(f.Entries(), kBefore);
      }
      f.ExpectNoFolderBesideTheReal();
    }
    {
      CaseFolder f;
      const std::string source = f.dir.Path() + "/SOUND/qelta/ostara67/EXACT.WAV";
      if (c.written_as) {
        CopyFileAtomically(source, f.Asked(c.name));
        EXPECT_EQ(f.Entries(), With(kBefore, *c.written_as, "exact"));
      } else {
        EXPECT_THROW(CopyFileAtomically(source, f.Asked(c.name)), Failure);
        EXPECT_EQ(f.Entries(), kBefore);
      }
      f.ExpectNoFolderBesideTheReal();
    }
    if (c.written_as && kBefore.count(*c.written_as)) {
      CaseFolder f;
      DeleteFile(f.Asked(c.name));
      auto after = kBefore;
      after.erase(*c.written_as);
      EXPECT_EQ(f.Entries(), after);
    }
  }
}

TEST(FileSystemCase, FolderHelpersWorkInTheRealFolder) {
  CaseFolder f;
  const std::string asked = f.dir.Path() + "/sound/Qelta/OSTARA67/";
  EXPECT_NO_THROW(ProbeFolderWritable(asked));
  EXPECT_GT(SpaceOf(asked).free_bytes, 0u);
  f.dir.Write("Sound/QELTA/Ostara67/" + std::string(kTempPrefix) + "left-SND0.WAV", "partial");
  EXPECT_EQ(RemoveLeftoverTemporaries(asked), 1);
  {
    FolderLock lock(asked, 0);
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(fs::exists(f.real + kLockName));
  }
  EXPECT_EQ(f.Entries(), kBefore);
  f.ExpectNoFolderBesideTheReal();
}

}  // namespace
}  // namespace vornak

namespace vornak {
namespace {

// A folder's names are kept between resolutions while it does not change, and any change
// made after they were read (by this process or another, however soon) is seen at once:
// a new twin, a name whose case changed, a name removed.
TEST(FileSystemCase, AFolderChangedAfterItWasReadIsReadAgain) {
  const struct {
    const char* what;
    void (*change)(const std::string& folder);
    std::string asked;
    bool exists;
    std::string spelled;  // the resolved name in the folder; "" when ambiguous
  } cases[] = {
      {"a twin appears", [](const std::string& f) { std::ofstream(f + "/SND0.WAV") << "twin"; }, "snd0.wav", false, ""},
      {"the case changes", [](const std::string& f) { fs::rename(f + "/Snd0.wav", f + "/SND0.wav"); }, "snd0.wav",
       true, "SND0.wav"},
      {"the name goes", [](const std::string& f) { fs::remove(f + "/Snd0.wav"); }, "snd0.wav", false, "snd0.wav"},
      {"a name comes", [](const std::string& f) { std::ofstream(f + "/Other.wav") << "new"; }, "other.wav", true,
       "Other.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string folder = dir.Write("Sound/Snd0.wav", "old").substr(0, dir.Path().size() + 6);
    // Old enough to be kept: the folder last changed well before it is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(ResolveCase(folder + "/snd0.wav").exists);
    ASSERT_TRUE(ResolveCase(folder + "/snd0.wav").exists);  // the kept names
    c.change(folder);
    const CasePath now = ResolveCase(folder + "/" + c.asked);
    EXPECT_EQ(now.exists, c.exists) << now.path;
    if (c.spelled.empty()) {
      EXPECT_FALSE(now.ambiguity.empty()) << now.path;
    } else {
      EXPECT_EQ(now.path, folder + "/" + c.spelled);
    }
  }
}

}  // namespace
}  // namespace vornak
