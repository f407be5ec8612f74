/*
 * Holds the table that ties each subcommand's name and summary to the function that runs it.
 * commands() hands out a view of the rows, and calling a row's run pointer starts that benchmark
 * with the given arguments. A new subcommand needs both a declaration and a row here.
 */
#include "bench_commands.h"

#include <array>

namespace zuvo::bench {

// These declarations stand in for a header, so namespace and parameters must match the
// definitions; a mismatch in either shows up at link time as an undefined function.
int run_align_words(int argc, char** argv);
int run_report_cost(int argc, char** argv);
int run_inhale_detection(int argc, char** argv);
int run_whisper_transcript(int argc, char** argv);
int run_cleanup_plan(int argc, char** argv);
int run_preservation_comparison(int argc, char** argv);
int run_audio_tagging(int argc, char** argv);
int run_caption_cards(int argc, char** argv);
int run_caption_layout(int argc, char** argv);

std::span<const Command> commands() {
  // Subcommands register here as they land.
  static const std::array table{
      Command{"align-words", "align two hour-long word sequences (time, cells per second, peak memory)",
              run_align_words},
      Command{"report-cost", "performance report rewrites in a long session; measured child runs", run_report_cost},
      Command{"whisper-transcript", "an hour of whisper-cli JSON to a loaded transcript document (real time factor)",
              run_whisper_transcript},
      Command{"inhale-detection", "read and analyse an hour of 16 kHz speech-like audio for inhales (one core)",
              run_inhale_detection},
      Command{"cleanup-plan", "the speech-cleanup plan for an hour of generated speech (one core)", run_cleanup_plan},
      Command{"preservation-comparison",
              "compare an hour of kept timeline and one-second word windows sample by sample (one core)",
              run_preservation_comparison},
      Command{"audio-tagging", "tag_sound_windows over 300 windows against the tagging stand-in run alone",
              run_audio_tagging},
      Command{"caption-cards", "draw one caption card for a table of styles, and the shadow blur alone (one core)",
              run_caption_cards},
      Command{"caption-layout", "lay out and draw a 500-cue layer in the default style at 1080x1920 (one core)",
              run_caption_layout},
  };
  return table;
}

}  // namespace zuvo::bench
