/*
 * Turns clip and overlap lengths into whole picture counts.
 */
#include "video/transition/join_pictures.h"

namespace zuvo {

JoinPictures join_pictures(double first_seconds, double second_seconds, double overlap_seconds, ExactFrameRate rate) {
  JoinPictures pictures;
  pictures.first = whole_pictures(first_seconds, rate);
  // Two clips of 1.04 s at 10 pictures a second: 10, then 21 - 10 = 11.
  pictures.second = whole_pictures(first_seconds + second_seconds, rate) - pictures.first;
  pictures.overlap = whole_pictures(overlap_seconds, rate);
  return pictures;
}

}  // namespace zuvo
