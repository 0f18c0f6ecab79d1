/*
 * Shows the cursor position, data value, zoom and region of the active data window in a small tool
 * window. Update messages name a window; OnUpdateInfo has the host look it up, and ShowWindowInfo
 * rewrites the text lines from its display state. An event filter and Reactivate work through a
 * shared flag and a remembered window to give activation back after a click or move. FormatValue
 * and FitNumber squeeze numbers into a fixed width, and PlaceBesideMainWindow finds a free spot
 * for a tool window.
 */
#include "display/dialogs/InfoBox.h"

#include "display/DispInfo.h"
#include "display/dialogs/LayoutHost.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/CLocale.h"
#include "ui/AppStrings.h"
#include "ui/PrivateMessages.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

using namespace fw;

const char* const CInfoBox::kSection = "InfoBox";
const char* const CInfoBox::kStateKey = "State";
const char* const CInfoBox::kPlacementKey = "Infobox";

namespace {

QString C(const char* fmt, auto... args) { return QString::fromStdString(win32::FormatC(fmt, args...)); }

QString Trimmed(QString s) { return s.trimmed(); }

// Parses the finished text, not the number, so results such as "0.00" or "-0.00" can be replaced
// by a plain "0". Text that does not parse is not zero.
bool ReadsAsZero(const QString& text)
{
    const auto v = win32::ParseDoubleC(text.toStdString());
    return v && *v == 0.0;
}

// Characters before the decimal point, sign included.
int IntegerWidth(const QString& fixed)
{
    // "-123.45" gives 4; text without a point counts in full.
    const QString t = fixed.trimmed();
    const int dot = t.indexOf(QLatin1Char('.'));
    return dot < 0 ? t.size() : dot;
}

void StripTrailingZeros(QString& mantissa)
{
    // Without a point the zeros belong to the integer and must stay: "100" is left alone, while
    // "2.500" becomes "2.5" and "3.00" becomes "3".
    if (!mantissa.contains(QLatin1Char('.'))) return;
    while (mantissa.endsWith(QLatin1Char('0')))
        mantissa.chop(1);
    if (mantissa.endsWith(QLatin1Char('.'))) mantissa.chop(1);
}

} // namespace

// The box hands activation and focus back to the window the user works in.
class InfoBoxActivationFilter : public QObject
{
public:
    // The box's widget is the parent, so Qt deletes the filter together with the widget it
    // watches.
    explicit InfoBoxActivationFilter(CInfoBox* box) : QObject(box->GetSafeHwnd()), m_box(box) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::WindowActivate:
            // A window remembered earlier is kept; the main window is only the fallback.
            if (!m_box->m_pPrevActive && AfxGetMainWnd()) m_box->m_pPrevActive = AfxGetMainWnd()->GetSafeHwnd();
            m_box->m_bReactivate = true;
            // Queued, so that activation is handed back after Qt has finished delivering this
            // event. With the filter as context, the call is dropped if the filter is gone by
            // then.
            QMetaObject::invokeMethod(this, [box = m_box] { box->Reactivate(); }, Qt::QueuedConnection);
            break;
        // A press only arms the flag; the matching release hands activation back, so the box can
        // still be dragged in between.
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
            m_box->m_bReactivate = true;
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonRelease:
            m_box->Reactivate();
            break;
        case QEvent::Move:
            // The first move is neither saved nor answered with a reactivation; later ones are
            // taken as the user's.
            if (m_box->m_bFirstMove) {
                m_box->m_bFirstMove = false;
                break;
            }
            m_box->SavePlacement();
            m_box->m_bReactivate = true;
            m_box->Reactivate();
            break;
        case QEvent::Resize:
            // Size changes while the box is hidden do not overwrite the stored placement.
            if (m_box->GetSafeHwnd()->isVisible()) m_box->SavePlacement();
            break;
        default:
            break;
        }
        // The filter only watches: the events go on to the widget.
        return false;
    }

private:
    CInfoBox* m_box;
};

CInfoBox::CInfoBox(CWnd** ownerRef, CWnd* parent) : CDialog(IDD, parent), m_ppOwnerRef(ownerRef)
{
    SetOwnerPointer(ownerRef);
}

CInfoBox::~CInfoBox()
{
    // Clears the owner's pointer only while it still points here, so a newer box stored in it is
    // left alone.
    if (m_ppOwnerRef && *m_ppOwnerRef == this) *m_ppOwnerRef = nullptr;
    delete m_activationFilter.data();
}

