// Numbers and texts as FFmpeg arguments and filter graphs carry them, and the one other
// shortest-decimal form, with exponents, of the evidence texts.
#pragma once

#include <string>
#include <string_view>

namespace zuvo {

// Times, fades, trim points and offsets: exactly six digits after the point ("1.500000").
std::string ffmpeg_seconds(double seconds);

// Speeds, frame rates, gains and thresholds: the shortest decimal that reads back to the
// same double, never in exponent form ("0.75", "2", "29.97002997002997").
std::string shortest_decimal(double value);

// A length as a message tells a user what went wrong, to the millisecond: "2.043 seconds";
// "no duration" where it is not finite.
std::string seconds_in_message(double seconds);

// Scores in evidence texts: the shortest decimal that reads back to the same double, with
// at least one fractional digit ("0.5", "1.0"), in exponent form when not 0 and below
// 1e-4 or from 1e16 on ("2.5e-5", "1e-5", "1.5e16"); "inf", "-inf", "NaN" when not finite.
std::string shortest_decimal_with_exponent(double value);

// A text placed as one option value inside a filter graph (a file name for `movie`, a
// `drawtext` text): escaped once for the option parser and once for the graph parser.
// Every filter value that is not a plain number goes through here.
std::string escape_filter_value(std::string_view text);

}  // namespace zuvo
