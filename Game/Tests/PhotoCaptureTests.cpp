// Photo capture on the play scene when the screenshot never comes (no
// display here): the documents folder is polled at most once a second for
// 30 s of game time on the fake clock, then no more; the photo button stays
// busy until 2 s after that and nothing reaches the album.
#include "Game/Tests/PlaySceneTestSupport.h"

using namespace playtest;

namespace
{
// Frames of 0.3 s keep every comparison of the poll well away from its
// bounds: a poll each fourth frame (1.2 s), the first in the first frame.
constexpr double kStep = 0.3;

class PhotoCaptureTest : public PlaySceneTest
{
  protected:
    bool Busy() { return *static_cast<MonoBoolean*>(mono_object_unbox(Call("Busy", {}, "PhotoProbe"))) != 0; }
    int Polls() { return LogCount("Looking for the photo file"); }
    void Steps(int count) { Frames(count, kStep); }
};

TEST_F(PhotoCaptureTest, AFileThatNeverComesIsPolledForThirtySecondsThenLeft)
{
    // Game time past the first second, so the first frame polls.
    Steps(5);
    Call("TakePhoto", {}, "PhotoProbe");
    EXPECT_TRUE(LogHas("Taking a photo"));
    EXPECT_TRUE(Busy());
    // Polls at 0.3 + 1.2 k s: 25 of them by 29.4 s.
    Steps(98);
    EXPECT_EQ(25, Polls());
    EXPECT_TRUE(Busy());
    // The poll at 30.3 s gives up (and still looks once); none follow.
    Steps(3);
    EXPECT_EQ(26, Polls());
    Steps(6);
    EXPECT_EQ(26, Polls());
    // Busy until 2 s after giving up: still at 32.1 s, no more at 32.4 s.
    EXPECT_TRUE(Busy());
    Steps(1);
    EXPECT_FALSE(Busy());
    Steps(20);
    EXPECT_EQ(26, Polls());
    EXPECT_FALSE(LogHas("Photo file written"));
    EXPECT_FALSE(LogHas("Handing the photo to the album"));
}
} // namespace