BOOL CInfoBox::Create(CWnd* parent, bool visible)
{
    // Created hidden whatever the caller asked for, because changing window flags hides a widget
    // in Qt; it is shown at the end, once the flags and the filter are in place.
    if (!CDialog::Create(parent, false)) return FALSE;
    QWidget* w = GetSafeHwnd();
    w->setWindowFlag(Qt::Tool, true);
    w->setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    w->setFocusPolicy(Qt::NoFocus);
    m_activationFilter = new InfoBoxActivationFilter(this);
    w->installEventFilter(m_activationFilter);
    if (visible) w->show();
    return TRUE;
}

void CInfoBox::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    for (UINT id = kFirstLine; id <= kLastLine; ++id) {
        auto* line = new QLabel(area);
        line->setMinimumWidth(380);
        line->setTextFormat(Qt::PlainText);
        layout->addWidget(AddControl(id, line));
    }
    area->setWindowTitle(QStringLiteral("Info"));
}

BOOL CInfoBox::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Without a stored placement the box goes to the bottom right of the main window; Restore is
    // called in either case.
    CWindowPlacement placement;
    if (!placement.Read(app::LoadAppString(app::IDS_WINDOWS_SECTION), QString::fromLatin1(kPlacementKey)))
        PlaceBesideMainWindow(this, -1);
    placement.Restore(QString::fromLatin1(kPlacementKey), this, false, false, false);
    m_strTitle = GetWindowText();
    if (m_strTitle.isEmpty()) m_strTitle = QStringLiteral("Info");
    ILayoutHost* host = GetLayoutHost();
    ShowWindowInfo(host ? host->ActiveDataWindow() : nullptr);
    if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(QString::fromLatin1(kSection), QString::fromLatin1(kStateKey), 1);
    // Placing the window may have raised the flag, so both are reset before the user can touch the
    // box.
    m_pPrevActive = nullptr;
    m_bReactivate = false;
    // The three messages share one handler, which rereads the whole state and does not look at the
    // kind of change.
    MapMessage(WM_INFOBOX_UPDATE, [this](WPARAM w, LPARAM l) { return OnUpdateInfo(w, l); });
    MapMessage(WM_ROI_CHANGED, [this](WPARAM w, LPARAM l) { return OnUpdateInfo(w, l); });
    MapMessage(WM_CURSOR_MOVED, [this](WPARAM w, LPARAM l) { return OnUpdateInfo(w, l); });
    return TRUE;
}

QString CInfoBox::GetLine(int index) const { return GetDlgItemText(kFirstLine + index); }

void CInfoBox::Blank()
{
    SetWindowText(m_strTitle);
    for (UINT id = kFirstLine; id <= kLastLine; ++id)
        SetDlgItemText(id, QString());
}

LRESULT CInfoBox::OnUpdateInfo(WPARAM, LPARAM lParam)
{
    // Posted: the window may have closed since, so the host looks it up.
    ILayoutHost* host = GetLayoutHost();
    ShowWindowInfo(host ? host->WindowOfMessage(lParam) : nullptr);
    return 0;
}

