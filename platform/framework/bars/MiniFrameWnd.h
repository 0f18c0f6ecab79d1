// A small tool-window frame with a thin caption (floating palettes and tool boxes),
// owned by the main window and kept above it. UI thread only.
#pragma once

#include "platform/framework/docview/FrameWnd.h"

namespace fw {

class CMiniFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMiniFrameWnd)
public:
    CMiniFrameWnd();
    // Creates the tool window owned by pParent's top-level window.
    BOOL Create(const QString& title, DWORD style, const QRect& rect, CWnd* pParent = nullptr, UINT nID = 0,
                void* createParams = nullptr) override;

protected:
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
};

} // namespace fw
