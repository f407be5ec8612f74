/*
 * Checks that an output name can be claimed by one holder at a time, and that cleaning up never
 * deletes a file the reservation did not create. Reserving checks the name and holds it without
 * putting a file there; create_placeholder then makes the file, and keep lets it outlive the
 * reservation. The inner blocks matter, because leaving one destroys the reservation, and the
 * checks after it look at what remains.
 */
#include "video/artifact_reservation.h"

#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

class ArtifactReservationTest : public ::testing::Test {
 protected:
  testing::TempWorkspace workspace_;
  // Initialised from `workspace_`, so it must stay declared after it.
  fs::path artifacts_ = workspace_.root();
};

TEST_F(ArtifactReservationTest, AHeldNameIsRefusedLikeATakenOneUntilReleased) {
  {
    auto first = reserve_artifact_in(artifacts_, "cut.mp4", "mp4");
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->path(), artifacts_ / "cut.mp4");
    const auto second = reserve_artifact_in(artifacts_, "cut.mp4", "mp4");
    ASSERT_FALSE(second.ok());
    // No file exists yet. The refusal comes from the claim alone, yet its kind and text are those
    // of a taken name.
    EXPECT_EQ(second.error().kind(), ErrorKind::already_exists);
    EXPECT_EQ(second.error().single_line(), "artifact already exists; choose a new output_name: cut.mp4");
    // Other names and other folders are free.
    EXPECT_TRUE(reserve_artifact_in(artifacts_, "cut2.mp4", "mp4").ok());
    // The claim covers folder and name together, so the same name under another folder does not
    // collide.
    EXPECT_TRUE(reserve_artifact_in(artifacts_ / "sub", "cut.mp4", "mp4").ok());
    // A moved reservation still holds the name.
    auto moved = std::move(first).value();
    // `first` is now moved from, and must not give up the name that `moved` has taken over.
    EXPECT_FALSE(reserve_artifact_in(artifacts_, "cut.mp4", "mp4").ok());
  }
  EXPECT_TRUE(reserve_artifact_in(artifacts_, "cut.mp4", "mp4").ok());
}

TEST_F(ArtifactReservationTest, NameChecksComeFirst) {
  EXPECT_EQ(reserve_artifact_in(artifacts_, "../cut.mp4", "mp4").error().single_line(),
            "output_name must be a safe filename using letters, numbers, dash, underscore, or dot");
  // The extension is passed without its dot.
  EXPECT_EQ(reserve_artifact_in(artifacts_, "cut.mov", "mp4").error().single_line(), "output_name must end with .mp4");
  // This time a real file blocks the name, with no reservation involved.
  workspace_.write("taken.mp4", "user's file");
  EXPECT_EQ(reserve_artifact_in(artifacts_, "taken.mp4", "mp4").error().single_line(),
            "artifact already exists; choose a new output_name: taken.mp4");
}

TEST_F(ArtifactReservationTest, OnlyAFileThisCallCreatedIsRemoved) {
  {
    auto reservation = reserve_artifact_in(artifacts_, "made.mp4", "mp4").value();
    ASSERT_TRUE(reservation.create_placeholder().ok());
    EXPECT_TRUE(fs::exists(artifacts_ / "made.mp4"));
  }
  EXPECT_FALSE(fs::exists(artifacts_ / "made.mp4")) << "an unkept placeholder goes with its reservation";

  {
    auto reservation = reserve_artifact_in(artifacts_, "kept.mp4", "mp4").value();
    ASSERT_TRUE(reservation.create_placeholder().ok());
    // Must be called before the block ends, because the destructor would otherwise remove the
    // placeholder as in the case above.
    reservation.keep();
  }
  EXPECT_TRUE(fs::exists(artifacts_ / "kept.mp4"));

  {
    // Someone else takes the name between the check and the creation: their file stays.
    auto reservation = reserve_artifact_in(artifacts_, "raced.mp4", "mp4").value();
    // Written after the reservation succeeded, so only the creation step can notice the file.
    workspace_.write("raced.mp4", "someone else's");
    const auto created = reservation.create_placeholder();
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().single_line(), "artifact already exists; choose a new output_name: raced.mp4");
    // Nothing was created by this reservation, so neither this explicit call nor the destructor
    // after it may delete the file.
    reservation.remove_created();
  }
  EXPECT_EQ(testing::read_file(artifacts_ / "raced.mp4"), "someone else's");
}

TEST_F(ArtifactReservationTest, APlaceholderNeverFollowsADanglingLink) {
  auto reservation = reserve_artifact_in(artifacts_, "link.mp4", "mp4").value();
  // The target does not exist. Creating a file by simply opening the link's path would follow the
  // link and make the target, outside the folder that was reserved.
  fs::create_symlink(workspace_.path("elsewhere/target.mp4"), artifacts_ / "link.mp4");
  EXPECT_FALSE(reservation.create_placeholder().ok());
  EXPECT_FALSE(fs::exists(workspace_.path("elsewhere/target.mp4")));
  // The link was there before the failed creation, so it has to survive. is_symlink examines the
  // link itself, whereas the exists check above follows paths to their target.
  EXPECT_TRUE(fs::is_symlink(artifacts_ / "link.mp4"));
}

}  // namespace
}  // namespace zuvo
