// The blemish process: columns the pattern marks as bad are rebuilt in every row by
// linear interpolation between the nearest good columns on either side.
// Runs on the caller's thread.
#include "libs/qvdp/PixelIo.h"
#include "libs/qvdp/Process.h"

#include <algorithm>
#include <cstring>

namespace qvdp {

namespace {

// The repair plan: per bad column four doubles, the column, its nearest good neighbours
// (-1 where there is none) and the weight of the right one.
constexpr size_t kPlanStep = 4;

template <typename T>
QVDP_KERNEL void RepairRows(LooseT<T>* frame, size_t width, size_t height, const std::vector<double>& plan)
{
    for (size_t y = 0; y < height; ++y) {
        LooseT<T>* row = frame + y * width;
        for (size_t i = 0; i < plan.size(); i += kPlanStep) {
            const auto column = static_cast<ptrdiff_t>(plan[i]);
            const auto left = static_cast<ptrdiff_t>(plan[i + 1]),
                       right = static_cast<ptrdiff_t>(plan[i + 2]);
            double v;
            if (left >= 0 && right >= 0)
                v = static_cast<double>(row[left]) +
                    plan[i + 3] * (static_cast<double>(row[right]) - static_cast<double>(row[left]));
            else
                v = static_cast<double>(row[left >= 0 ? left : right]);
            row[column] = FromDouble<T>(v);
        }
    }
}

} // namespace

int32_t RunBlemishRemoval(Process& p, void* source)
{
    void* dest = p.destPtr ? p.destPtr : source;
    const int32_t type = p.SourceType();
    const int32_t width = p.header.xPixels, height = p.header.yPixels;
    if (!source || width <= 0 || height <= 0 || !IsPixelType(type)) return 0;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * PixelBytes(type);
    if (dest != source) {
        if (Overlap(source, bytes, dest, bytes)) return 0;
        std::memcpy(dest, source, bytes);
    }

    // Columns past the pattern count as good; a frame without any good column stays as it is.
    // The plan lives in the process's working memory: it keeps its capacity from frame to frame.
    std::vector<double>& plan = p.rows;
    plan.clear();
    const int32_t marked = static_cast<int32_t>(std::min<size_t>(p.blemishColumns.size(), size_t(width)));
    auto good = [&](int32_t c) { return c >= marked || !p.blemishColumns[static_cast<size_t>(c)]; };
    for (int32_t c = 0; c < marked; ++c) {
        if (good(c)) continue;
        int32_t l = c - 1, r = c + 1;
        while (l >= 0 && !good(l))
            --l;
        while (r < width && !good(r))
            ++r;
        if (r >= width) r = -1;
        if (l < 0 && r < 0) break;
        const double weight = (l >= 0 && r >= 0) ? double(c - l) / double(r - l) : 0.0;
        plan.insert(plan.end(), {double(c), double(l), double(r), weight});
    }
    if (plan.empty()) return 1;
    DispatchPixel(type, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        RepairRows<T>(static_cast<LooseT<T>*>(dest), static_cast<size_t>(width), static_cast<size_t>(height),
                      plan);
    });
    return 1;
}

} // namespace qvdp
