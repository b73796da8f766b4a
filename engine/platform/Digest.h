// A 128-bit digest of bytes, for telling states in memory apart quickly (not
// for files, nor against tampering). Every 8-byte word goes into two lanes;
// each step is a bijection of the lane for a given word (xor, multiply by an
// odd number, rotate), so a change of one word always shows, and a change
// that cancels out needs both lanes to meet by chance.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Spreads every bit of h over all 64 (the finaliser of MurmurHash3); a bijection.
inline uint64_t MixBits(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

struct TDigest {
    uint64_t A = 0;
    uint64_t B = 0;
    bool operator==(const TDigest &) const = default;
};

class TDigester {
public:
    // Each call counts its own length, so the calls' lengths are part of what is digested.
    void Add(const void *Data, size_t Size)
    {
        const auto *p = static_cast<const unsigned char *>(Data);
        size_t k = 0;
        for (; k + 8 <= Size; k += 8) {
            uint64_t w;
            std::memcpy(&w, p + k, 8);
            Word(w);
        }
        uint64_t tail = 0;
        if (Size > k)
            std::memcpy(&tail, p + k, Size - k);
        Word(tail ^ uint64_t(Size) << 56 ^ uint64_t(Size) * K3);
    }
    template <class T>
    void AddValue(const T &V)
    {
        Add(&V, sizeof V);
    }
    TDigest Result() const
    {
        // A bijection of (a, b): the result differs wherever a lane does.
        const uint64_t x = m_a ^ MixBits(m_b);
        const uint64_t y = m_b ^ MixBits(x);
        return {MixBits(x), MixBits(y)};
    }

private:
    static constexpr uint64_t K1 = 0x9E3779B97F4A7C15ull;
    static constexpr uint64_t K2 = 0xC2B2AE3D27D4EB4Full;
    static constexpr uint64_t K3 = 0x165667B19E3779F9ull;
    uint64_t m_a = K3;
    uint64_t m_b = K1;

    void Word(uint64_t w)
    {
        m_a = std::rotl((m_a ^ w) * K1, 31);
        m_b = std::rotl((m_b ^ std::rotl(w, 23)) * K2, 29);
    }
};
