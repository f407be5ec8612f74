// Time-scoped parts of the frame that caption cards keep clear of.
#pragma once

#include <array>
#include <string_view>
#include <tuple>

#include "base/record.h"

namespace zuvo {

// Describes a part of the frame as a rectangle with a kind and a time span, along with the tables
// that tie these types to text. Each record lists its members in fields() as a key, a member
// pointer and a description, and EnumInfo pairs each kind with its key. A kind has two spellings,
// the key "platform_interface" and the display name "PlatformInterface", so a new one needs an
// entry in the enum, the values table and the display switch.
enum class AvoidRegionKind { face, subject, logo, platform_interface };

template <>
struct EnumInfo<AvoidRegionKind> {
  static constexpr std::string_view name = "AvoidRegionKind";
  // The array's size is deduced from its entries, so adding one needs no count changed.
  static constexpr std::array values = {
      EnumValue<AvoidRegionKind>{AvoidRegionKind::face, "face"},
      EnumValue<AvoidRegionKind>{AvoidRegionKind::subject, "subject"},
      EnumValue<AvoidRegionKind>{AvoidRegionKind::logo, "logo"},
      EnumValue<AvoidRegionKind>{AvoidRegionKind::platform_interface, "platform_interface"},
  };
};

// The name placement messages show ("Face", "PlatformInterface").
constexpr std::string_view avoid_region_kind_display_name(AvoidRegionKind kind) {
  // Without a default label, compilers that check enum switches can point out a kind that was
  // forgotten here.
  switch (kind) {
    case AvoidRegionKind::face: return "Face";
    case AvoidRegionKind::subject: return "Subject";
    case AvoidRegionKind::logo: return "Logo";
    case AvoidRegionKind::platform_interface: return "PlatformInterface";
  }
  // Reached only when the value is none of the enumerators.
  return {};
}

// Fractions of the frame from its top left corner.
struct NormalizedRect {
  // With x 0.25 and width 0.5 the rectangle spans the middle half of the frame, from 0.25 to 0.75.
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static constexpr std::string_view record_name = "NormalizedRect";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{
        field("x", &NormalizedRect::x, "Left edge from 0.0 to 1.0."),
        field("y", &NormalizedRect::y, "Top edge from 0.0 to 1.0."),
        field("width", &NormalizedRect::width, "Width from 0.0 to 1.0."),
        field("height", &NormalizedRect::height, "Height from 0.0 to 1.0."),
    };
  }
  bool operator==(const NormalizedRect&) const = default;
};

// Active for a cue when the two spans overlap; touching is not enough.
struct AvoidRegion {
  // A region from 2 to 4 is active for a cue from 3 to 5 but not for one from 4 to 6.
  double start_seconds = 0;
  double end_seconds = 0;
  AvoidRegionKind kind = AvoidRegionKind::face;
  NormalizedRect rect;

  static constexpr std::string_view record_name = "AvoidRegion";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    // A tuple because the member pointers differ in type: double, AvoidRegionKind and
    // NormalizedRect.
    return std::tuple{
        field("start_seconds", &AvoidRegion::start_seconds, "First source timestamp where this region must stay clear."),
        field("end_seconds", &AvoidRegion::end_seconds, "Last source timestamp where this region must stay clear."),
        field("kind", &AvoidRegion::kind, ""),
        field("rect", &AvoidRegion::rect, ""),
    };
  }
  // Compares the doubles exactly, including those in rect, with no tolerance.
  bool operator==(const AvoidRegion&) const = default;
};

}  // namespace zuvo