void CInfoBox::ShowWindowInfo(QWidget* window)
{
    ILayoutHost* host = GetLayoutHost();
    const CDispInfo* info = host && window ? host->WindowDispInfo(window) : nullptr;
    // An unknown or closed window clears the box, while a known window that is not the active one
    // leaves the text as it is.
    if (!info) {
        Blank();
        return;
    }
    if (host->ActiveDataWindow() != window) return;
    const CDispInfo& d = *info;
    SetWindowText(m_strTitle + QStringLiteral(" - ") + host->WindowTitle(window));

    const CDataCursor& cursor = d.Cursor();
    const int cursorX = d.GetCursorX();
    const QString xValue = C("%g", d.Calibration().PixelToUnit(cursorX));
    const int strip = d.GetCursorStrip();
    // The frame number comes from z when the plot-frame flag is set, otherwise from y.
    const long frameIndex = d.m_plotFrame ? cursor.indexZ : cursor.indexY;
    const QString value = FormatValue(d.GetCursorIntensity(), 10, 2, '-', true);

    const CalibRecord& calib = d.Calibration();
    // The calibration's own unit label is used only if both conditions hold; otherwise the data's
    // x label is shown.
    const bool calibrated = calib.usage != 3 && calib.valid == 1;
    QString xLabel;
    if (calibrated) {
        const auto& l = calib.unitLabel;
        // The length is bounded by the array size, so a label that fills the array without a
        // terminating zero is not read past its end.
        xLabel = QString::fromLatin1(l.data(), static_cast<int>(qstrnlen(l.data(), l.size())));
    } else {
        xLabel = QString::fromStdString(d.m_labelX);
    }
    const QString yLabel = QString::fromStdString(d.m_labelY);
    const QString dataLabel = QString::fromStdString(d.m_labelData);

    const bool roi = d.GetRoiBoxOn() != 0;
    QString x1, y1, x2, y2, width, height, diagonal;
    if (roi) {
        double ax = d.Roi().box.left, ay = d.Roi().box.top, bx = d.Roi().box.right, by = d.Roi().box.bottom;
        // Only the x edges are converted; y stays in data coordinates. Conversion can reverse the
        // direction, which is why the edges are put in order afterwards and not before.
        if (calibrated) {
            ax = calib.ConvertValue(4, calib.displayUnit, ax);
            bx = calib.ConvertValue(4, calib.displayUnit, bx);
        }
        if (ax > bx) std::swap(ax, bx);
        if (ay > by) std::swap(ay, by);
        x1 = C("%g", ax), y1 = C("%g", ay), x2 = C("%g", bx), y2 = C("%g", by);
        const double w = std::fabs(bx - ax), h = std::fabs(by - ay);
        width = FormatValue(w, 10, 2, '-', true);
        height = FormatValue(h, 10, 2, '-', true);
        diagonal = FormatValue(std::sqrt(w * w + h * h), 10, 2, '-', true);
    }
    // A zoom of 0 in y gives an aspect of 0 instead of a division by zero.
    const QString aspect = FormatValue(d.m_zoomY != 0.0 ? d.m_zoomX / d.m_zoomY : 0.0, 10, 2, '-', true);

    // The temporary string lives until the end of the full expression, so its c_str() is valid
    // during the call to C but must not be kept.
    auto arg = [](const QString& s) { return s.toStdString(); };
    switch (d.m_pictureType) {
    case PELLAM_GRAPH:
    case 3:
    case PELLAM_3D:
        SetDlgItemText(548, C("%s: %s   %s: %s", arg(xLabel).c_str(), arg(xValue).c_str(), arg(dataLabel).c_str(),
                              arg(value).c_str()));
        SetDlgItemText(549, C("point: %ld  strip: %ld  frame: %ld", static_cast<long>(cursorX),
                              static_cast<long>(strip), frameIndex));
        // Graphs and images share the labels but fill them differently, so the line a graph does
        // not use is emptied here to remove what an image left.
        SetDlgItemText(551, QString());
        SetDlgItemText(550, roi ? C("region: ( %s,%s ) to ( %s, %s )  length: %s  height: %s", arg(x1).c_str(),
                                    arg(y1).c_str(), arg(x2).c_str(), arg(y2).c_str(), arg(width).c_str(),
                                    arg(height).c_str())
                                : QString());
        break;
    case PELLAM_IMAGE:
    case PELLAM_MOVIE:
        SetDlgItemText(548, C("%s: %s  %s: %s   %s: %s", arg(xLabel).c_str(), arg(xValue).c_str(),
                              arg(yLabel).c_str(), arg(C("%g", static_cast<double>(strip))).c_str(),
                              arg(dataLabel).c_str(), arg(value).c_str()));
        SetDlgItemText(549, C("frame: %ld     aspect: %s", frameIndex, arg(aspect).c_str()));
        SetDlgItemText(550, C("zoom: %4.2f, %4.2f", d.m_zoomX, d.m_zoomY));
        SetDlgItemText(551, roi ? C("box ( %s, %s ) to ( %s, %s )  diagonal: %s", arg(x1).c_str(), arg(y1).c_str(),
                                    arg(x2).c_str(), arg(y2).c_str(), arg(diagonal).c_str())
                                : QString());
        break;
    default:
        break;
    }
}

void CInfoBox::Reactivate()
{
    // The queued call can arrive when the window is already gone or the flag has been used up; it
    // then does nothing.
    if (!m_bReactivate || !IsWindow()) return;
    // Cleared before the activation below, so that events caused by it find the flag down.
    m_bReactivate = false;
    CWnd* main = AfxGetMainWnd();
    QWidget* previous = m_pPrevActive ? m_pPrevActive.data() : (main ? main->GetSafeHwnd() : nullptr);
    m_pPrevActive = nullptr;
    if (!previous) return;
    previous->activateWindow();
    // The keyboard goes back to the active data window, as before the click.
    if (main && previous == main->GetSafeHwnd())
        if (ILayoutHost* host = GetLayoutHost())
            if (QWidget* child = host->ActiveDataWindow()) host->FocusWindow(child);
}

void CInfoBox::SavePlacement()
{
    if (!IsWindow()) return;
    CWindowPlacement placement;
    placement.Save(QString::fromLatin1(kPlacementKey), this);
}

