// What the pane benchmarks share: the data window as a pane sees it, and a native frame
// file of any pixel type with values from a function.
#pragma once

#include "display/DispInfo.h"
#include "display/PaneView.h"
#include "documents/DataBlock.h"
#include "documents/FileHeader.h"
#include "platform/framework/FrameWnd.h"

#include <QString>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

// Stands in for the window around a pane, so that a view can be painted without the rest of the
// program. A benchmark writes limits and cursor into info, and the pane gets that same object
// through GetDispInfo; the other callbacks do nothing or answer null or empty. WriteFrameFile
// supplies the data side: a header, then the frames in order with x running fastest.
class BenchWindow : public fw::CFrameWnd, public IPaneHost
{
public:
    CDispInfo info;
    CDispInfo* GetDispInfo() override { return &info; }
    CGrafState* GetGrafState() override { return nullptr; }
    QPoint GetPaneScrollPosition() const override { return {}; }
    void SetPaneScrollPosition(QPoint, bool, bool) override {}
    void RecalcPaneLayout() override {}
    void UpdatePaneTitle() override {}
    QString GetMacroObjectName() const override { return {}; }
    void PrintPane(gdi::CDC*, gdi::CPrintInfo*) override {}
    fw::CWnd* GetNotifyWindow() override { return nullptr; }
};

// value(x, strip, frame), all from 1, stored as the pixel type.
inline bool WriteFrameFile(const QString& path, int xdim, int ydim, int frames, int32_t type,
                           const std::function<double(int, int, int)>& value)
{
    FileHeader h;
    FileHeader::NewValues v;
    v.xdim = static_cast<uint16_t>(xdim);
    v.ydim = static_cast<uint16_t>(ydim);
    v.frames = static_cast<uint32_t>(frames);
    v.dataType = type;
    v.swVersion = "bench";
    h.InitNew(v);
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(h.Bytes()), FileHeader::kSize);
    std::vector<uint8_t> frame;
    VisitPixelType(type, [&](auto zero) {
        using T = decltype(zero);
        // One buffer serves each frame in turn; the cast widens the product before it can overflow
        // an int.
        frame.resize(static_cast<std::size_t>(xdim) * ydim * sizeof(T));
        for (int f = 1; f <= frames; ++f) {
            for (int y = 1; y <= ydim; ++y)
                for (int x = 1; x <= xdim; ++x) {
                    const T t = PixelFromDouble<T>(value(x, y, f));
                    // Coordinates count from 1, so both are lowered first: with xdim 64 and a
                    // 2-byte type, x 3 on strip 2 lands at byte (64 + 2) * 2 = 132.
                    std::memcpy(&frame[((static_cast<std::size_t>(y) - 1) * xdim + x - 1) * sizeof(T)], &t, sizeof(T));
                }
            out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
    });
    // A failed open leaves the stream in its fail state through the later writes, so it also ends
    // up here as false.
    return static_cast<bool>(out);
}
