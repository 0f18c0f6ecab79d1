// Print frame.
#include "documents/PrintWnd.h"

using namespace fw;

namespace documents {

IMPLEMENT_DYNCREATE(CPrintWnd, CTextWnd)

CPrintWnd::CPrintWnd() = default;

} // namespace documents
