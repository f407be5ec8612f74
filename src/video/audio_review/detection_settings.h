// How a sound review was produced or is to be produced: the inhale detector's
// record and sensitivity, and the policy of the local sound review (which classes
// of sound to nominate, for which spoken language).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"

namespace zuvo {

enum class Sensitivity : std::uint8_t { conservative, balanced };

template <>
struct EnumInfo<Sensitivity> {
  static constexpr std::string_view name = "Sensitivity";
  static constexpr std::array values = {EnumValue<Sensitivity>{Sensitivity::conservative, "conservative"},
                                        EnumValue<Sensitivity>{Sensitivity::balanced, "balanced"}};
};

struct Detection {
  // "acoustic-inhale-candidates-v1" for the inhale detector.
  std::string algorithm;
  Sensitivity sensitivity = Sensitivity::conservative;
  double reference_dbfs = 0;
  double threshold_dbfs = 0;
  U64 frames_analyzed;
  // The analysed source's SHA-256.
  std::string source_sha256;
  // The detector's fixed caveat.
  std::string warning;

  static constexpr std::string_view record_name = "Detection";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("algorithm", &Detection::algorithm, ""),
                      field("sensitivity", &Detection::sensitivity, ""),
                      field("reference_dbfs", &Detection::reference_dbfs, ""),
                      field("threshold_dbfs", &Detection::threshold_dbfs, ""),
                      field("frames_analyzed", &Detection::frames_analyzed, ""),
                      field("source_sha256", &Detection::source_sha256, ""),
                      field("warning", &Detection::warning, "")};
  }
};

// Breaths, coughs and throat clears come from the tagging model; fillers from speech recognition.
enum class SoundClass : std::uint8_t { breath, cough, throat_clear, filler };

template <>
struct EnumInfo<SoundClass> {
  static constexpr std::string_view name = "SoundClass";
  static constexpr std::array values = {EnumValue<SoundClass>{SoundClass::breath, "breath"},
                                        EnumValue<SoundClass>{SoundClass::cough, "cough"},
                                        EnumValue<SoundClass>{SoundClass::throat_clear, "throat_clear"},
                                        EnumValue<SoundClass>{SoundClass::filler, "filler"}};
};

// Filler recognition supports English only.
enum class SoundLanguage : std::uint8_t { en };

template <>
struct EnumInfo<SoundLanguage> {
  static constexpr std::string_view name = "SoundLanguage";
  static constexpr std::array values = {EnumValue<SoundLanguage>{SoundLanguage::en, "en"}};
};

// Only read; the reader takes an empty `review_sounds`, the analysis refuses it.
struct SoundPolicy {
  std::string user_request;
  SoundLanguage language = SoundLanguage::en;
  std::vector<SoundClass> review_sounds;

  static constexpr std::string_view record_name = "SoundPolicy";
  static constexpr bool closed = true;
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("user_request", &SoundPolicy::user_request,
                            "Verbatim user brief; recorded, never used to invent per-event evidence."),
                      field("language", &SoundPolicy::language,
                            "Filler recognition currently supports English only; rejects other languages."),
                      field("review_sounds", &SoundPolicy::review_sounds,
                            "Only these classes are nominated; omitted classes are retained.")};
  }
};

}  // namespace zuvo
