// Statistics text view.
#include "documents/StatTextView.h"

#include "documents/TextViewList.h"

using namespace fw;

namespace documents {

IMPLEMENT_DYNCREATE(CStatTextView, CTextView)

using Views = TextViewList<CStatTextView>;

CStatTextView::CStatTextView() = default;

CStatTextView::~CStatTextView() { Views::Remove(this); }

int CStatTextView::OnCreate(CREATESTRUCT* cs)
{
    if (CTextView::OnCreate(cs) == -1)
        return -1;
    Views::Add(this);
    return 0;
}

void CStatTextView::OnDestroy()
{
    Views::Remove(this);
    CTextView::OnDestroy();
}

int CStatTextView::GetViewCount() { return Views::Count(); }

CStatTextView* CStatTextView::GetViewAt(int index) { return Views::At(index); }

} // namespace documents
