// Statistics text view.
#include "documents/StatTextView.h"

#include "documents/TextViewList.h"
#include "documents/TextWnd.h"
#include "platform/framework/docview/FrameWnd.h"
#include "ui/WindowPlacement.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextEdit>

using namespace fw;

namespace documents {

IMPLEMENT_DYNCREATE(CStatTextView, CTextView)

using Views = TextViewList<CStatTextView>;

namespace {
constexpr int kPointSize = 10;
constexpr int kTabColumns = 8;
// A full report's widest lines and a frame's record and a half.
constexpr int kColumns = 80;
constexpr int kLines = 28;
} // namespace

CStatTextView::CStatTextView() = default;

CStatTextView::~CStatTextView() { Views::Remove(this); }

int CStatTextView::OnCreate(CREATESTRUCT* cs)
{
    if (CTextView::OnCreate(cs) == -1)
        return -1;
    Views::Add(this);
    return 0;
}

void CStatTextView::OnInitialUpdate()
{
    CTextView::OnInitialUpdate();
    // The reports line their values up with tabs at every eighth character, as a plain
    // text file shows them: a fixed-pitch font keeps the columns.
    if (QTextEdit* edit = GetRichEditCtrl().widget()) {
        QFont font(QStringLiteral("Courier New"));
        font.setPointSize(kPointSize);
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        edit->setFont(font);
        edit->document()->setDefaultFont(font);
        edit->setTabStopDistance(kTabColumns * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
        edit->setLineWrapMode(QTextEdit::NoWrap);
    }
    // A new window comes back where the last one was, at its own size; its frame shows it.
    if (CFrameWnd* frame = GetParentFrame()) {
        if (auto* text = dynamic_cast<CTextWnd*>(frame)) text->SizeForText(kColumns, kLines);
        CWindowPlacement placement;
        placement.Restore(QString::fromLatin1(kPlacementEntry), frame, true, false, false);
    }
}

void CStatTextView::OnDestroy()
{
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->IsWindowVisible()) {
        CWindowPlacement placement;
        placement.Save(QString::fromLatin1(kPlacementEntry), frame);
    }
    Views::Remove(this);
    CTextView::OnDestroy();
}

int CStatTextView::GetViewCount() { return Views::Count(); }

CStatTextView* CStatTextView::GetViewAt(int index) { return Views::At(index); }

} // namespace documents
