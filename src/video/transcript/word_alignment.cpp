#include "video/transcript/word_alignment.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>

namespace zuvo {
namespace {

// Each distinct key becomes a small integer, so the inner loop compares integers.
struct KeyCodes {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> second;
};

KeyCodes encode_keys(std::span<const std::string_view> first, std::span<const std::string_view> second) {
  std::unordered_map<std::string_view, std::uint32_t> codes;
  codes.reserve(first.size() + second.size());
  const auto encode = [&](std::span<const std::string_view> keys) {
    std::vector<std::uint32_t> out;
    out.reserve(keys.size());
    for (const auto key : keys) {
      out.push_back(codes.try_emplace(key, static_cast<std::uint32_t>(codes.size())).first->second);
    }
    return out;
  };
  KeyCodes out;
  out.first = encode(first);
  out.second = encode(second);
  return out;
}

// One bit per cell (i, j), 1 <= i <= n, 1 <= j <= m: whether L[i-1][j] < L[i][j-1].
// That is all the walk-back needs of the table besides the elements themselves,
// so two rolling rows of counters replace the (n + 1)(m + 1) counters of the full table.
class StepBits {
 public:
  StepBits(std::size_t rows, std::size_t columns)
      : words_per_row_((columns + 63) / 64), bits_(checked_words(rows, words_per_row_), 0) {}

  std::uint64_t* row(std::size_t i) { return bits_.data() + (i - 1) * words_per_row_; }
  bool get(std::size_t i, std::size_t j) const {
    const std::size_t bit = j - 1;
    return (bits_[(i - 1) * words_per_row_ + bit / 64] >> (bit % 64)) & 1u;
  }

 private:
  static std::size_t checked_words(std::size_t rows, std::size_t words_per_row) {
    if (rows > std::numeric_limits<std::size_t>::max() / words_per_row) throw std::bad_alloc();
    return rows * words_per_row;
  }

  std::size_t words_per_row_;
  std::vector<std::uint64_t> bits_;
};

}  // namespace

std::vector<bool> align_word_sequences(std::span<const std::string_view> first,
                                       std::span<const std::string_view> second) {
  const std::size_t n = first.size();
  const std::size_t m = second.size();
  std::vector<bool> mask(n, false);
  if (n == 0 || m == 0) return mask;

  const KeyCodes codes = encode_keys(first, second);
  StepBits steps(n, m);
  // Counters never exceed min(n, m), which stays far below 2^32 whenever the bits fit in memory.
  std::vector<std::uint32_t> previous(m + 1, 0);
  std::vector<std::uint32_t> current(m + 1, 0);
  for (std::size_t i = 1; i <= n; ++i) {
    const std::uint32_t a = codes.first[i - 1];
    std::uint64_t* row_bits = steps.row(i);
    current[0] = 0;
    // 64 cells per bit word, so the inner loop has no bookkeeping of its own.
    for (std::size_t block_start = 1; block_start <= m; block_start += 64) {
      const std::size_t block_end = std::min(block_start + 64, m + 1);
      std::uint64_t word = 0;
      for (std::size_t j = block_start; j < block_end; ++j) {
        const std::uint32_t up = previous[j];
        const std::uint32_t left = current[j - 1];
        current[j] = a == codes.second[j - 1] ? previous[j - 1] + 1 : std::max(up, left);
        word |= static_cast<std::uint64_t>(up < left) << (j - block_start);
      }
      row_bits[(block_start - 1) / 64] = word;
    }
    std::swap(previous, current);
  }

  std::size_t i = n;
  std::size_t j = m;
  while (i > 0 && j > 0) {
    if (codes.first[i - 1] == codes.second[j - 1]) {
      mask[i - 1] = true;
      --i;
      --j;
    } else if (steps.get(i, j)) {
      --j;
    } else {
      --i;
    }
  }
  return mask;
}

}  // namespace zuvo
