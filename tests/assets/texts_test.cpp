// The instructions and the editing guidance are product text the AI host reads; these checks
// hold them to their fixed outline, size and tool names as they come out of the build.
#include "video/engine/embedded_texts.h"

#include "base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo {
namespace {

// The 26 names of the tool registry.
const std::set<std::string, std::less<>> kToolNames = {
    "video_acknowledge_audio_review", "video_cleanup_speech",       "video_correct_transcript",
    "video_detect_silence",           "video_export_artifact",      "video_export_capcut",
    "video_export_subtitles",         "video_extract_frames",       "video_finish",
    "video_get_editing_guidance",     "video_inspect",              "video_list_media",
    "video_mix_audio",                "video_open_audio_review",    "video_prepare_playback",
    "video_propose_clips",            "video_remove_silence",       "video_render_broll",
    "video_render_captions",          "video_render_clip_plan",     "video_render_cut",
    "video_render_transition",        "video_review_audio_events",  "video_save_caption_style",
    "video_transcribe",               "video_wait_audio_review",
};

struct Heading {
  int level;
  std::string text;
  bool operator==(const Heading&) const = default;
};

void PrintTo(const Heading& heading, std::ostream* out) {
  *out << std::string(static_cast<std::size_t>(heading.level), '#') << ' ' << heading.text;
}

struct TextCase {
  const char* name;
  std::string_view (*text)();
  std::size_t target_lines;
  std::size_t target_bytes;
  std::vector<Heading> outline;
};

void PrintTo(const TextCase& text_case, std::ostream* out) { *out << text_case.name; }

const TextCase kTextCases[] = {
    {"instructions",
     instructions_text,
     106,
     7340,
     {
         {1, "Zuvo's default communication style"},
         {2, "Talk like a friendly editor, not an engineer"},
     }},
    {"editing_guidance",
     editing_guidance_text,
     678,
     45602,
     {
         // \xE2\x80\x94 is the em dash.
         {1, "Zuvo prompt adapter \xE2\x80\x94 v9"},
         {3, "Active review handoff (2026-09-27)"},
         {2, "Host frontier-model resolution before human escalation (v9)"},
         {2, "Cleanup first, residual review second (v8 regression correction)"},
         {2, "Experimental automatic cleanup (explicit opt-in)"},
         {2, "Filler routing shadow trial"},
         {2, "Engine-owned local review (v7, experimental)"},
         {2, "Candidate triage before human review (v6)"},
         {2, "Review-opening policy (v5)"},
         {2, "Breath review and audio-generation policy (v4)"},
         {2, "Transformation pipeline"},
         {3, "Regression guard: omitted openings, noisy pauses and late captions"},
         {2, "Plan record (Codex-owned, not an executable Zuvo schema)"},
         {3, "Experimental filler evidence"},
         {3, "Constant final playback speed"},
         {3, "Prompt-controlled preview range"},
         {3, "Reference-calibrated typography"},
         {4, "Imported Chatcut prompts (compatibility v1)"},
         {2, "Title animation, font weights and shadow controls"},
         {2, "Regression cases"},
         {2, "Confident-cut retention invariant"},
     }},
};

std::string_view strip_indent(std::string_view line, std::size_t max_spaces) {
  std::size_t n = 0;
  while (n < line.size() && n < max_spaces && line[n] == ' ') ++n;
  return line.substr(n);
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool is_fence(std::string_view line) {
  const auto body = strip_indent(line, 3);
  return body.starts_with("```") || body.starts_with("~~~");
}

// An ATX heading: up to three spaces, one to six '#', then a blank or the end of the line.
bool parse_atx(std::string_view line, Heading& heading) {
  const auto body = strip_indent(line, 3);
  const auto hashes = body.find_first_not_of('#');
  const auto level = hashes == std::string_view::npos ? body.size() : hashes;
  if (level < 1 || level > 6) return false;
  if (level < body.size() && body[level] != ' ' && body[level] != '\t') return false;
  auto text = body.substr(level);
  text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
  text.remove_suffix(text.size() - (text.find_last_not_of(" \t") + 1));
  // An optional closing run of '#' after a blank is not part of the heading's text.
  const auto closing = text.find_last_not_of('#');
  if (closing != std::string_view::npos && closing + 1 < text.size() &&
      (text[closing] == ' ' || text[closing] == '\t')) {
    text = text.substr(0, text.find_last_not_of(" \t", closing) + 1);
  }
  heading = {static_cast<int>(level), std::string(text)};
  return true;
}

// A setext underline turns the paragraph line above it into a heading; a stray "---" under a
// sentence would silently add one.
int setext_level(std::string_view line) {
  auto body = strip_indent(line, 3);
  body.remove_suffix(body.size() - (body.find_last_not_of(" \t") + 1));
  if (body.empty()) return 0;
  if (body.find_first_not_of('=') == std::string_view::npos) return 1;
  if (body.find_first_not_of('-') == std::string_view::npos) return 2;
  return 0;
}

bool can_carry_setext(std::string_view line) {
  if (is_blank_line(line)) return false;
  const auto body = strip_indent(line, 3);
  if (body.size() != strip_indent(line, 4).size()) return false;  // indented code
  if (body.starts_with("#") || body.starts_with("|") || body.starts_with(">")) return false;
  if (body.starts_with("- ") || body.starts_with("* ") || body.starts_with("+ ")) return false;
  const auto digits = body.find_first_not_of("0123456789");
  return !(digits > 0 && digits != std::string_view::npos && digits + 1 < body.size() &&
           (body[digits] == '.' || body[digits] == ')') && body[digits + 1] == ' ');
}

// Every heading a Markdown renderer would show, outside fenced code, in text order.
std::vector<Heading> headings_of(std::string_view text) {
  std::vector<Heading> headings;
  bool in_fence = false;
  std::string_view previous;
  for (const auto line : split_lines(text)) {
    if (is_fence(line)) {
      in_fence = !in_fence;
      previous = {};
      continue;
    }
    if (in_fence) continue;
    Heading heading;
    if (parse_atx(line, heading)) {
      headings.push_back(heading);
    } else if (const int level = setext_level(line); level != 0 && can_carry_setext(previous)) {
      headings.push_back({level, std::string(strip_indent(previous, 3))});
    }
    previous = line;
  }
  return headings;
}

// Names that start with "video_" inside code spans. A code span opens with a run of backticks
// and closes at the next run of the same length; an unclosed run is literal text.
std::vector<std::string> backticked_video_names(std::string_view text) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while ((pos = text.find('`', pos)) != std::string_view::npos) {
    const auto run_end = text.find_first_not_of('`', pos);
    if (run_end == std::string_view::npos) break;
    const auto run = run_end - pos;
    auto close = run_end;
    while ((close = text.find('`', close)) != std::string_view::npos) {
      const auto close_end = std::min(text.find_first_not_of('`', close), text.size());
      if (close_end - close == run) break;
      close = close_end;
    }
    if (close == std::string_view::npos) {
      pos = run_end;
      continue;
    }
    const auto span = text.substr(run_end, close - run_end);
    const auto is_word = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    for (auto at = span.find("video_"); at != std::string_view::npos;
         at = span.find("video_", at + 1)) {
      if (at > 0 && is_word(span[at - 1])) continue;
      auto end = at;
      while (end < span.size() && is_word(span[end])) ++end;
      names.emplace_back(span.substr(at, end - at));
    }
    pos = close + run;
  }
  return names;
}

bool within_two_percent(std::size_t actual, std::size_t target) {
  const auto difference = actual > target ? actual - target : target - actual;
  return difference * 100 <= target * 2;
}

class EmbeddedTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(EmbeddedTextTest, HeadingsAreExactlyTheOutline) {
  EXPECT_EQ(headings_of(GetParam().text()), GetParam().outline);
}

TEST_P(EmbeddedTextTest, EndsWithExactlyOneLineBreak) {
  const auto text = GetParam().text();
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(text.ends_with('\n'));
  EXPECT_FALSE(text.ends_with("\n\n"));
  // A CRLF file would pass the checks above while every line ends in a stray byte.
  EXPECT_EQ(text.find('\r'), std::string_view::npos);
}

TEST_P(EmbeddedTextTest, SizeIsWithinTwoPercentOfTarget) {
  const auto text = GetParam().text();
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_TRUE(within_two_percent(lines, GetParam().target_lines))
      << lines << " lines, target " << GetParam().target_lines;
  EXPECT_TRUE(within_two_percent(text.size(), GetParam().target_bytes))
      << text.size() << " bytes, target " << GetParam().target_bytes;
}

TEST_P(EmbeddedTextTest, BacktickedToolNamesAreRegistered) {
  const auto names = backticked_video_names(GetParam().text());
  // Both texts send the host to tools; finding none means the scan itself is broken.
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    EXPECT_TRUE(kToolNames.contains(name)) << "`" << name << "` is not a registered tool";
  }
}

