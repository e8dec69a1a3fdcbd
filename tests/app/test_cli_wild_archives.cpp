// Sound sets as they arrive from other systems and tools: names that are not ASCII,
// written by Python, Info-ZIP, 7-Zip and bsdtar, names in the zip format's old code page,
// what macOS and Windows leave in an archive, archives damaged in the ways readers warn
// about, and packing methods the reader lacks; and the export as other readers see it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "backends/sound_archive.h"
#include "demo_folders.h"
#include "loader/catalog.h"
#include "loader/profile.h"
#include "platform/file_system.h"
#include "run_program.h"
#include "tree.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

std::string In(const std::string& sim) { return " --sim-folder '" + sim + "'"; }
std::string Car(int mod, int car) { return " --mod " + std::to_string(mod) + " --car " + std::to_string(car); }

int Shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool Has(const std::string& tool) { return Shell("command -v " + tool + " >/dev/null 2>&1") == 0; }

// The first byte of `from` found after `at`, replaced in place by `to` of the same size,
// every time it occurs: a name in both the local header and the table of contents.
std::string ReplacedEverywhere(std::string bytes, const std::string& from, const std::string& to) {
  EXPECT_EQ(from.size(), to.size());
  size_t at = 0, count = 0;
  while ((at = bytes.find(from, at)) != std::string::npos) {
    bytes.replace(at, from.size(), to);
    at += to.size();
    ++count;
  }
  EXPECT_GE(count, 2u) << from;
  return bytes;
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Where the zip's header of `name` starts: its local header ("PK\3\4") or its entry in the
// table of contents ("PK\1\2").
size_t HeaderOf(const std::string& zip, const std::string& name, bool central) {
  const std::string sig = central ? std::string("PK\1\2", 4) : std::string("PK\3\4", 4);
  const size_t name_at = central ? 46 : 30;
  for (size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 1))
    if (zip.compare(at + name_at, name.size(), name) == 0) return at;
  ADD_FAILURE() << "no header for " << name;
  return 0;
}

// The first recording of car 0 of mod 0 under a name that is not ASCII, the profile
// naming it so, with a folder and a text file named in French beside.
struct NonAsciiSet {
  std::string profile;
  std::map<std::string, std::string> files;  // name in the archive -> bytes
  std::string recording = "L\xC3\xA4rm_\xC3\xB1.wav";  // Lärm_ñ.wav
  std::string recording_bytes;
};

NonAsciiSet MakeNonAsciiSet(const std::string& sim, const std::string& folder) {
  NonAsciiSet set;
  set.profile = ReadFileBytes(ProfilePath(sim, 0, 0));
  const ChassisSetting setting = ParseProfile(set.profile);
  const std::string first = setting.SoundFileNames[0];
  for (size_t at; (at = set.profile.find("\"" + first + "\"")) != std::string::npos;)
    set.profile.replace(at, first.size() + 2, "\"" + set.recording + "\"");
  for (const auto& name : setting.SoundFileNames)
    set.files[folder + (name == first ? set.recording : name)] = ReadFileBytes(ChassisSoundDir(sim, 0, 0) + name);
  set.recording_bytes = set.files[folder + set.recording];
  set.files[folder + "qelta.ini"] = set.profile;
  set.files[folder + "L\xC3\xA9" "ame.txt"] = "Bonne route !";  // Léame.txt
  return set;
}

class WildArchives : public testing::Test {
 protected:
  void SetUp() override { sim = test::MakeDemo(dir.Path() + "/sim", false); }

  test::ProgramRun Import(const std::string& archive, const std::string& more = "", const std::string& env = "") {
    return test::RunProgram("import '" + archive + "'" + Car(0, 1) + more + In(sim), env);
  }
  std::string Write(const std::string& bytes, const std::string& name) {
    const std::string path = dir.Path() + "/" + name;
    WriteFileAtomically(path, bytes);
    return path;
  }
  // The set's files written into a fresh folder, for a tool to pack.
  std::string Unpacked(const NonAsciiSet& set, const std::string& name) {
    const std::string root = dir.Path() + "/" + name;
    for (const auto& [path, bytes] : set.files) {
      fs::create_directories(fs::path(root + "/" + path).parent_path());
      WriteFileAtomically(root + "/" + path, bytes);
    }
    return root;
  }

  test::TempDir dir;
  std::string sim;
};