void CInfoBox::OnClose()
{
    // The user closed it: the next start leaves it closed.
    SavePlacement();
    if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(QString::fromLatin1(kSection), QString::fromLatin1(kStateKey), 0);
    m_pPrevActive = nullptr;
    DestroyWindow();
}

// Leaves the stored state at 1, unlike OnClose, so a box that was open at exit counts as open at
// the next start.
void CInfoBox::CloseForExit()
{
    SavePlacement();
    DestroyWindow();
}

void CInfoBox::PostNcDestroy()
{
    m_pPrevActive = nullptr;
    CDialog::PostNcDestroy();
}

QString CInfoBox::FitNumber(double x, int n)
{
    if (x == 0.0) return QStringLiteral("0");
    // Counts the characters an exponent form needs besides its mantissa digits: "e" and one
    // exponent digit, plus one for each minus sign. So 5e3 needs 2, 5e-3 and -5e3 need 3, and
    // -5e-3 needs 4.
    int k = 0;
    if (x >= 1.0)
        k = 2;
    else if (x > 0.0 || x <= -1.0)
        k = 3;
    else
        k = 4;

    QString exponent;
    const bool haveExponent = k + 1 <= n;
    if (haveExponent) {
        // The leading digit, the point and the k extra characters are taken off the width;
        // decimals fill the rest.
        const int p = std::max(0, n - k - 2);
        QString t = Trimmed(C(C("%%-%d.%dle", n + 3, p).toLatin1().constData(), x));
        const int e = t.indexOf(QLatin1Char('e'));
        QString mantissa = t.left(e);
        QString power = t.mid(e + 1);
        const bool negative = power.startsWith(QLatin1Char('-'));
        if (power.startsWith(QLatin1Char('+')) || negative) power.remove(0, 1);
        while (power.size() > 1 && power.startsWith(QLatin1Char('0')))
            power.remove(0, 1);
        StripTrailingZeros(mantissa);
        QString power2 = (negative ? QStringLiteral("-") : QString()) + power;
        // The width was planned for a one-digit exponent, so a longer one is paid for with
        // decimals, cut and not rounded. With n = 10, 1.23456789e12 first gives "1.234568" and
        // "12", which makes 11 characters; one decimal goes and "1.23456e12" remains.
        int excess = mantissa.size() + 1 + power2.size() - n;
        const int dot = mantissa.indexOf(QLatin1Char('.'));
        if (excess > 0 && dot >= 0 && mantissa.size() - dot - 1 >= excess) {
            mantissa.chop(excess);
            if (mantissa.endsWith(QLatin1Char('.'))) mantissa.chop(1);
        }
        exponent = mantissa + QLatin1Char('e') + power2;
    }

    // Magnitudes that the fixed form cannot show in n characters. With n = 10 these are values
    // above 1e10 or below -1e9, and values closer to zero than 1e-8 if positive or 1e-9 if
    // negative.
    const bool forced = x > std::pow(10.0, n) || (x > 0.0 && x < std::pow(10.0, -(n - 2))) ||
                        x < -std::pow(10.0, n - 1) || (x < 0.0 && x > -std::pow(10.0, -(n - 1))) ||
                        std::fabs(x) >= 1e10;
    QString fixed;
    if (!forced) {
        // Decimals left after the integer digits, the point and any minus sign: 123.456 in 10
        // characters gets 10 - 3 - 1 = 6.
        int q = 0;
        if (x > 1.0)
            q = n - (static_cast<int>(std::trunc(std::log10(x))) + 1) - 1;
        else if (x > 0.0)
            q = n - 2;
        else if (x >= -1.0)
            q = n - 3;
        else
            q = n - (static_cast<int>(std::trunc(std::log10(-x))) + 1) - 2;
        q = std::max(q, 0);
        const QString full = Trimmed(C(C("%%-%d.%dlf", n, q).toLatin1().constData(), x));
        // Cutting the integer digits would show another number: only the exponent form can say it.
        if (IntegerWidth(full) <= n) {
            // Rounding can add an integer digit: 999.99999999 prints as "1000.000000", 11
            // characters, and the cut removes only a decimal.
            fixed = full.left(n);
            StripTrailingZeros(fixed);
        }
    }

    QString result;
    // Both forms are possible, so the one with more significant digits wins and a tie goes to the
    // fixed form. With n = 10, 0.0000012345 shows 3 digits as "0.00000123" but 5 as "1.2345e-6",
    // so the exponent is used; 0.000123 shows 3 either way and stays fixed.
    if (!fixed.isEmpty() && haveExponent) {
        const int e = exponent.indexOf(QLatin1Char('e'));
        const int dot = exponent.indexOf(QLatin1Char('.'));
        const int expDigits = 1 + (dot >= 0 && dot < e ? e - dot - 1 : 0);
        int fixedDigits = 0;
        if (x > -1.0 && x < 1.0) {
            const int fdot = fixed.indexOf(QLatin1Char('.'));
            int i = fdot + 1;
            while (fdot >= 0 && i < fixed.size() && fixed[i] == QLatin1Char('0'))
                ++i;
            // Below 1 in magnitude, zeros right after the point only mark the place and are not
            // counted.
            fixedDigits = fdot >= 0 ? static_cast<int>(fixed.size()) - i : 0;
        } else {
            for (QChar c : fixed)
                if (c != QLatin1Char('-') && c != QLatin1Char('.')) ++fixedDigits;
        }
        result = expDigits > fixedDigits ? exponent : fixed;
    } else if (!fixed.isEmpty()) {
        result = fixed;
    } else {
        // A star stands for a number that neither form can show in n characters.
        result = haveExponent && exponent.size() <= n ? exponent : QStringLiteral("*");
    }
    if (result != QLatin1String("*") && ReadsAsZero(result)) result = QStringLiteral("0");
    return result;
}

