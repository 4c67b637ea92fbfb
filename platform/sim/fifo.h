// The board's sample FIFO: a bounded queue of words, oldest out first. A word
// that arrives while it is full is lost; the loss is counted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm70::sim {

class Fifo {
  public:
    explicit Fifo(std::size_t capacity) : words_(capacity) {}

    std::size_t capacity() const { return words_.size(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool full() const { return size_ == words_.size(); }
    std::size_t space() const { return words_.size() - size_; }

    // Only with space left.
    void Push(std::uint16_t word) {
        std::size_t tail = head_ + size_;
        if (tail >= words_.size()) tail -= words_.size();
        words_[tail] = word;
        ++size_;
    }

    // `n` words at the tail, each the next value of `make()`; only with that
    // much space left.
    template <class Make> void PushMany(std::size_t n, Make make) {
        Append(n, [&](std::uint16_t* at, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i)
                at[i] = make();
        });
    }

    // `n` words at the tail, written in place by `fill(words, count)` once
    // per stretch of the storage they take, in order (twice where they wrap
    // around its end); only with that much space left.
    template <class Fill> void Append(std::size_t n, Fill fill) {
        std::size_t tail = head_ + size_;
        if (tail >= words_.size()) tail -= words_.size();
        std::size_t first = std::min(n, words_.size() - tail);
        fill(words_.data() + tail, first);
        if (n > first) fill(words_.data(), n - first);
        size_ += n;
    }

    // Only when not empty.
    std::uint16_t Pop() {
        std::uint16_t word = words_[head_];
        if (++head_ == words_.size()) head_ = 0;
        --size_;
        return word;
    }

    // The oldest words, in place: at most `most`, and only as far as they
    // lie in one piece.
    std::size_t Contiguous(const std::uint16_t** first, std::size_t most) const {
        *first = words_.data() + head_;
        return std::min({size_, words_.size() - head_, most});
    }

    // Drops the `n` oldest words (1 <= n <= size()); the last one dropped.
    std::uint16_t Drop(std::size_t n) {
        head_ += n;
        if (head_ >= words_.size()) head_ -= words_.size();
        size_ -= n;
        return words_[head_ == 0 ? words_.size() - 1 : head_ - 1];
    }

    void Clear() { head_ = size_ = 0; }

  private:
    std::vector<std::uint16_t> words_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

} // namespace qm70::sim