// A sound set whose folder and recording are not named in ASCII, packed by each tool users
// have, imports the same under LANG=C and a UTF-8 locale: the recording lands under the
// profile's name with its bytes. Info-ZIP writes UTF-8 names without the UTF-8 mark, the
// others mark them; 7z stores UTF-16.
TEST_F(WildArchives, NonAsciiNamesFromEveryToolImportWhateverTheLocale) {
  const std::string folder = "Sons d'\xC3\xA9t\xC3\xA9/";  // Sons d'été/
  const NonAsciiSet set = MakeNonAsciiSet(sim, folder);
  const std::string src = Unpacked(set, "src");
  struct Tool {
    const char* what;
    const char* needs;
    std::string command;  // run in the unpacked folder; writes OUT
  };
  const std::string python =
      "python3 -c \"import os, zipfile\n"
      "with zipfile.ZipFile('OUT', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  for root, dirs, files in os.walk('.'):\n"
      "    for f in files: z.write(os.path.join(root, f))\n\"";
  const std::vector<Tool> tools = {
      {"Python's zipfile", "python3", python},
      {"Info-ZIP zip", "zip", "zip -qr OUT ."},
      {"7-Zip, zip", "7z", "7z a -tzip OUT . >/dev/null"},
      {"7-Zip, 7z", "7z", "7z a -t7z OUT . >/dev/null"},
      {"bsdtar, zip", "bsdtar", "bsdtar --format zip -cf OUT ."},
  };
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.what);
    ASSERT_TRUE(Has(tool.needs)) << tool.needs << " is missing: scripts/setup.sh installs it";
    const std::string out = dir.Path() + "/made-" + std::to_string(&tool - tools.data()) + ".bin";
    std::string command = tool.command;
    command.replace(command.find("OUT"), 3, out);
    ASSERT_EQ(Shell("cd '" + src + "' && LANG=C.UTF-8 LC_ALL=C.UTF-8 " + command), 0) << command;
    for (const char* locale : {"LANG=C LC_ALL=C ", "LANG=C.UTF-8 LC_ALL=C.UTF-8 "}) {
      SCOPED_TRACE(locale);
      const std::string chassis = ChassisSoundDir(sim, 0, 1);
      fs::remove(chassis + set.recording);
      const test::ProgramRun run = Import(out, "", locale);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(ReadFileBytes(chassis + set.recording), set.recording_bytes);
      EXPECT_EQ(ReadFileBytes(ProfilePath(sim, 0, 1)), set.profile);
      EXPECT_NE(run.out.find(folder + set.recording), std::string::npos) << run.out;
    }
  }
}

