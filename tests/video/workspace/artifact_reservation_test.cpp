/*
 * Takes an output name through its life: reserve_artifact_in checks and holds it, create_partial
 * makes a hidden file beside it for the writer to fill, and publish moves the result to the final
 * name. The tests put reservations in inner scopes on purpose, since leaving the scope is what
 * frees the name and drops an unpublished partial file. Folder listings taken after the scope then
 * show what is left behind. Two further endings are covered: keeping a bad output for diagnosis
 * and removing a rejected one.
 */
#include "video/workspace/artifact_reservation.h"

#include <set>

#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/temp_workspace.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using testing::file_names;

class ArtifactReservationTest : public ::testing::Test {
 protected:
  testing::TempWorkspace workspace_;
  // Initialised from workspace_, so it has to stay declared after it.
  fs::path artifacts_ = workspace_.root();
};

TEST_F(ArtifactReservationTest, AHeldNameIsRefusedLikeATakenOneUntilReleased) {
  {
    // Not const, because the reservation is moved out further down.
    auto first = reserve_artifact_in(artifacts_, "cut.mp4", "mp4");
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->path(), artifacts_ / "cut.mp4");
    const auto second = reserve_artifact_in(artifacts_, "cut.mp4", "mp4");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().kind(), ErrorKind::already_exists);
    EXPECT_EQ(second.error().single_line(), "artifact already exists; choose a new output_name: cut.mp4");
    // Other names and other folders are free.
    EXPECT_TRUE(reserve_artifact_in(artifacts_, "cut2.mp4", "mp4").ok());
    // The test does not create "sub", so reserving a name there works before the folder exists.
    EXPECT_TRUE(reserve_artifact_in(artifacts_ / "sub", "cut.mp4", "mp4").ok());
    // A moved reservation still holds the name.
    auto moved = std::move(first).value();
    // The move happens inside the scope, so the emptied `first` and the live `moved` both end at
    // the brace. The name must stay held until then and be free right after.
    EXPECT_FALSE(reserve_artifact_in(artifacts_, "cut.mp4", "mp4").ok());
  }
  EXPECT_TRUE(reserve_artifact_in(artifacts_, "cut.mp4", "mp4").ok());
}

TEST_F(ArtifactReservationTest, NameChecksComeFirst) {
  // The slash is enough to refuse this name, so the text never gets to act as a path out of the
  // folder.
  EXPECT_EQ(reserve_artifact_in(artifacts_, "../cut.mp4", "mp4").error().single_line(),
            "output_name must be a safe filename using letters, numbers, dash, underscore, or dot");
  EXPECT_EQ(reserve_artifact_in(artifacts_, "cut.mov", "mp4").error().single_line(), "output_name must end with .mp4");
  // A file on disk gives the same message as a name held by another reservation, so a caller
  // handles both by choosing another name.
  workspace_.write("taken.mp4", "user's file");
  EXPECT_EQ(reserve_artifact_in(artifacts_, "taken.mp4", "mp4").error().single_line(),
            "artifact already exists; choose a new output_name: taken.mp4");
}

TEST_F(ArtifactReservationTest, TheOutputNameAppearsOnlyWhenPublishedWhole) {
  {
    auto reservation = reserve_artifact_in(artifacts_, "made.mp4", "mp4").value();
    const auto partial = reservation.create_partial();
    ASSERT_TRUE(partial.ok()) << partial.error().single_line();
    // Keeps the extension for FFmpeg's muxer choice, and can never be an output name.
    const std::string name = partial->filename().string();
    EXPECT_TRUE(name.starts_with(".partial-") && name.ends_with("-made.mp4")) << name;
    // The six X's stand for characters chosen at run time, so just the length is compared: 9 for
    // ".partial-", 6 in the middle and 9 for "-made.mp4" give 24.
    EXPECT_EQ(name.size(), std::string(".partial-XXXXXX-made.mp4").size());
    EXPECT_FALSE(check_output_name(name).ok());
    EXPECT_FALSE(fs::exists(artifacts_ / "made.mp4")) << "nothing under the final name while FFmpeg writes";
  }
  EXPECT_EQ(file_names(artifacts_), std::set<std::string>{}) << "an unpublished partial file goes with its call";

  {
    auto reservation = reserve_artifact_in(artifacts_, "done.mp4", "mp4").value();
    const auto partial = reservation.create_partial().value();
    // write takes a name relative to the workspace root, which is also the artifact folder here,
    // so the filename alone reaches the partial file.
    workspace_.write(partial.filename().string(), "the whole render");
    ASSERT_TRUE(reservation.publish().ok());
  }
  EXPECT_EQ(file_names(artifacts_), std::set<std::string>{"done.mp4"});
  EXPECT_EQ(testing::read_file(artifacts_ / "done.mp4"), "the whole render");
}

TEST_F(ArtifactReservationTest, AWriterThatTookTheNameMeanwhileWinsAndOnlyOurPartialFileGoes) {
  // Another engine publishes the same name while this call's FFmpeg writes: its file stays.
  for (const bool dangling_link : {false, true}) {
    const std::string output = dangling_link ? "link.mp4" : "raced.mp4";
    auto reservation = reserve_artifact_in(artifacts_, output, "mp4").value();
    const auto partial = reservation.create_partial().value();
    workspace_.write(partial.filename().string(), "our render");
    if (dangling_link) {
      fs::create_symlink(workspace_.path("elsewhere/target.mp4"), artifacts_ / output);
    } else {
      workspace_.write(output, "someone else's");
    }
    const auto published = reservation.publish();
    ASSERT_FALSE(published.ok()) << output;
    EXPECT_EQ(published.error().kind(), ErrorKind::already_exists);
    EXPECT_EQ(published.error().single_line(), "artifact already exists; choose a new output_name: " + output);
    // The reservation is still in scope here, so it is the failed publish that removes the partial
    // file, not the destructor.
    EXPECT_FALSE(fs::exists(partial)) << output;
  }
  EXPECT_EQ(testing::read_file(artifacts_ / "raced.mp4"), "someone else's");
  EXPECT_TRUE(fs::is_symlink(artifacts_ / "link.mp4"));
  // A missing target shows that the render was not written through the link.
  EXPECT_FALSE(fs::exists(workspace_.path("elsewhere/target.mp4")));
  EXPECT_EQ(file_names(artifacts_), (std::set<std::string>{"link.mp4", "raced.mp4"}));
}

TEST_F(ArtifactReservationTest, AnOutputKeptForDiagnosisIsPublishedAndAFailedCheckRemovesTheOutput) {
  {
    auto reservation = reserve_artifact_in(artifacts_, "slow.mp4", "mp4").value();
    workspace_.write(reservation.create_partial().value().filename().string(), "mistimed");
    // The error comes back unchanged, so a caller can return it directly, while the bad render
    // moves to the final name and outlives the reservation.
    const Error failure = reservation.retain_for_diagnosis(Error("speed render mismatch"));
    EXPECT_EQ(failure.single_line(), "speed render mismatch");
  }
  EXPECT_EQ(testing::read_file(artifacts_ / "slow.mp4"), "mistimed");

  {
    auto reservation = reserve_artifact_in(artifacts_, "wrong.mp4", "mp4").value();
    (void)reservation.create_partial().value();
    // Called with a partial file that was not published. The listing below finds slow.mp4 alone,
    // so neither the partial nor wrong.mp4 remains.
    reservation.remove_created();
  }
  EXPECT_EQ(file_names(artifacts_), std::set<std::string>{"slow.mp4"});
}

}  // namespace
}  // namespace zuvo
