// The font dialog over QFontDialog, in LOGFONT terms.
#include "platform/framework/dialogs/FontDialog.h"

#include "platform/gdi/ScreenMetrics.h"

#include <QFontDialog>
#include <cmath>

namespace fw {

// Lets a user pick a LOGFONT through Qt's font dialog. The constructor fills m_lf and m_cf,
// CreateWidget builds the Qt widget from the flags, and OnInitDialog hands it the starting font.
// The widget's OK and Cancel travel as WM_COMMAND to the owning CWnd, and OnOK reads the chosen
// font back into m_lf and m_cf. Sizes cross between LOGFONT heights and points through one pair of
// conversions at the screen's logical resolution.
IMPLEMENT_DYNAMIC(CFontDialog, CDialog)

namespace {

class FontDialogWidget : public QFontDialog {
public:
    using QFontDialog::QFontDialog;
    // QFontDialog's own accept is not called, so Qt neither hides the dialog nor sets a result;
    // the command handler decides.
    void accept() override { send(IDOK); }
    void reject() override { send(IDCANCEL); }

private:
    void send(UINT id)
    {
        if (CWnd* wnd = CWnd::FromHandlePermanent(this))
            wnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    }
};

int logPixels()
{
    const int dpi = gdi::CurrentScreenMetrics().logPixels;
    // PointsFromHeight divides by this value, so it must stay above zero.
    return dpi > 0 ? dpi : 96;
}

} // namespace

CFontDialog::CFontDialog(const gdi::LOGFONT* initial, DWORD flags, CWnd* parent) : CDialog(0, parent)
{
    m_cf.Flags = flags;
    if (initial) {
        m_lf = *initial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    } else {
        m_lf.lfHeight = HeightFromPoints(10);
        m_lf.lfWeight = gdi::FW_NORMAL;
        m_lf.SetFaceName(QStringLiteral("Arial"));
    }
    // Taken from the rounded height: at 96 dpi 10 points become -13, which is 9.75 points, so this
    // holds 98 and not 100 until OK.
    m_cf.iPointSize = static_cast<int>(std::lround(PointsFromHeight(m_lf.lfHeight) * 10));
}

std::int32_t CFontDialog::HeightFromPoints(double points)
{
    // The minus marks a character height; 12 points at 96 dpi give -16.
    return -static_cast<std::int32_t>(std::lround(points * logPixels() / 72.0));
}

double CFontDialog::PointsFromHeight(std::int32_t height)
{
    // A positive height is the cell; the dialog deals in character heights either way.
    return std::abs(height) * 72.0 / logPixels();
}

QWidget* CFontDialog::CreateWidget(QWidget* parent, const CREATESTRUCT&)
{
    auto* dialog = new FontDialogWidget(parent);
    dialog->setOption(QFontDialog::DontUseNativeDialog, true);
    if (m_cf.Flags & CF_FIXEDPITCHONLY)
        dialog->setOption(QFontDialog::MonospacedFonts, true);
    if (m_cf.Flags & CF_SCALABLEONLY)
        dialog->setOption(QFontDialog::ScalableFonts, true);
    dialog->setModal(false);
    return dialog;
}

QFontDialog* CFontDialog::GetFontDialog() const { return qobject_cast<QFontDialog*>(GetSafeHwnd()); }

QFont CFontDialog::toQFont(const gdi::LOGFONT& lf) const
{
    QFont font = gdi::FontFromLogFont(lf);
    // The dialog lists point sizes.
    font.setPointSizeF(PointsFromHeight(lf.lfHeight != 0 ? lf.lfHeight : HeightFromPoints(10)));
    return font;
}

BOOL CFontDialog::OnInitDialog()
{
    if (QFontDialog* dialog = GetFontDialog()) {
        dialog->setWindowTitle(QStringLiteral("Font"));
        if (m_cf.Flags & CF_INITTOLOGFONTSTRUCT)
            dialog->setCurrentFont(toQFont(m_lf));
    }
    return CDialog::OnInitDialog();
}

// Changes only the widget; m_lf keeps its values, and OnOK takes the fields the dialog does not
// show from there.
void CFontDialog::SetCurrentFont(const gdi::LOGFONT& font)
{
    if (QFontDialog* dialog = GetFontDialog())
        dialog->setCurrentFont(toQFont(font));
}

void CFontDialog::OnOK()
{
    if (QFontDialog* dialog = GetFontDialog()) {
        const QFont font = dialog->currentFont();
        gdi::LOGFONT chosen = gdi::LogFontFromFont(font);
        // Qt reports -1 point for a font sized in pixels; the height then supplies the size.
        const double points = font.pointSizeF() > 0 ? font.pointSizeF() : PointsFromHeight(chosen.lfHeight);
        chosen.lfHeight = HeightFromPoints(points);
        // What the dialog does not show stays as it came in.
        chosen.lfWidth = m_lf.lfWidth;
        chosen.lfEscapement = m_lf.lfEscapement;
        chosen.lfOrientation = m_lf.lfOrientation;
        chosen.lfCharSet = m_lf.lfCharSet;
        chosen.lfOutPrecision = m_lf.lfOutPrecision;
        chosen.lfClipPrecision = m_lf.lfClipPrecision;
        chosen.lfQuality = m_lf.lfQuality;
        chosen.lfPitchAndFamily = m_lf.lfPitchAndFamily;
        // Without CF_EFFECTS the user's underline and strikeout choices are dropped in favour of
        // the incoming ones.
        if (!(m_cf.Flags & CF_EFFECTS)) {
            chosen.lfUnderline = m_lf.lfUnderline;
            chosen.lfStrikeOut = m_lf.lfStrikeOut;
        }
        // Replaced only now, since the lines above still read the incoming font from m_lf.
        m_lf = chosen;
        m_cf.iPointSize = static_cast<int>(std::lround(points * 10));
    }
    CDialog::OnOK();
}

void CFontDialog::GetCurrentFont(gdi::LOGFONT* out) const
{
    if (out)
        *out = m_lf;
}

} // namespace fw
