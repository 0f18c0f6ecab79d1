// Interim data view.
#include "app/InterimDataView.h"

#include "documents/PellamDoc.h"
#include "platform/gdi/DC.h"

using namespace fw;

// Lets the framework create the view from its runtime class.
IMPLEMENT_DYNCREATE(CInterimDataView, CView)

void CInterimDataView::OnDraw(gdi::CDC* dc)
{
    QString text = GetDocument() ? GetDocument()->GetTitle() : QString();
    // Other document types show only their title, and a view without a document draws an empty
    // text.
    if (auto* data = dynamic_cast<CPellamDoc*>(GetDocument())) {
        const auto dims = data->GetDimensions();
        text += QStringLiteral("  %1 x %2").arg(dims[0]).arg(dims[1]);
    }
    dc->TextOut(8, 8, text);
}
