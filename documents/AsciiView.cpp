// ASCII output view.
#include "documents/AsciiView.h"

#include "documents/TextViewList.h"
#include "platform/framework/docview/FrameWnd.h"
#include "ui/WindowPlacement.h"

using namespace fw;

namespace documents {

// Keeps each ASCII window in the program-wide view list from its creation to its destruction,
// which is how the export finds an open target. The window's placement is restored on the first
// update and saved on destruction, under one shared entry.
IMPLEMENT_DYNCREATE(CAsciiView, CTextView)

using Views = TextViewList<CAsciiView>;

CAsciiView::CAsciiView() = default;

CAsciiView::~CAsciiView() { Views::Remove(this); }

int CAsciiView::OnCreate(CREATESTRUCT* cs)
{
    if (CTextView::OnCreate(cs) == -1)
        return -1;
    // Only a view whose base creation succeeded is listed.
    Views::Add(this);
    return 0;
}

void CAsciiView::OnInitialUpdate()
{
    CTextView::OnInitialUpdate();
    // A new window comes back where the last one was, at its own size; its frame shows it.
    if (CFrameWnd* frame = GetParentFrame()) {
        CWindowPlacement placement;
        placement.Restore(QString::fromLatin1(kPlacementEntry), frame, true, false, false);
    }
}

void CAsciiView::OnDestroy()
{
    // A hidden frame does not overwrite the saved placement.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->IsWindowVisible()) {
        CWindowPlacement placement;
        placement.Save(QString::fromLatin1(kPlacementEntry), frame);
    }
    Views::Remove(this);
    CTextView::OnDestroy();
}

int CAsciiView::GetViewCount() { return Views::Count(); }

CAsciiView* CAsciiView::GetViewAt(int index) { return Views::At(index); }

} // namespace documents
