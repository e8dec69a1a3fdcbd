/*
 * Checks how Sentence closes a composed text and that JoinText drops a full stop that would double
 * where two pieces meet.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/failure.h"

namespace vornak {
namespace {

// The composing rules themselves, for the forms no refusal above reaches.
TEST(Sentence, EndsOnceHoweverItWasComposed) {
  const struct {
    // A final quote is looked behind: "stop." gains nothing, while "a.wav" has its dot further in
    // and gains one. A list on lines of its own stays open, as a stop there would read as part of
    // the last path.
    std::string text, sentence;
  } cases[] = {
      {"in the simulator folder", "in the simulator folder."},
      {"try again when it has finished.", "try again when it has finished."},
      {"Could not open \"a.wav\"", "Could not open \"a.wav\"."},
      {"it said \"stop.\"", "it said \"stop.\""},
      {"(a link)", "(a link)."},
      {"Is it there?", "Is it there?"},
      {"it holds:\n  a/qelta.ini\n  b/qelta.ini", "it holds:\n  a/qelta.ini\n  b/qelta.ini"},
      {"trailing space ", "trailing space."},
  };
  for (const auto& c : cases) EXPECT_EQ(Sentence(c.text), c.sentence) << c.text;
  EXPECT_EQ(JoinText("finished.", ". Nothing was changed."), "finished. Nothing was changed.");
  EXPECT_EQ(JoinText("the folder", ". Nothing was changed."), "the folder. Nothing was changed.");
  EXPECT_EQ(JoinText("0..6", " Hz"), "0..6 Hz");
}

}  // namespace
}  // namespace vornak
