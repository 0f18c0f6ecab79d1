/*
 * Gives the layout pages their shared base: it holds the borrowed working copy, records the page
 * in a macro, and reads, checks and steps numbers in edits and spins. The checks are strict and
 * refuse a bad text with a message, while ParseNumber and SpinPos are lenient and return some
 * value for any text, so a page checks first and reads afterwards.
 */
#include "display/dialogs/LayoutPage.h"

#include "display/DispInfo.h"
#include "display/dialogs/DisplayLayout.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/CLocale.h"
#include "ui/MacroRecorder.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cmath>

using namespace fw;

IMPLEMENT_DYNAMIC(CLayoutPage, CQVPropPage)

CLayoutPage::CLayoutPage(UINT templateId, const QString& caption, const com::InterfaceInfo* typeInfo)
    : CQVPropPage(templateId, caption, typeInfo)
{
}

void CLayoutPage::SetDispInfo(CDispInfo* dispInfo, BOOL)
{
    m_pDispInfo = dispInfo;
}

BOOL CLayoutPage::OnInitDialog()
{
    // The declaration must stand in the macro before any call on the page, so it is recorded ahead
    // of the rest.
    if (ui::IsMacroRecording()) RecordDeclaration(nullptr);
    return CQVPropPage::OnInitDialog();
}

BOOL CLayoutPage::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Going straight to CPropertyPage leaves out the recording step of CQVPropPage.
    if (m_filling) return CPropertyPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return CQVPropPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

QString CLayoutPage::FormatG(double value)
{
    return QString::fromStdString(win32::FormatC("%g", value));
}

int CLayoutPage::TruncIndex(double value)
{
    // Clamping comes before the cast, since converting an out-of-range double to int is undefined:
    // 3.9 gives 3, 1e12 gives 2147483647.
    return std::isfinite(value) ? int(std::clamp(std::trunc(value), -2147483647.0, 2147483647.0)) : 0;
}

double CLayoutPage::ParseNumber(const QString& text)
{
    return win32::AtofC(text.trimmed().left(256).toStdString());
}

BOOL CLayoutPage::CheckNumber(UINT edit, const QString& what, bool integer)
{
    if (!GetControl(edit)) return TRUE;
    const QString text = GetDlgItemText(edit).trimmed();
    // An empty text fails here, and so does 12abc, which ParseNumber would read as 12.
    bool ok = false;
    if (integer) {
        text.toInt(&ok);
    } else {
        const double value = text.toDouble(&ok);
        ok = ok && std::isfinite(value);
    }
    if (ok) return TRUE;
    fw::MessageBox(QStringLiteral("%1: \"%2\" is not a %3.").arg(what, text, integer ? QStringLiteral("whole number")
                                                                                        : QStringLiteral("number")),
                   QString(), MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(edit);
    return FALSE;
}

BOOL CLayoutPage::CheckSpinEdit(UINT spin, UINT edit, const QString& what)
{
    CSpinStepper* s = Stepper(spin);
    // A disabled edit passes unchecked, as the user could not correct it.
    if (!s || !GetControl(edit) || !GetControl(edit)->isEnabled()) return TRUE;
    if (!CheckNumber(edit, what, true)) return FALSE;
    const int value = GetDlgItemText(edit).trimmed().toInt();
    if (value >= s->GetRangeMin() && value <= s->GetRangeMax()) return TRUE;
    fw::MessageBox(QStringLiteral("%1 must lie between %2 and %3.").arg(what).arg(s->GetRangeMin()).arg(s->GetRangeMax()),
                   QString(), MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(edit);
    return FALSE;
}

void CLayoutPage::SetupSpin(UINT spin, UINT edit, int minimum, int maximum, int position)
{
    CSpinStepper* s = Stepper(spin);
    if (!s) return;
    s->SetRelative(false);
    s->SetBuddy(GetControl(edit));
    s->SetRange32(minimum, std::max(minimum, maximum));
    s->SetPos32(position);
}

void CLayoutPage::SetupStepSpin(UINT spin)
{
    CSpinStepper* s = Stepper(spin);
    if (!s) return;
    // With one step of range each way, the page must put the position back to 0 after every step.
    s->SetRelative(true);
    s->SetRange32(-1, 1);
    s->SetPos32(0);
}

int CLayoutPage::SpinPos(UINT spin, UINT edit) const
{
    CSpinStepper* s = Stepper(spin);
    if (!s) return 0;
    if (auto* e = Control<QLineEdit>(edit)) {
        bool ok = false;
        const int typed = e->text().trimmed().toInt(&ok);
        // With a range of 1 to 20, a typed 35 gives 20; text that is no whole number falls through
        // to the spin's own position.
        if (ok) return std::clamp(typed, s->GetRangeMin(), s->GetRangeMax());
    }
    return s->GetPos32();
}

void CLayoutPage::SetSpinPos(UINT spin, int position)
{
    if (CSpinStepper* s = Stepper(spin)) s->SetPos32(position);
}

int CLayoutPage::FindComboPrefix(UINT combo, const QString& text) const
{
    auto* box = Control<QComboBox>(combo);
    if (!box || box->count() == 0) return -1;
    const int n = box->count();
    // With three items the order is 1, 2, 0; a single item is still tried, as 1 % 1 is 0.
    for (int k = 1; k <= n; ++k) {
        const int i = k % n;
        if (box->itemText(i).startsWith(text, Qt::CaseInsensitive)) return i;
    }
    return -1;
}
