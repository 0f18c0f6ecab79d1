// Autoscale of a data window's intensity limits: exact minimum and maximum, or the
// 5 %/95 % range of a sorted sample. The scans run over native pixel values, one
// instantiation per pixel type. User-interface thread (the data window's commands).
#pragma once

#include "display/DispInfo.h"

#include <cstddef>
#include <cstdint>

// Widens range over count consecutive pixels of the type (1-7); other types leave it.
void ScanMinMax(int dataType, DRange& range, const void* pixels, std::size_t count);
// Copies count pixels taken every stride-th pixel; answers 0.
int GatherSamples(void* destination, const void* source, std::size_t count, std::size_t stride, int dataType);
// Sorts count samples of the type ascending (NaN last).
void SortSamples(int dataType, void* buffer, std::size_t count);
// (sample[high] - sample[low]) x 0.1 in the sample's type.
double PercentileSpread(int dataType, const void* sorted, std::size_t highIndex, std::size_t lowIndex);
// The 5 %/95 % range of the samples (sorted in place); types outside 1-7 leave range.
void FindPercentileRange(void* buffer, std::size_t bytes, DRange& range, int dataType);

// The percentile indices of n samples: the single-precision factors times n, formed
// in double precision and truncated, so n = 10000 gives 500 and 9499.
inline std::size_t PercentileLowIndex(std::size_t n)
{
    return static_cast<std::size_t>(static_cast<double>(n) * static_cast<double>(0.05f));
}
inline std::size_t PercentileHighIndex(std::size_t n)
{
    return static_cast<std::size_t>(static_cast<double>(n) * static_cast<double>(0.95f));
}
