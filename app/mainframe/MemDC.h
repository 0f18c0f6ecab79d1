// Off-screen drawing for flicker-free painting: callers draw in the target's coordinates
// into a memory bitmap that is copied to the target when the object goes. A printing
// target is drawn on directly. Lives on the thread that paints.
#pragma once

#include "platform/gdi/DC.h"

#include <QRect>
#include <memory>

class CMemDC
{
public:
    // area: the part of the target (its logical coordinates) that will be painted.
    CMemDC(gdi::CDC& target, const QRect& area);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // Where to draw: the memory bitmap, or the target itself when printing.
    gdi::CDC& DC() { return m_offscreen ? *m_memory : m_target; }
    gdi::CDC* operator->() { return &DC(); }
    bool IsOffscreen() const { return m_offscreen; }
    const QRect& Area() const { return m_area; }

private:
    gdi::CDC& m_target;
    std::unique_ptr<gdi::CDC> m_memory;
    QRect m_area;
    bool m_offscreen;
};
