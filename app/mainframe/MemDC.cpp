// Off-screen device context.
#include "app/mainframe/MemDC.h"

CMemDC::CMemDC(gdi::CDC& target, const QRect& area)
    : m_target(target), m_area(area.normalized()), m_offscreen(!target.IsPrinting())
{
    if (!m_offscreen) return;
    m_memory = gdi::CDC::CreateMemoryDC(m_area.size());
    // The bitmap's origin is the area's corner, so callers keep the target's coordinates.
    m_memory->SetWindowOrg(m_area.left(), m_area.top());
}

CMemDC::~CMemDC()
{
    if (!m_offscreen || !m_memory) return;
    m_target.BitBlt(m_area.left(), m_area.top(), m_area.width(), m_area.height(), *m_memory, m_area.left(),
                    m_area.top(), gdi::SRCCOPY);
}