// Every archive of the table has its outcome: taken (and what it lists), or refused with
// the entry and the reason named and the whole simulator folder as it was.
TEST_F(WildArchives, EachArchiveFromTheWildHasItsOutcome) {
  const NonAsciiSet set = MakeNonAsciiSet(sim, "");
  std::vector<SoundSetFile> files;
  for (const auto& [name, bytes] : set.files) files.push_back({name, bytes});
  const auto zip_with = [&](std::vector<SoundSetFile> extra) {
    std::vector<SoundSetFile> all = files;
    all.insert(all.end(), extra.begin(), extra.end());
    return WriteSoundArchive(all);
  };
  const std::string plain = zip_with({});
  const std::string& first = set.recording;

  // The recording's name in code page 437, unmarked, as Windows tools write it: written
  // under an ASCII stand-in of the same length, then its bytes put in.
  const auto cp437 = [&](const std::string& recording_bytes) {
    std::vector<SoundSetFile> renamed;
    for (const auto& file : files)
      renamed.push_back(file.name == first ? SoundSetFile{"L#rm_#.wav", recording_bytes} : file);
    return ReplacedEverywhere(WriteSoundArchive(renamed), "L#rm_#.wav", "L\x84rm_\xA4.wav");
  };

  // A size in the local header that the table of contents does not share, and the other
  // way round.
  std::string local_lie = plain, central_lie = plain;
  Put32(local_lie, HeaderOf(local_lie, first, false) + 22, static_cast<uint32_t>(set.recording_bytes.size() - 1));
  Put32(central_lie, HeaderOf(central_lie, first, true) + 24, static_cast<uint32_t>(set.recording_bytes.size() + 9));
  // A named pipe: the table of contents gives the entry a FIFO's Unix mode.
  std::string fifo = zip_with({{"pipe.wav", ""}});
  Put32(fifo, HeaderOf(fifo, "pipe.wav", true) + 38, 0010644u << 16);
  std::string nul = zip_with({{"extra.wav#.txt", "x"}});
  nul = ReplacedEverywhere(nul, "extra.wav#.txt", std::string("extra.wav\0.txt", 14));
  std::string false_utf8 = zip_with({{"bad\x84name.wav", "x"}});  // marked UTF-8, is not

  // A packing method the reader lacks, by 7-Zip, from a folder holding the set.
  const std::string src = Unpacked(set, "methods");
  const auto seven = [&](const std::string& options, const std::string& name) {
    const std::string out = dir.Path() + "/" + name;
    EXPECT_EQ(Shell("cd '" + src + "' && 7z a " + options + " '" + out + "' . >/dev/null"), 0) << options;
    return ReadFileBytes(out);
  };
  ASSERT_TRUE(Has("7z")) << "7z is missing: scripts/setup.sh installs p7zip-full";

  const std::vector<std::string> noise = {".DS_Store", "__MACOSX/._qelta.ini", "__MACOSX/._" + first, "Thumbs.db",
                                          "desktop.ini", "Sub/DESKTOP.INI"};
  std::vector<SoundSetFile> noisy;
  for (const auto& name : noise) noisy.push_back({name, "left by the system"});

  struct Case {
    const char* what;
    std::string archive;
    bool taken;
    std::vector<std::string> says;  // on stdout when taken, on stderr when refused
  };
  const std::vector<Case> cases = {
      {"names marked UTF-8", plain, true, {first}},
      {"a name in code page 437, unmarked", cp437(set.recording_bytes), true, {first}},
      {"a name in code page 437 refused: both spellings named", cp437("not a recording"), false,
       {first, "(in the archive \"L\\x84rm_\\xa4.wav\")"}},
      {"what macOS and Windows leave beside the set", zip_with(noisy), true,
       {"ignored    .DS_Store", "ignored    __MACOSX/._qelta.ini", "ignored    Thumbs.db", "ignored    desktop.ini",
        "ignored    Sub/DESKTOP.INI"}},
      {"7z as 7-Zip packs WAV files (a Delta filter, LZMA2)", seven("-t7z", "delta.7z"), true, {first}},
      {"a size the local header and the table of contents disagree on", local_lie, false, {"damaged", first}},
      {"the table of contents lying about a size", central_lie, false, {"damaged", first}},
      {"the end record cut short", plain.substr(0, plain.size() - 5), false, {"damaged", "end record"}},
      {"a named pipe", fifo, false, {"pipe.wav", "named pipe"}},
      {"a NUL in a name", nul, false, {"extra.wav\\x00.txt", "NUL", "damaged"}},
      {"a name marked UTF-8 that is not", false_utf8, false, {"bad\\x84name.wav", "UTF-8"}},
      {"zip Deflate64", seven("-tzip -mm=Deflate64", "d64.zip"), false, {"Deflate64", "not damaged", "Re-pack"}},
      {"7z Deflate64", seven("-t7z -m0=Deflate64", "d64.7z"), false, {"Deflate64", "does not support"}},
      {"7z BZip2 (with 7-Zip's Delta filter on WAV)", seven("-t7z -m0=BZip2", "bz.7z"), false,
       {"BZip2 after a Delta filter", "not damaged"}},
      {"7z PPMd", seven("-t7z -m0=PPMd", "ppmd.7z"), false, {"PPMd", "not damaged"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = Write(c.archive, "case.bin");
    const auto before = test::WholeTree(sim);
    const test::ProgramRun dry = Import(archive, " --dry-run", "LANG=C LC_ALL=C ");
    EXPECT_EQ(dry.status, c.taken ? 0 : 1) << dry.out << dry.err;
    EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before), "");
    const test::ProgramRun run = Import(archive, "", "LANG=C LC_ALL=C ");
    EXPECT_EQ(run.status, c.taken ? 0 : 1) << run.out << run.err;
    for (const auto& said : c.says) {
      EXPECT_NE((c.taken ? run.out : run.err).find(said), std::string::npos) << said << "\n" << run.out << run.err;
      EXPECT_NE((c.taken ? dry.out : dry.err).find(said), std::string::npos) << said << "\n" << dry.out << dry.err;
    }
    if (c.taken) {
      EXPECT_EQ(ReadFileBytes(ChassisSoundDir(sim, 0, 1) + first), set.recording_bytes);
      EXPECT_EQ(test::RunProgram("restore" + Car(0, 1) + In(sim)).status, 0);
    } else {
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("Nothing was changed."), std::string::npos) << run.err;
      EXPECT_EQ(test::TreeDifferences(test::WholeTree(sim), before), "");
    }
  }
}

