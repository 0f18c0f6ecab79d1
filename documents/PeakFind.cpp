// Peak search.
#include "documents/PeakFind.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// A local minimum of the curvature at k (1 <= k <= n - 2).
bool IsCurvatureMinimum(std::span<const double> d, int k)
{
    // The left test is strict and the right one is not, so a flat minimum counts once, at its
    // first point: with d = 3, 1, 1, 2 index 1 qualifies and index 2 does not.
    return d[std::size_t(k - 1)] > d[std::size_t(k)] && d[std::size_t(k)] <= d[std::size_t(k + 1)];
}

} // namespace

// An isolated step of one stands out against its neighbours two points away: y = 0, 0, 1, 0, 0
// gives d = -1, 0, 2, 0, -1 and the answer 2. Near the ends the missing neighbour is replaced by
// the end value itself.
double EstimateNoise(std::span<const double> y, std::span<double> d)
{
    const int n = static_cast<int>(std::min(y.size(), d.size()));
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        const double v = 2.0 * y[std::size_t(i)] - y[std::size_t(std::max(i - 2, 0))] - y[std::size_t(std::min(i + 2, n - 1))];
        d[std::size_t(i)] = v;
        largest = std::max(largest, v);
    }
    return largest;
}

int LocatePeak(int i, int lower, std::span<const double> y, std::span<const double> d, double& position,
               double& height)
{
    const int n = static_cast<int>(std::min(y.size(), d.size()));
    int right = -1;
    for (int k = std::max(i + 1, 1); k <= n - 2; ++k)
        if (IsCurvatureMinimum(d, k)) {
            right = k;
            break;
        }
    if (right < 0) return -1;
    // Keeps at least one step between left and right, so the slope below never divides by zero.
    lower = std::clamp(lower, 0, right - 1);
    double sum = y[std::size_t(right)];
    double top = y[std::size_t(right)];
    int left = right;
    while (left > lower) {
        --left;
        sum += y[std::size_t(left)];
        top = std::max(top, y[std::size_t(left)]);
        if (left >= 1 && IsCurvatureMinimum(d, left)) break;
    }
    const double yl = y[std::size_t(left)];
    const double yr = y[std::size_t(right)];
    const double slope = (yr - yl) / (right - left);
    // The sum over all points less the sum of the straight line from yl to yr, whose mean is (yl +
    // yr) / 2 over right - left + 1 points.
    const double area = sum - (yl + yr) * (right - left + 1) / 2.0;
    height = top - yl;
    double remainder = area;
    int j = left;
    double excess = 0.0;
    for (; j <= right; ++j) {
        excess = y[std::size_t(j)] - (yl + (j - left) * slope);
        remainder -= excess;
        if (remainder < area / 2.0 || j == right) break;
    }
    // Interpolates inside the point where half the area is passed. With excesses 2, 4, 0 at 3, 4,
    // 5 the area is 6; at j = 4 the remainder is 0, so the position is 4 - ((6 - 0) - 4) / 8 =
    // 3.75. A zero excess leaves j itself.
    position = excess != 0.0 ? j - ((area - 2.0 * remainder) - excess) / (2.0 * excess) : double(j);
    return right;
}

int FindPeaks(std::span<const double> y, std::span<const double> d, double threshold, std::span<double> positions,
              std::span<double> heights, int order)
{
    const int n = static_cast<int>(std::min(y.size(), d.size()));
    const int capacity = static_cast<int>(std::min(positions.size(), heights.size()));
    if (n < 3 || capacity <= 0) return 0;
    int count = 0;
    int start = 0;
    for (;;) {
        double position = 0.0;
        double height = 0.0;
        int right = -1;
        for (int i = std::clamp(start, 0, n - 1); i < n && right < 0; ++i)
            if (d[std::size_t(i)] > threshold) {
                right = LocatePeak(i, start, y, d, position, height);
                if (right < 0) break; // a later start finds no right end either
            }
        if (right < 0) break;
        // The right end lies beyond the index that started the peak, so each round advances and
        // the loop ends.
        start = right;
        if (count < capacity) {
            positions[std::size_t(count)] = position;
            heights[std::size_t(count)] = height;
            ++count;
            continue;
        }
        // Full: the new peak displaces the first lower one, which moves on to
        // the next lower one after it, and so on; the last displaced is dropped.
        for (int k = 0; k < count; ++k)
            if (heights[std::size_t(k)] < height) {
                // With heights 5, 3, 8 and a new 6 the list becomes 6, 5, 8 and the 3 is dropped.
                std::swap(positions[std::size_t(k)], position);
                std::swap(heights[std::size_t(k)], height);
            }
    }
    if (order != 0) {
        std::vector<int> index(static_cast<std::size_t>(count));
        std::iota(index.begin(), index.end(), 0);
        // Sorting indices lets positions and heights move together; the sign of order turns the
        // comparison round.
        std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
            return order * positions[std::size_t(a)] < order * positions[std::size_t(b)];
        });
        std::vector<double> p(static_cast<std::size_t>(count)), h(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            p[std::size_t(k)] = positions[std::size_t(index[std::size_t(k)])];
            h[std::size_t(k)] = heights[std::size_t(index[std::size_t(k)])];
        }
        std::copy(p.begin(), p.end(), positions.begin());
        std::copy(h.begin(), h.end(), heights.begin());
    }
    return count;
}

double RangeStep(double a, double b)
{
    const double span = std::fabs(a - b);
    if (!std::isfinite(span) || span == 0.0) return 1.0;
    const double e = std::log10(span);
    const double k = std::trunc(e);
    const double base = std::pow(10.0, k - 2.0);
    // The fraction picks the step: a span of 250 has e = 2.398, k = 2 and f = 0.398, which lies
    // between log10 2 and log10 5, so the step is 2 * 10^0 = 2.
    const double f = e - k;
    if (f > 0.69897) return 5.0 * base;
    if (f > 0.30103) return 2.0 * base;
    return base;
}
