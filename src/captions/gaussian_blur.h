// Gaussian blur of caption layers.
#pragma once

#include <cstddef>
#include <vector>

#include "captions/rgba_image.h"

namespace zuvo {

// The kernel length in both directions for a standard deviation `sigma`:
// max(((sigma - 0.8) / 0.3 + 1) * 2 + 1, 3) cut to a whole number, then made odd by setting
// its lowest bit (1 gives 5, 2 gives 11, 6 gives 37).
std::size_t gaussian_kernel_length(float sigma);

// The normalised weights of that kernel, centre in the middle.
std::vector<float> gaussian_kernel(float sigma);

// Blurs a layer whose every pixel is black with some alpha (a soft shadow): only the alpha
// channel, and only within the inked box grown by the kernel radius. Pixels beyond the
// layer's edge count as transparent. The result equals a blur of all four channels.
void blur_black_layer(RgbaImage& layer, float sigma);

}  // namespace zuvo
