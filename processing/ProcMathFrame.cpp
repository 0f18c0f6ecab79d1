// The Image Math tool window; see ProcMathFrame.h.
#include "processing/ProcMathFrame.h"

#include "libs/qvdp/Qvdp.h"
#include "processing/ProcMathSheet.h"
#include "processing/ProcessingServices.h"
#include "ui/LabelCtrl.h"
#include "ui/WindowPlacement.h"

#include <QMainWindow>
#include <QVBoxLayout>

using namespace fw;

// to_array counts the rows: one more or less than the declaration names does not build.
const std::array<MathOperatorButton, 16> kMathOperatorButtons = std::to_array<MathOperatorButton>({
    {1943, "Addition", "+", IMAGEMATH_ADDITION, false},
    {1963, "Subtraction", "-", IMAGEMATH_SUBTRACTION, false},
    {1957, "Multiplication", "*", IMAGEMATH_MULTIPLICATION, false},
    {1950, "Division", "/", IMAGEMATH_DIVISION, false},
    {1956, "MIN", "MIN", IMAGEMATH_MIN, false},
    {1954, "MAX", "MAX", IMAGEMATH_MAX, false},
    {1945, "AND", "AND", IMAGEMATH_AND, false},
    {1960, "OR", "OR", IMAGEMATH_OR, false},
    {1964, "Exclusive OR", "XOR", IMAGEMATH_XOR, false},
    {1952, "Log10", "Log10", IMAGEMATH_LOG10, true},
    {1958, "Natural Log", "LN", IMAGEMATH_NATURALLOG, true},
    {1962, "Square Root", "SQRT", IMAGEMATH_SQUAREROOT, true},
    {1961, "Squared", "SQUARED", IMAGEMATH_SQUARED, true},
    {1941, "Absolute Value", "ABS", IMAGEMATH_ABSOLUTE, true},
    {1947, "Complement", "COMP", IMAGEMATH_COMPLEMENT, true},
    {1959, "NOT", "NOT", IMAGEMATH_NOT, true},
});

namespace {
// Set by the constructor and cleared when the window or the object goes; this is what keeps the
// tool to one at a time.
CpProcMathFrame* g_current = nullptr;
constexpr int kStripHeight = 50;
// Must stay equal to the name id in kIdsA of ProcMathPages.cpp, or Open cannot find the field it
// gives the focus to.
constexpr UINT kFirstControl = 1851; // page A's file name
const QString kPlacement = QStringLiteral("ProcMath");
} // namespace

CpProcMathFrame* CpProcMathFrame::Current()
{
    return g_current;
}

CpProcMathFrame* CpProcMathFrame::Open(CWnd* parent)
{
    // A second call hands back the open tool as it is, without creating another.
    if (g_current) return g_current;
    auto* frame = new CpProcMathFrame;
    // Build needs the window's client area, so it runs only after Create has succeeded.
    if (!frame->Create(QStringLiteral("Math"), WS_POPUP | WS_CAPTION | WS_SYSMENU, QRect(), parent) ||
        !frame->Build()) {
        frame->DestroyWindow();
        return nullptr;
    }
    frame->ShowWindow(SW_SHOW);
    // Opened from the menu, the tool takes the keyboard at once: Escape closes it.
    if (QWidget* w = frame->GetSafeHwnd()) {
        w->raise();
        w->activateWindow();
        if (frame->m_sheet)
            if (QWidget* first = frame->m_sheet->pageA.GetControl(kFirstControl)) first->setFocus(Qt::ActiveWindowFocusReason);
    }
    return frame;
}

CpProcMathFrame::CpProcMathFrame()
{
    // The object is deleted along with its window, so it has to be made with new, as Open does.
    m_bAutoDelete = TRUE;
    g_current = this;
}

CpProcMathFrame::~CpProcMathFrame()
{
    if (g_current == this) g_current = nullptr;
}

bool CpProcMathFrame::Build()
{
    QWidget* client = GetClientWidget();
    if (!client) return false;
    m_sheet = new CpProcMathSheet(*this);
    m_sheet->SetDeleteOnDestroy(true);
    m_sheet->SetOwnerPointer(&m_sheet);
    if (!m_sheet->Create(this, false)) {
        m_sheet = nullptr;
        return false;
    }
    // The sheet lives inside the tool window, the formula strip below it.
    QWidget* sheetWidget = m_sheet->GetSafeHwnd();
    // Qt::Widget turns the sheet from a window of its own into a child. Changing the parent hides
    // a widget in Qt, hence the show() further down.
    sheetWidget->setParent(client, Qt::Widget);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sheetWidget);
    m_strip = new ui::CLabelCtrl(kFormulaStrip, client);
    m_strip->setFixedHeight(kStripHeight);
    layout->addWidget(m_strip);
    sheetWidget->show();
    // The size hint is raised to at least 380 by 420: a hint of 300 x 500 becomes 380 x 500.
    if (QWidget* window = GetSafeHwnd()) window->resize(window->sizeHint().expandedTo(QSize(380, 420)));
    m_sheet->ProposeActiveDocument();
    // The strip did not exist while the sheet was being created, and SetFormula drops text without
    // a strip, so the formula is set once more here.
    SetFormula(m_sheet->Formula());
    CWindowPlacement().Restore(kPlacement, this, true, false, false);
    // Switched off as the last step, so a Build that failed earlier leaves the menu command
    // usable. OnClose switches it on again.
    if (IProcessingServices* s = GetProcessingServices()) s->SetCommandEnable(kCommand, false);
    return true;
}

void CpProcMathFrame::SetFormula(const QString& text)
{
    if (m_strip) m_strip->setText(text);
}

QString CpProcMathFrame::FormulaText() const
{
    return m_strip ? m_strip->text() : QString();
}

// Looks the operator up in the button table; an unknown number changes nothing.
void CpProcMathFrame::SetOperation(int32_t op)
{
    for (const MathOperatorButton& b : kMathOperatorButtons) {
        if (b.operation != op) continue;
        symbol = QLatin1String(b.symbol);
        unary = b.unary;
        operation = op;
        if (m_sheet) {
            // Page B reads unary back from this frame, so the three fields above must be set
            // before this call.
            m_sheet->pageB.ApplyEnabling();
            m_sheet->Changed(true);
        }
        return;
    }
}

void CpProcMathFrame::OnClose()
{
    // The placement is read from the live window, so it is saved before anything is destroyed.
    CWindowPlacement().Save(kPlacement, this);
    if (IProcessingServices* s = GetProcessingServices()) s->SetCommandEnable(kCommand, true);
    if (m_sheet) m_sheet->DestroyWindow();
    DestroyWindow();
}

void CpProcMathFrame::PostNcDestroy()
{
    // Cleared before the base call, since the object may be deleted in there and no member can be
    // touched afterwards.
    if (g_current == this) g_current = nullptr;
    CMiniFrameWnd::PostNcDestroy();
}
