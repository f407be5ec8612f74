// The IEEE 754 total order of 64-bit floats: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
// Times sorted with it have one well-defined order even when a NaN slips in, where
// plain less-than would break the sort's requirements. Use it with stable sorts.
#pragma once

#include <compare>

namespace zuvo {

inline bool total_order_less(double a, double b) { return std::strong_order(a, b) < 0; }

// For std::ranges::stable_sort(ranges, TotalOrderLess{}, &ClipRange::start_seconds).
struct TotalOrderLess {
  bool operator()(double a, double b) const { return total_order_less(a, b); }
};

}  // namespace zuvo
