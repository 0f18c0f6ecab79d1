// The peak search over one strip of values: the curvature estimate, the search
// that keeps the highest peaks, and the single-peak locator (area halving above
// a straight baseline). Plain functions on caller-owned arrays; any thread.
#pragma once

#include <cstdint>
#include <span>

// Fills d (size n) with the negative second difference over two points, ends
// repeated; answers its largest value, at least 0.0.
double EstimateNoise(std::span<const double> y, std::span<double> d);

// The peak whose curvature rises above the threshold at index i: its position
// and height. Answers the right end of the peak, -1 when no peak is left.
int LocatePeak(int i, int lower, std::span<const double> y, std::span<const double> d, double& position,
               double& height);

// Up to positions.size() (== heights.size()) highest peaks. order 0 keeps them in
// the order of the replacement rule, +1 by rising, -1 by falling position.
int FindPeaks(std::span<const double> y, std::span<const double> d, double threshold, std::span<double> positions,
              std::span<double> heights, int order);

// Step of a range's up-down buttons: 1, 2 or 5 times a power of ten, a hundredth
// of the span's decade; 1.0 for an empty or undefined span.
double RangeStep(double a, double b);