// The export of every car, on both demo folders, is read as it is by every other reader:
// unzip, 7-Zip, bsdtar, Python's zipfile, and readers that stream it from its first byte
// without its table of contents (a walk over the local headers in Python, Java's
// ZipInputStream), each finding every file with its bytes.
TEST(ExportReaders, EveryReaderTakesTheExportOfEveryCarOnTheDemoFolders) {
  test::TempDir dir;
  for (const bool mixed_case : {false, true}) {
    SCOPED_TRACE(mixed_case ? "mixed-case folder" : "exact folder");
    const std::string sim = test::MakeDemo(dir.Path() + (mixed_case ? "/mixed" : "/exact"), mixed_case);
    const std::string zips = dir.Path() + (mixed_case ? "/mixed-zips" : "/exact-zips");
    fs::create_directories(zips);
    // One car gets a recording named in French, so the UTF-8 mark is read too.
    const std::string profile = ProfilePath(sim, 0, 0);
    std::string text = ReadFileBytes(profile);
    const std::string first = ParseProfile(text).SoundFileNames[0];
    const std::string french = "Fr\xC3\xA9quence.wav";
    for (size_t at; (at = text.find("\"" + first + "\"")) != std::string::npos;)
      text.replace(at, first.size() + 2, "\"" + french + "\"");
    WriteFileAtomically(profile, text);
    CopyFileAtomically(ChassisSoundDir(sim, 0, 0) + first, ChassisSoundDir(sim, 0, 0) + french);
    int exported = 0;
    for (int mod = 0; mod < kModCount; ++mod)
      for (int car = 0; car < CarCount(mod); ++car) {
        const std::string zip = zips + "/m" + std::to_string(mod) + "c" + std::to_string(car) + ".zip";
        const test::ProgramRun run = test::RunProgram("export" + Car(mod, car) + " --out '" + zip + "'" + In(sim));
        ASSERT_EQ(run.status, 0) << run.err;
        ++exported;
      }
    ASSERT_GT(exported, 0);
    const std::string each = "for f in '" + zips + "'/*.zip; do ";
    EXPECT_EQ(Shell(each + "unzip -tqq \"$f\" || exit 1; done"), 0) << "unzip -t";
    EXPECT_EQ(Shell(each + "7z t \"$f\" >/dev/null || exit 1; done"), 0) << "7z t";
    EXPECT_EQ(Shell(each + "bsdtar -tf \"$f\" >/dev/null || exit 1; done"), 0) << "bsdtar -t";
    // Python: the table of contents, then a walk from the first byte, neither taking a
    // name marked UTF-8 as code page 437.
    const std::string python = R"(
import glob, struct, sys, zipfile, zlib
for path in sorted(glob.glob(sys.argv[1] + '/*.zip')):
    with zipfile.ZipFile(path) as z:
        assert z.testzip() is None, path
        names = z.namelist()
        assert all('\u251c' not in n for n in names), (path, names)
    data, at, walked = open(path, 'rb').read(), 0, []
    while data[at:at + 4] == b'PK\x03\x04':
        flags, method, crc, csize, usize, nlen, xlen = struct.unpack('<2xHH4xIIIHH', data[at + 4:at + 30])
        assert flags & 8 == 0 and method == 0 and csize == usize, (path, 'sizes not in the local header')
        name = data[at + 30:at + 30 + nlen].decode('utf-8' if flags & 0x800 else 'cp437')
        body = data[at + 30 + nlen + xlen:at + 30 + nlen + xlen + csize]
        assert zlib.crc32(body) == crc, (path, name)
        walked.append(name)
        at += 30 + nlen + xlen + csize
    assert walked == names, (path, walked, names)
    assert data[at:at + 4] == b'PK\x01\x02', path
)";
    WriteFileAtomically(dir.Path() + "/walk.py", python);
    EXPECT_EQ(Shell("python3 '" + dir.Path() + "/walk.py' '" + zips + "'"), 0) << "Python";
    if (Has("java")) {
      const std::string java = R"(
import java.io.*; import java.nio.file.*; import java.util.zip.*;
public class Walk { public static void main(String[] a) throws Exception {
  try (DirectoryStream<Path> zips = Files.newDirectoryStream(Paths.get(a[0]), "*.zip")) {
    for (Path p : zips) try (ZipInputStream in = new ZipInputStream(Files.newInputStream(p))) {
      int n = 0; for (ZipEntry e; (e = in.getNextEntry()) != null; ++n) {
        long size = in.readAllBytes().length;
        if (e.getMethod() != ZipEntry.STORED || e.getSize() != size) throw new Exception(p + " " + e.getName());
        if (e.getName().contains("\u251c")) throw new Exception(p + " " + e.getName());
      }
      if (n < 3) throw new Exception(p + " holds " + n + " entries");
    } } } }
)";
      WriteFileAtomically(dir.Path() + "/Walk.java", java);
      EXPECT_EQ(Shell("java '" + dir.Path() + "/Walk.java' '" + zips + "'"), 0) << "Java's ZipInputStream";
    }
  }
}

}  // namespace
}  // namespace vornak
