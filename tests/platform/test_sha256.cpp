/*
 * Checks that the three ways to get a SHA-256 digest agree: from a whole string, from pieces fed
 * to an object, and from a file. Each vector goes through all three, and the whole-string result
 * is the reference for the others. Unreadable files and the test for well-formed digest text
 * follow.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/failure.h"
#include "platform/sha256.h"
#include "temp_dir.h"

namespace vornak {
namespace {

struct Vector {
  const char* name;
  std::string bytes;
  // Null when there is no published digest to compare with; the ways of computing it must still
  // agree.
  const char* hex;
};

// The published test vectors, and bytes that a text-only path would mangle.
std::vector<Vector> Vectors() {
  return {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"million_a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"nul_cr_lf", std::string("\0\r\n\xff", 4), nullptr},
  };
}

TEST(Sha256, PublishedVectorsWholeInPiecesAndFromAFile) {
  test::TempDir dir;
  for (const auto& v : Vectors()) {
    SCOPED_TRACE(v.name);
    const std::string whole = Sha256Hex(v.bytes);
    if (v.hex) {
      EXPECT_EQ(whole, v.hex);
    }
    EXPECT_TRUE(IsSha256Hex(whole));
    // Pieces of odd sizes that straddle the 64-byte blocks give the same digest.
    Sha256 pieces;
    // Pieces grow as 1, 2, 4, 8, 16, 32, 64, then 31; the seventh covers bytes 63 to 126 and so
    // crosses a block edge. Empty input makes no Update call at all.
    for (size_t at = 0; at < v.bytes.size(); at += 1 + at % 97)
      pieces.Update(std::string_view(v.bytes).substr(at, 1 + at % 97));
    EXPECT_EQ(pieces.FinishHex(), whole);
    // The object starts over after a digest.
    pieces.Update(v.bytes);
    EXPECT_EQ(pieces.FinishHex(), whole);
    EXPECT_EQ(Sha256FileHex(dir.Write(std::string(v.name) + ".bin", v.bytes)), whole);
  }
}

TEST(Sha256, FileThatCannotBeReadNamesItself) {
  test::TempDir dir;
  for (const std::string& path : {dir.Path() + "/missing.wav", dir.Path()}) {
    SCOPED_TRACE(path);
    try {
      (void)Sha256FileHex(path);
      ADD_FAILURE() << "a digest of something unreadable";
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(path), std::string::npos) << failure.what();
    }
  }
}

TEST(Sha256, HexTextIsRecognised) {
  const std::string good = Sha256Hex("x");
  EXPECT_TRUE(IsSha256Hex(good));
  // The last three have the right length of 64 and fail on their characters alone: upper case, a
  // "g", and path characters.
  for (const std::string& bad : {std::string(), good.substr(1), good + "0", std::string(64, 'A'),
                                 good.substr(0, 63) + "g", std::string("../") + good.substr(3)})
    EXPECT_FALSE(IsSha256Hex(bad)) << bad;
}

}  // namespace
}  // namespace vornak
