// The 8-bit pictures of the TIFF writer: frames through the display bitmap's
// intensity table, as a window shows them, and the writer's settings taken from
// a window's display state. The application hands them to the TIFF documents at
// start-up. User-interface thread.
#pragma once

#include "documents/TiffDoc.h"

#include <cstdint>
#include <memory>

class CDispInfo;

Tif8Settings Tif8SettingsOf(const CDispInfo& info);
// Null when no bitmap of that size could be made.
std::unique_ptr<ITif8Picture> MakeTif8Picture(int32_t width, int32_t rows, int32_t paletteType);
