// The kinds of measured work, the life of one measured event, and which stages
// count as attempts in the report's totals.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/record.h"

namespace zuvo {

enum class PerformanceStage : std::uint8_t {
  inhale_analysis,         // in-process inhale analysis of a sound review
  audio_tagging,           // sound-tagging program runs
  inspect,                 // FFprobe runs of media probing
  silence_detection,       // FFmpeg silence detection
  audio_extraction,        // speech audio extraction and waveform decoding
  audio_extraction_reuse,  // marker closed at once when extracted audio is reused
  audio_context_render,    // keep-range renders of an audio-only transcription context
  audio_mix,               // sound-effect mixes and playback copies
  transcription,           // whisper-cli runs
  cut_render,              // keep-range video renders
  caption_preparation,     // in-process caption preparation
  caption_render,
  speech_render,           // the speech-cleanup render
  transition_render,
  broll_render,
  frame_extraction,
};

template <>
struct EnumInfo<PerformanceStage> {
  using S = PerformanceStage;
  static constexpr std::string_view name = "PerformanceStage";
  static constexpr std::array values{
      EnumValue<S>{S::inhale_analysis, "inhale_analysis"},
      EnumValue<S>{S::audio_tagging, "audio_tagging"},
      EnumValue<S>{S::inspect, "inspect"},
      EnumValue<S>{S::silence_detection, "silence_detection"},
      EnumValue<S>{S::audio_extraction, "audio_extraction"},
      EnumValue<S>{S::audio_extraction_reuse, "audio_extraction_reuse"},
      EnumValue<S>{S::audio_context_render, "audio_context_render"},
      EnumValue<S>{S::audio_mix, "audio_mix"},
      EnumValue<S>{S::transcription, "transcription"},
      EnumValue<S>{S::cut_render, "cut_render"},
      EnumValue<S>{S::caption_preparation, "caption_preparation"},
      EnumValue<S>{S::caption_render, "caption_render"},
      EnumValue<S>{S::speech_render, "speech_render"},
      EnumValue<S>{S::transition_render, "transition_render"},
      EnumValue<S>{S::broll_render, "broll_render"},
      EnumValue<S>{S::frame_extraction, "frame_extraction"},
  };
};

// The report total that beginning an event in a stage adds one to.
enum class AttemptCounter : std::uint8_t { none, video_encode, transcription };

constexpr AttemptCounter attempt_counter(PerformanceStage stage) {
  switch (stage) {
    case PerformanceStage::cut_render:
    case PerformanceStage::caption_render:
    case PerformanceStage::speech_render:
    case PerformanceStage::transition_render:
    case PerformanceStage::broll_render:
      return AttemptCounter::video_encode;
    case PerformanceStage::transcription:
      return AttemptCounter::transcription;
    default:
      return AttemptCounter::none;
  }
}

enum class StageStatus : std::uint8_t { running, succeeded, failed, launch_failed };

template <>
struct EnumInfo<StageStatus> {
  static constexpr std::string_view name = "StageStatus";
  static constexpr std::array values{
      EnumValue<StageStatus>{StageStatus::running, "running"},
      EnumValue<StageStatus>{StageStatus::succeeded, "succeeded"},
      EnumValue<StageStatus>{StageStatus::failed, "failed"},
      EnumValue<StageStatus>{StageStatus::launch_failed, "launch_failed"},
  };
};

// How an event ends: every status but `running`.
enum class StageOutcome : std::uint8_t { succeeded, failed, launch_failed };

constexpr StageStatus status_of(StageOutcome outcome) {
  switch (outcome) {
    case StageOutcome::succeeded: return StageStatus::succeeded;
    case StageOutcome::failed: return StageStatus::failed;
    case StageOutcome::launch_failed: return StageStatus::launch_failed;
  }
  return StageStatus::failed;
}

enum class FailureClass : std::uint8_t { caption_layout, caption_input };

template <>
struct EnumInfo<FailureClass> {
  static constexpr std::string_view name = "FailureClass";
  static constexpr std::array values{
      EnumValue<FailureClass>{FailureClass::caption_layout, "caption_layout"},
      EnumValue<FailureClass>{FailureClass::caption_input, "caption_input"},
  };
};

}  // namespace zuvo
