#include <gtest/gtest.h>

#include "gui/qt_host.h"
#include "platform/host.h"

namespace vornak {
namespace {

// The desktop's end of the program says how the run went: 0 when the work is done or
// the user closed the windows, 1 after the message of a failure it ends on (no audio
// device: "Could not create DirectSound 8.", a damaged profile, a lost pedal).
TEST(QtHostDeathTest, EndsTheProgramWithTheStatusItIsGiven) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int status : {kEndedNormally, kEndedByFailure}) {
    SCOPED_TRACE(status);
    EXPECT_EXIT(
        {
          QtHost host;
          host.EndProgram(status);
        },
        testing::ExitedWithCode(status), "");
  }
}

}  // namespace
}  // namespace vornak
