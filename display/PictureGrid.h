// The screen grid of a zoomed picture: which picture pixel each device pixel shows. The
// image view's paints, its repaints of a part and the readout of a click all count with it,
// so what is read at a point is what is drawn there, at any zoom and scroll position.
#pragma once

#include <algorithm>
#include <cmath>

namespace picture_grid {

// The picture pixel (from 0) under the centre of device pixel `device`, counted from the
// picture's top-left corner, at a zoom above 0.
inline int PixelAt(int device, double zoom)
{
    const double v = std::floor((device + 0.5) / zoom);
    return static_cast<int>(std::clamp(v, -2147483647.0, 2147483647.0));
}

// The first device pixel that shows picture pixel `pixel` or one after it.
inline int FirstDeviceOf(int pixel, double zoom)
{
    int d = static_cast<int>(std::clamp(std::ceil(pixel * zoom - 0.5), -2147483647.0, 2147483646.0));
    // The estimate may round the other way than PixelAt at an exact tie: a step settles it.
    for (int i = 0; i < 2 && PixelAt(d - 1, zoom) >= pixel; ++i)
        --d;
    for (int i = 0; i < 2 && PixelAt(d, zoom) < pixel; ++i)
        ++d;
    return d;
}

} // namespace picture_grid
