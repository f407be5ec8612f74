/*
 * Halves the range of case indexes recursively until one is left, writing one comparison per
 * split.
 */
#include "video/ffmpeg/expression_tree.h"

namespace zuvo {
namespace {

std::string subtree(std::string_view value, std::size_t from, std::size_t to,
                    const std::function<std::string(std::size_t)>& fence,
                    const std::function<std::string(std::size_t)>& leaf) {
  if (from == to) return leaf(from);
  // For cases 0 to 3 the middle is 1: values below fence(2) go to cases 0 and 1, the rest to 2 and
  // 3.
  const std::size_t middle = from + (to - from) / 2;
  return "if(lt(" + std::string(value) + "," + fence(middle + 1) + ")," + subtree(value, from, middle, fence, leaf) +
         "," + subtree(value, middle + 1, to, fence, leaf) + ")";
}

}  // namespace

std::string expression_tree(std::string_view value, std::size_t count,
                            const std::function<std::string(std::size_t)>& fence,
                            const std::function<std::string(std::size_t)>& leaf) {
  // Needs a count of at least 1.
  return subtree(value, 0, count - 1, fence, leaf);
}

}  // namespace zuvo
