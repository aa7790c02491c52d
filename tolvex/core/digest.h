// A 64-bit digest of bytes and numbers (FNV-1a): the same value on every target for the same
// input, for telling whether what made a result has changed. Not a protection against anyone.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tolvex {

class digest {
public:
    void add_byte(uint8_t byte) {
        value_ ^= byte;
        value_ *= 0x100000001b3ull;
    }
    void add_bytes(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) add_byte(bytes[i]);
    }
    // A number as its eight bytes, lowest first.
    void add_number(uint64_t number) {
        for (int i = 0; i < 8; ++i) add_byte(static_cast<uint8_t>(number >> (8 * i)));
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 0xcbf29ce484222325ull;
};

} // namespace tolvex
