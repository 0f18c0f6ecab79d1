/*
 * Implements small classes that tests can create by name: a document that stores its text as
 * UTF-8, a view that logs updates before passing them to its base, and a scroll view that can
 * refuse horizontal scrolling.
 */
#include "tests/platform/framework/TestClasses.h"

#include <QIODevice>

using namespace fw;

IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
IMPLEMENT_DYNCREATE(CTestView, CView)
IMPLEMENT_DYNCREATE(CTestScrollView, CScrollView)
IMPLEMENT_DYNCREATE(CTestChildFrame, CMDIChildWnd)

BOOL CTestDoc::Serialize(QIODevice& device, BOOL storing)
{
    // QIODevice::write returns -1 on failure, so an empty document, which writes 0 bytes, still
    // counts as saved.
    if (storing)
        return device.write(content.toUtf8()) >= 0;
    content = QString::fromUtf8(device.readAll());
    return TRUE;
}

void CTestView::OnInitialUpdate()
{
    ++initialUpdates;
    CView::OnInitialUpdate();
}

void CTestView::OnUpdate(CView* sender, LPARAM hint, CObject* object)
{
    updates.push_back({sender, hint, object});
    CView::OnUpdate(sender, hint, object);
}

// The low byte of the code is the horizontal part and the high byte the vertical one, with 0xFF
// for no movement. Only a purely horizontal scroll is refused.
BOOL CTestScrollView::OnScroll(UINT scrollCode, UINT pos, BOOL doScroll)
{
    // A pane that follows vertical scrolling only.
    if (refuseHorizontal && (scrollCode & 0xFF) != 0xFF && ((scrollCode >> 8) & 0xFF) == 0xFF)
        return FALSE;
    return CScrollView::OnScroll(scrollCode, pos, doScroll);
}
