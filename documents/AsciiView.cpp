// ASCII output view.
#include "documents/AsciiView.h"

#include "documents/TextViewList.h"

using namespace fw;

namespace documents {

IMPLEMENT_DYNCREATE(CAsciiView, CTextView)

using Views = TextViewList<CAsciiView>;

CAsciiView::CAsciiView() = default;

CAsciiView::~CAsciiView() { Views::Remove(this); }

int CAsciiView::OnCreate(CREATESTRUCT* cs)
{
    if (CTextView::OnCreate(cs) == -1)
        return -1;
    Views::Add(this);
    return 0;
}

void CAsciiView::OnDestroy()
{
    Views::Remove(this);
    CTextView::OnDestroy();
}

int CAsciiView::GetViewCount() { return Views::Count(); }

CAsciiView* CAsciiView::GetViewAt(int index) { return Views::At(index); }

} // namespace documents
