// Statistics text document.
#include "documents/StatTextDoc.h"

using namespace fw;

namespace documents {

IMPLEMENT_DYNCREATE(CStatTextDoc, CTextDoc)

CStatTextDoc::CStatTextDoc() { m_bRTF = FALSE; }

} // namespace documents
