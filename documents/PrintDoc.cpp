// Print-window document.
#include "documents/PrintDoc.h"

#include "documents/PrintView.h"

using namespace fw;

namespace documents {

// Starts each document in rich text and gives its first view, or null when that is another class.
IMPLEMENT_DYNCREATE(CPrintDoc, CTextDoc)

CPrintDoc::CPrintDoc() { m_bRTF = TRUE; }

CPrintView* CPrintDoc::GetView() const
{
    return GetViews().empty() ? nullptr : dynamic_cast<CPrintView*>(GetViews().front());
}

} // namespace documents
