#pragma once

// A small generator of our own, so one seed gives the same field on every
// run and every platform, and a stable text hash to seed it (the
// per-process qHash would give another field each run).

#include <QString>

#include <cstdint>

class EffectRandom
{
public:
    explicit EffectRandom(std::uint64_t seed) : m_state(seed) {}
    // A seed from the process-wide random source.
    static EffectRandom unseeded();

    // SplitMix64.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 <= result < 1
    double nextDouble() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    // 0 <= result < max (max > 0)
    int nextInt(int max) { return max <= 0 ? 0 : int(next() % std::uint64_t(max)); }

private:
    std::uint64_t m_state;
};

// 64-bit FNV-1a over the UTF-8 bytes of the text.
std::uint64_t stableTextHash(const QString &text);
