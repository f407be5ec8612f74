/*
 * Reduces a session folder to the few texts the submitted page shows. Small parsers turn failures
 * into an empty optional, and the three readers above them fall back to a plainer text or to none.
 * The folder is read anew on each call and nothing is cached, so two calls can see different
 * stages.
 */
#include "video/review_ui/session_readings.h"

#include <limits>

#include "base/record.h"
#include "base/text.h"
#include "platform/files.h"
#include "video/review_handoff/session_files.h"
#include "video/review_ui/session_state.h"

namespace zuvo {
namespace {

// The page reads these two files whole: their writers keep them small.
std::optional<std::string> read_session_text(const std::filesystem::path& path) {
  // A file that cannot be opened and one that fails while being read give the same result, so
  // callers need only one fallback.
  auto file = platform::open_read_only(path);
  if (!file.ok()) return std::nullopt;
  auto text = platform::read_up_to(file->get(), std::numeric_limits<std::size_t>::max());
  if (!text.ok()) return std::nullopt;
  return std::move(text).value();
}

}  // namespace

std::optional<ProgressArgs> parse_progress_text(std::string_view text) {
  auto record = read_record_text<ProgressArgs>(text);
  if (!record.ok()) return std::nullopt;
  return std::move(record).value();
}

std::optional<Json> parse_json_text(std::string_view text) {
  auto value = parse_json(text);
  if (!value.ok()) return std::nullopt;
  return std::move(value).value();
}

std::optional<std::string> json_error_member(const Json& value) {
  // An array or a bare string is valid JSON but has no members, so it gives none, as does an
  // "error" that is null or a number.
  if (!value.is_object()) return std::nullopt;
  const auto member = value.find("error");
  if (member == value.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::string submission_status_text(const std::filesystem::path& session_folder, bool auto_render) {
  const auto present = [&](ProgressStage stage) { return session_file_present(session_folder, stage_file_name(stage)); };
  // The order of the tests decides what is shown, since files of earlier stages may still be
  // there. Ready wins over failed, and both win over progress.json.
  if (present(ProgressStage::ready)) {
    return auto_render ? "Clean review ready — captions and final styling are separate"
                       : "Ready — your assistant has reported the video complete";
  }
  if (present(ProgressStage::failed)) return "Needs attention — choices saved; video not approved";
  // Only two stages are taken from progress.json; any other falls through to the stage files. If
  // it says validating while the rendering file exists, the page reports checking cuts, because
  // this test comes first.
  if (const auto text = read_session_text(session_folder / kProgressFile)) {
    if (const auto progress = parse_progress_text(*text)) {
      if (progress->stage == ProgressStage::validating) return "Last reported: checking cuts";
      if (progress->stage == ProgressStage::needs_review) return "Paused for review — your selections are saved";
    }
  }
  if (present(ProgressStage::rendering)) return "Last reported: rendering video";
  if (present(ProgressStage::validating)) return "Last reported: checking cuts";
  if (present(ProgressStage::received)) {
    return auto_render ? "Received by Zuvo's local render worker" : "Received by your assistant";
  }
  // No stage file was found and progress.json gave no answer, so the choices are saved but not yet
  // picked up.
  return auto_render ? "Queued — Zuvo will check your cuts locally" : "Saved — waiting for your assistant";
}

std::optional<std::string> continuation_error_text(const std::filesystem::path& session_folder) {
  // The latest failure is the last of the unbroken row of error records.
  std::size_t latest = 1;
  while (session_file_present(session_folder, continuation_error_file_name(latest + 1))) ++latest;
  const auto text = read_session_text(session_folder / continuation_error_file_name(latest));
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  const auto value = parse_json_text(*text);
  if (!value) return std::nullopt;
  return json_error_member(*value);
}

std::string chat_status_text(const std::filesystem::path& session_folder) {
  if (session_file_present(session_folder, kHostReceivedFile)) {
    return "Your chat acknowledged these saved choices. Render progress is shown separately.";
  }
  // A probe that fails gets its own sentence, so the user is not told that the chat has stopped
  // when that is unknown.
  const auto waiting = is_host_waiting(session_folder);
  if (!waiting.ok()) return "Chat connection could not be verified. Your saved choices remain available.";
  return *waiting ? "Chat is waiting for your choices. Submission returns to the active assistant."
                  : "Chat is not actively waiting. Apply saves your choices; it cannot wake a stopped chat. Ask "
                    "your assistant to resume this review.";
}

}  // namespace zuvo
