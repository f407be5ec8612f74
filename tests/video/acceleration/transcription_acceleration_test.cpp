/*
 * Covers how whisper's diagnostics and the requested mode decide the backend reported for a
 * transcription, and how a stored record of that decision is read. Single lines are first judged
 * as GPU evidence or not; whole outputs then show evidence being weighed against lines that
 * contradict it. Successful decisions also print one line, which must match the returned record.
 */
#include "video/acceleration/transcription_acceleration.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

constexpr std::string_view kMetalInit = "whisper_backend_init_gpu: using Metal backend\n";
constexpr std::string_view kNoGpu = "ggml_backend: no GPU found\n";

TEST(TranscriptionAccelerationTest, EvidenceLines) {
  const struct {
    const char* line;
    bool evidence;
  } cases[] = {
      {"whisper_backend_init_gpu: using Metal backend", true},
      {"whisper_backend_init_gpu: using CUDA0 backend", true},
      {"whisper_backend_init_gpu: no GPU found", false},
      {"whisper_init_state: compute buffer (conv) = 10 MB on Metal", true},
      {"whisper_init_state: compute buffer (conv) = 10 MB CUDA", true},
      {"whisper_init_state: compute buffer (conv) = 10 MB on CPU", false},
      {"whisper_init_state: kv self size = 10 MB Metal", false},
  };
  // A buffer line counts by its kind as well as by the device it names: the `compute buffer` line
  // for Metal is evidence, while the `kv self size` line for Metal is not.
  for (const auto& c : cases) EXPECT_EQ(find_gpu_evidence_line(c.line), c.evidence) << c.line;
}

// Evidence alone does not settle the backend. The Metal line gives metal, the same line followed
// by `no GPU found` gives cpu, and followed by a failed initialisation it gives unverified. In
// hardware mode, an outcome without a verified GPU is refused instead of carrying a fallback
// reason.
TEST(TranscriptionAccelerationTest, BackendByModeAndDiagnostics) {
  const std::string reason(kNoVerifiedGpuReason);
  const struct {
    std::string stderr_text;
    AccelerationMode mode;
    std::optional<AccelerationBackend> backend;  // none: refused
    std::optional<std::string> fallback_reason;
    std::size_t evidence_lines;
  } cases[] = {
      {std::string(kMetalInit), AccelerationMode::automatic, AccelerationBackend::metal, std::nullopt, 1},
      {std::string(kMetalInit), AccelerationMode::hardware, AccelerationBackend::metal, std::nullopt, 1},
      {"whisper_backend_init_gpu: using CUDA0 backend\n", AccelerationMode::automatic, AccelerationBackend::gpu,
       std::nullopt, 1},
      {std::string(kMetalInit), AccelerationMode::software, AccelerationBackend::cpu, std::nullopt, 1},
      {std::string(kMetalInit) + std::string(kNoGpu), AccelerationMode::automatic, AccelerationBackend::cpu, reason,
       1},
      {std::string(kMetalInit) + std::string(kNoGpu), AccelerationMode::hardware, std::nullopt, std::nullopt, 0},
      {"plain CPU run\n", AccelerationMode::automatic, AccelerationBackend::unverified, reason, 0},
      {std::string(kNoGpu), AccelerationMode::automatic, AccelerationBackend::cpu, reason, 0},
      {std::string(kMetalInit) + "ggml_metal: failed to initialize the device\n", AccelerationMode::automatic,
       AccelerationBackend::unverified, reason, 1},
      {"plain CPU run\n", AccelerationMode::hardware, std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stderr_text);
    ::testing::internal::CaptureStderr();
    const auto result = verify_whisper_gpu_backend(c.stderr_text, c.mode);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // A refusal has no record to inspect, so the row ends here and its evidence count is not
    // compared. Nothing may have been printed either.
    if (!c.backend) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().single_line(),
                "hardware transcription required but GPU execution backend was not verified");
      EXPECT_EQ(err, "");
      continue;
    }
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->backend, *c.backend);
    EXPECT_EQ(result->fallback_reason, c.fallback_reason);
    // Evidence is kept even when it does not win: software mode reports cpu yet still holds the
    // one Metal line it was given.
    EXPECT_EQ(result->backend_evidence.size(), c.evidence_lines);
    // Word alignment is expected to stay unverified whatever the transcription backend turned out
    // to be.
    EXPECT_EQ(result->word_alignment, AccelerationBackend::unverified);
    EXPECT_EQ(err, transcription_line(*result) + "\n");
  }
  EXPECT_EQ(transcription_line(TranscriptionAcceleration{AccelerationBackend::metal, {}, std::nullopt,
                                                         AccelerationBackend::unverified}),
            "Zuvo transcription: Metal; alignment hardware backend: unverified (see transcript timing_method for "
            "timing provenance)");
}

TEST(TranscriptionAccelerationTest, StoredRecordReading) {
  // Null is a valid stored value meaning that no record exists, so there are two layers to check:
  // the read succeeds, and the optional inside it is empty.
  const auto absent = parse_transcription_acceleration(Json(nullptr));
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());

  // The keys are out of order and one is unknown. Reading accepts both, and writing the record
  // back drops the extra key and restores the field order.
  const auto full = parse_transcription_acceleration(Json::parse(
      R"({"word_alignment":"unverified","backend":"metal","backend_evidence":["x"],"fallback_reason":null,"extra":1})"));
  ASSERT_TRUE(full.ok()) << full.error().single_line();
  EXPECT_EQ((*full)->backend, AccelerationBackend::metal);
  EXPECT_EQ(to_compact_json(write_record(**full)),
            R"({"backend":"metal","backend_evidence":["x"],"fallback_reason":null,"word_alignment":"unverified"})");

  // A record may also be an array whose items follow the field order: backend, evidence, fallback
  // reason, word alignment.
  const auto positional = parse_transcription_acceleration(Json::parse(R"(["cpu", [], "why", "unverified"])"));
  ASSERT_TRUE(positional.ok());
  EXPECT_EQ((*positional)->fallback_reason, "why");

  const struct {
    const char* json;
    const char* message;
  } refused[] = {
      {R"({"backend":"cpu","backend_evidence":[]})", "missing field `word_alignment`"},
      {R"({"word_alignment":"unverified"})", "missing field `backend`"},
      {R"({"backend":"tpu","backend_evidence":[],"word_alignment":"unverified"})",
       "unknown variant `tpu`, expected one of `cpu`, `videotoolbox`, `metal`, `gpu`, `unverified`, `not_required`"},
  };
  // The first row also lacks `fallback_reason`, yet the message names `word_alignment`, so an
  // absent reason is allowed. The second lacks two required fields and only the earlier one is
  // reported.
  for (const auto& c : refused) {
    const auto read = parse_transcription_acceleration(Json::parse(c.json));
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_EQ(read.error().single_line(), c.message);
  }
}

}  // namespace
}  // namespace zuvo
