// A workspace with a real 4 s source, its review document and revisions saved by the
// review writers (so every SHA-256 is real), session folders laid out as the review
// child and the submission leave them, and the two session tools called through the
// engine's MCP server.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "support/media_fixtures.h"
#include "support/review_sessions.h"
#include "support/served_tools.h"
#include "video/audio_review/review_document.h"
#include "video/workspace/file_stamp.h"

namespace zuvo::testing {

// 4 s of testsrc2 with a tone, small and quick to make.
inline std::filesystem::path four_second_review_source() {
  return cached_fixture({"review-session-source-4s.mov",
                         {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=4", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=16000:duration=4", "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}});
}

// What a tool call came back with.
struct SessionToolAnswer {
  bool is_error = false;
  std::string text;
  Json object() const { return Json::parse(text); }
};

class ReviewSessionTest : public ServedToolsTest {
 protected:
  ReviewSessionTest() {
    copy_fixture_file(four_second_review_source(), workspace_.path("media"), "talk.mov");
    copy_media_fixture(Media::video_with_audio, workspace_.path("media"), "original.mov");
    review_path_ = save_review(source_review(), "take.json");
  }

  const std::filesystem::path& artifacts() const { return engine_.context().artifacts_dir; }

  // Two pending events on the 4 s source.
  Review source_review() const {
    Review review;
    review.input_path = "media/talk.mov";
    review.source_sha256 = sha256_file(workspace_.path("media/talk.mov")).value();
    review.duration_seconds = 4;
    review.events = {Event{"inhale-1", Candidate{0.5, 0.8, "soft intake"}, Decision::pending, "s1.wav", 0},
                     Event{"inhale-2", Candidate{2, 2.3, "sharp breath"}, Decision::pending, "s2.wav", 1}};
    return review;
  }

  std::string save_review(const Review& review, const std::string& name) const {
    const auto saved = write_review_document(artifacts() / name, review);
    EXPECT_TRUE(saved.ok()) << saved.error().single_line();
    return ".marlet/artifacts/" + name;
  }

  // The revision a submission saves: made from `parent`, one exact selection;
  // with `baseline`, a residual review of a cut made from media/original.mov.
  std::string save_revision(const std::string& name, const std::string& parent, bool baseline = false) const {
    Review revision = source_review();
    revision.parent_review = parent;
    revision.user_response = "remove the second";
    revision.removal_intents = {RemovalIntent{"row-2", "inhale-2", "Inhale 2", true, "needs_boundary_validation",
                                              "s2.wav", 1, std::nullopt, SelectedRange{2.05, 2.25, 3}}};
    if (baseline) {
      revision.baseline_source = BaselineSource{"media/original.mov",
                                                sha256_file(workspace_.path("media/original.mov")).value(),
                                                {{0, 1}, {1.2, 2}}, "cleanup.json"};
    }
    return save_review(revision, name);
  }

  // A session serving take.json; with `revision`, already submitted.
  std::string open_session(bool auto_render = false, const std::string& revision = "") const {
    const std::string session = lay_out_review_session(workspace_.root(), artifacts(), {review_path_, auto_render});
    if (!revision.empty()) submit_review_revision(folder(session), revision);
    return session;
  }

  std::filesystem::path folder(const std::string& session_path) const { return workspace_.path(session_path); }

  SessionToolAnswer ask(const std::string& tool, const Json& arguments) {
    const auto outcome = engine_.run(server_.call_tool(tool, arguments));
    if (const auto* refused = std::get_if<mcp::RpcError>(&outcome)) return {true, refused->message};
    const Json& result = std::get<Json>(outcome);
    return {result.value("isError", false), result["content"][0]["text"].get<std::string>()};
  }

  SessionToolAnswer wait(const std::string& session_path, Json wait_seconds = Json()) {
    Json arguments = {{"session_path", session_path}};
    if (!wait_seconds.is_null()) arguments["wait_seconds"] = wait_seconds;
    return ask("video_wait_audio_review", arguments);
  }

  SessionToolAnswer acknowledge(const std::string& session_path, const std::string& revision, const std::string& stage,
                                const std::string& output_path = "") {
    Json arguments = {{"session_path", session_path}, {"review_path", revision}, {"stage", stage}};
    if (!output_path.empty()) arguments["output_path"] = output_path;
    return ask("video_acknowledge_audio_review", arguments);
  }

  std::string review_path_;
};

inline constexpr std::string_view kRetrySuffix = ". Correct the input and retry.";

}  // namespace zuvo::testing