// Gives x in at most w characters with d decimals, or "*" if the mode is unknown or d leaves no
// room for a digit and the point. Mode '-' prefers the fixed form and falls back on FitNumber;
// mode 'z' goes straight to it.
QString CInfoBox::FormatValue(double x, int w, int d, char mode, bool trim)
{
    QString text = QStringLiteral("*");
    if (d < 32 && d <= w - 2) {
        if (mode == '-') {
            // The lower bound keeps small values from being rounded away: with d = 2, 0.05 stays
            // fixed, while 0.001 goes to FitNumber and comes out as "0.001".
            const bool fixedFits =
                x == 0.0 || (std::fabs(x) >= std::pow(10.0, -d) && x >= -std::pow(10.0, w - 1) && x <= std::pow(10.0, w));
            const QString full = C(C("%%-%d.%dlf", w, d).toLatin1().constData(), x);
            // A fixed text whose integer digits are cut would read as another number.
            if (fixedFits && IntegerWidth(full) <= w)
                text = full.left(w);
            else
                text = FitNumber(x, w);
        } else if (mode == 'z') {
            text = FitNumber(x, w);
        }
    }
    // Left alignment pads short numbers with spaces up to w; they stay unless trim is set.
    text = text.left(w);
    if (text != QLatin1String("*") && ReadsAsZero(text)) text = QStringLiteral("0");
    if (trim) text = text.trimmed();
    return text;
}

void PlaceBesideMainWindow(CWnd* window, int drop)
{
    CWnd* main = AfxGetMainWnd();
    QWidget* w = window ? window->GetSafeHwnd() : nullptr;
    if (!main || !main->GetSafeHwnd() || !w) return;
    // The size has to be settled first, since the place is worked out from the window's width and
    // height.
    w->adjustSize();
    const QRect frame = main->GetSafeHwnd()->frameGeometry();
    // A negative drop puts the window at the bottom edge instead.
    const int top = drop >= 0 ? frame.top() + drop : frame.bottom() - w->height() - 40;
    QRect place(QPoint(std::max(0, frame.right() - w->width() - 24), std::max(0, top)), w->frameGeometry().size());
    // The tool windows open already (info box, palette) stay uncovered: the new
    // one goes above or below each it would overlap, on the side nearer its own
    // place while the desktop has room there (a small main window has no room
    // for both inside).
    const QRect desktop = CWindowPlacement::DesktopRect();
    constexpr int kGap = 6;
    // Only visible dialogs of this program count as obstacles; the window itself and the main
    // window are skipped.
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == w || other == main->GetSafeHwnd() || !other->isVisible() ||
            !dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(other)))
            continue;
        const QRect taken = other->frameGeometry();
        if (!place.intersects(taken)) continue;
        // Example with a gap of 6: a window at top 200 and 100 high has its bottom at 299, as
        // QRect counts the last row. A 100-high newcomer goes to 94 above it or to 306 below it.
        const int above = taken.top() - kGap - place.height();
        const int below = taken.bottom() + 1 + kGap;
        const bool roomAbove = above >= desktop.top();
        const bool roomBelow = below + place.height() <= desktop.bottom() + 1;
        const bool preferAbove = place.center().y() < taken.center().y();
        // The nearer side is taken if it has room, then the other; with room on neither side the
        // place stays as it is.
        if (roomAbove && (preferAbove || !roomBelow))
            place.moveTop(above);
        else if (roomBelow)
            place.moveTop(below);
    }
    w->move(place.topLeft());
}
