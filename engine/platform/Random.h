// The process-wide random generator, seeded from the clock at start.
#pragma once

#include <cstdint>
#include <random>

namespace platform {
std::mt19937_64 &Generator();
void Randomize(uint64_t seed);  // for tests that need a repeatable sequence
void Randomize();               // from the clock again, as at start
}  // namespace platform

double Random();                          // [0, 1)
int32_t Random(int32_t n);                // 0 .. n-1 (0 when n <= 0)
double RandG(double mean, double stdDev); // Gaussian
