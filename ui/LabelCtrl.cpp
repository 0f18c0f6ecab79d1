// The word-wrapped label; see LabelCtrl.h.
#include "ui/LabelCtrl.h"

#include "platform/framework/base/Wnd.h"

namespace ui {

CLabelCtrl::CLabelCtrl(unsigned id, QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    setContentsMargins(10, 5, 10, 5);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Plain format shows a text with angle brackets as it stands; by default QLabel may take it
    // for markup.
    setTextFormat(Qt::PlainText);
    fw::CWnd::SetWidgetCtrlID(this, id);
}

} // namespace ui
