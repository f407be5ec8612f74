// A choice among many cases inside one FFmpeg expression. FFmpeg's expression parser
// refuses nesting a few hundred deep, and a flat chain of cases costs a comparison per
// case for every frame, so cases go into a balanced tree of `if(lt(...))`: a few
// comparisons per frame, and a depth that grows with the logarithm of the count.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zuvo {

// The case for `value` (an expression variable, "t" or "N") among `count` cases, case i
// holding from fence(i) up to fence(i + 1): "if(lt(value,fence(m)),<left>,<right>)" down
// to leaf(i). fence(0) is never asked for; values below fence(1) fall to case 0.
std::string expression_tree(std::string_view value, std::size_t count,
                            const std::function<std::string(std::size_t)>& fence,
                            const std::function<std::string(std::size_t)>& leaf);

}  // namespace zuvo
