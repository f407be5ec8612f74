/*
 * Pins down the text and kind of an error as context is stacked on it, both on one line and as a
 * multi-line report, and the early return made by ZUVO_TRY. The system error strings depend on the
 * platform's errno numbers and wording, such as 2 for ENOENT.
 */
#include "base/error.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/result.h"

namespace zuvo {
namespace {

TEST(ErrorTest, SystemErrorReadsWithItsNumberAndKind) {
  const Error error = Error::from_errno(ENOENT);
  EXPECT_EQ(error.message(), "No such file or directory (os error 2)");
  EXPECT_EQ(error.kind(), ErrorKind::not_found);
  EXPECT_EQ(Error::from_errno(EEXIST).kind(), ErrorKind::already_exists);
  EXPECT_EQ(Error::from_errno(EACCES).kind(), ErrorKind::permission_denied);
  EXPECT_EQ(Error::from_errno(EWOULDBLOCK).kind(), ErrorKind::would_block);
}

TEST(ErrorTest, ContextGoesOnTopAndKeepsTheKind) {
  Error error = Error::from_errno(EEXIST).context("cannot write plan").context("render failed");
  EXPECT_EQ(error.kind(), ErrorKind::already_exists);
  EXPECT_EQ(error.single_line(), "render failed: cannot write plan: File exists (os error 17)");
}

TEST(ErrorTest, ReportLayouts) {
  EXPECT_EQ(Error("alone").report(), "alone");
  EXPECT_EQ(Error("acceleration mode must be auto, software or hardware").context("invalid MARLET_DECODER").report(),
            "invalid MARLET_DECODER\n\nCaused by:\n    acceleration mode must be auto, software or hardware");
  // Two or more causes are numbered from 0, outermost first; a single cause, as above, carries no
  // number.
  EXPECT_EQ(Error("root").context("middle").context("top").report(),
            "top\n\nCaused by:\n    0: middle\n    1: root");
  // Later lines of a multi-line cause line up under its first character.
  EXPECT_EQ(Error("line one\nline two").context("top").report(),
            "top\n\nCaused by:\n    line one\n    line two");
  // The continuation line is indented by seven spaces: four for the block and three for the width
  // of "1: ".
  EXPECT_EQ(Error("a\nb").context("c").context("top").report(), "top\n\nCaused by:\n    0: c\n    1: a\n       b");
}

Result<int> parse_positive(int value) {
  if (value <= 0) return Error("not positive");
  return value;
}

Result<int> doubled(int value) {
  // On failure the macro returns the error from doubled at once, so the multiplication only sees a
  // checked value.
  const int checked = ZUVO_TRY(parse_positive(value).context("doubling"));
  return checked * 2;
}

TEST(ErrorTest, TryMacroReturnsTheErrorWithContext) {
  EXPECT_EQ(doubled(4).value(), 8);
  const auto failed = doubled(-1);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().single_line(), "doubling: not positive");
}

}  // namespace
}  // namespace zuvo
