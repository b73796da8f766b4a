/*
 * Keeps one 64-bit Mersenne Twister for the process, seeded from the steady and system clocks
 * together. Random, the ranged Random and RandG draw from it through the standard distributions.
 */
#include "Random.h"

#include <chrono>

namespace platform {
namespace {
uint64_t clockSeed()
{
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
}
}  // namespace

std::mt19937_64 &Generator()
{
    // A function-local static, so the generator is created and seeded on the first call.
    static std::mt19937_64 gen(clockSeed());
    return gen;
}
void Randomize(uint64_t seed) { Generator().seed(seed); }
void Randomize() { Generator().seed(clockSeed()); }
}  // namespace platform

double Random()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(platform::Generator());
}

int32_t Random(int32_t n)
{
    // A non-positive n returns 0 without a draw, leaving the sequence unchanged.
    if (n <= 0)
        return 0;
    return std::uniform_int_distribution<int32_t>(0, n - 1)(platform::Generator());
}

double RandG(double mean, double stdDev)
{
    return std::normal_distribution<double>(mean, stdDev)(platform::Generator());
}
