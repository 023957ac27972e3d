#pragma once
// What every fuzz target shares: a check that stops the run with the failed
// condition, and a small deterministic random source drawn from the input, so
// that a saved crash replays the same way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quillbay::fuzz {

[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

// Takes bytes from the front of the input for the target's own choices.
class InputStream {
public:
    InputStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    std::string_view rest() const { return {reinterpret_cast<const char*>(data_), size_}; }
    std::string_view take(std::size_t count) {
        if (count > size_) count = size_;
        std::string_view taken(reinterpret_cast<const char*>(data_), count);
        data_ += count;
        size_ -= count;
        return taken;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// splitmix64: split points and other choices that depend only on a seed.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(next() % bound); }

private:
    std::uint64_t state_;
};

inline std::uint64_t hash_bytes(std::string_view bytes) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

}  // namespace quillbay::fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::quillbay::fuzz::fail(#condition, __FILE__, __LINE__))