INSTANTIATE_TEST_SUITE_P(texts, EmbeddedTextTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

// The scanners above decide what the text checks can see; a scanner that misses a heading
// form or a code span would let a faulty text pass.
TEST(EmbeddedTextScannerTest, FindsEveryHeadingFormOutsideFences) {
  const std::string_view text =
      "# One #\n"
      "   ## Two\n"
      "#NotAHeading\n"
      "    # indented code\n"
      "Plain line\n"
      "---\n"
      "- item\n"
      "---\n"
      "```\n"
      "# inside a fence\n"
      "```\n"
      "####### seven\n"
      "###### Six\n";
  const std::vector<Heading> expected = {{1, "One"}, {2, "Two"}, {2, "Plain line"}, {6, "Six"}};
  EXPECT_EQ(headings_of(text), expected);
}

TEST(EmbeddedTextScannerTest, ReadsVideoNamesOnlyInsideCodeSpans) {
  const std::string_view text =
      "Call `video_render_cut`, not video_render_cuts; ``a `video_inspect` b`` and\n"
      "`{\"tool\": \"video_finish\", \"x_video_no\": 1}` but not `unclosed video_mix_audio";
  const std::vector<std::string> expected = {"video_render_cut", "video_inspect", "video_finish"};
  EXPECT_EQ(backticked_video_names(text), expected);
}

}  // namespace
}  // namespace zuvo
