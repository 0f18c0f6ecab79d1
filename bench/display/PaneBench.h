// What the pane benchmarks share: a native frame file of any pixel type with values from
// a function, and a pane of a given class on it in a stub data window.
#pragma once

#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/PaneView.h"
#include "documents/DataBlock.h"
#include "documents/FileHeader.h"
#include "documents/KxdDoc.h"
#include "platform/framework/docview/CreateContext.h"
#include "platform/framework/docview/FrameWnd.h"
#include "tests/common/StubDataWindow.h"

#include <QString>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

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
        frame.resize(static_cast<std::size_t>(xdim) * ydim * sizeof(T));
        for (int f = 1; f <= frames; ++f) {
            for (int y = 1; y <= ydim; ++y)
                for (int x = 1; x <= xdim; ++x) {
                    const T t = PixelFromDouble<T>(value(x, y, f));
                    std::memcpy(&frame[((static_cast<std::size_t>(y) - 1) * xdim + x - 1) * sizeof(T)], &t,
                                sizeof(T));
                }
            out.write(reinterpret_cast<const char*>(frame.data()),
                      static_cast<std::streamsize>(frame.size()));
        }
    });
    return static_cast<bool>(out);
}

// Opens the file, makes a window fitted to it from the built-in defaults and a main pane
// of class View with that client size; null (and nothing left open) when the file does
// not open. Closing the document closes the window with it.
template <class View>
View* OpenInBenchWindow(const QString& path, QSize client, CKxdDoc** docOut, StubDataWindow** windowOut)
{
    auto* doc = new CKxdDoc;
    if (!doc->OnOpenDocument(path)) {
        delete doc;
        return nullptr;
    }
    auto* window = new StubDataWindow;
    window->Create(QStringLiteral("bench"), fw::WS_OVERLAPPEDWINDOW,
                   QRect(QPoint(0, 0), client + QSize(40, 40)), nullptr, 0);
    CGrafState defaults;
    window->info = defaults;
    window->info.InitFromDocument(PellamDisplayDocument(doc), defaults);
    window->info.m_initAutoscale = 0;
    auto* view = new View;
    view->SetPaneId(PANE_MAIN);
    fw::CCreateContext context;
    context.m_pCurrentDoc = doc;
    view->Create(QString(), fw::WS_CHILD | fw::WS_VISIBLE, QRect(QPoint(0, 0), client), window, 100,
                 &context);
    *docOut = doc;
    *windowOut = window;
    return view;
}
