/*
 * Keeps the port type and address in the sheet's pulser record in step with the library's port.
 * Edits go into the record first; the applied type and address tell what the port was last given,
 * and portFailed marks a port that still has to be set up. ApplyPortSettings destroys and creates
 * the port, and is reached from a new type, from the button and on leaving the page. It ends in
 * UpdateAddressControls, which fits the address to the library's range.
 */
#include "timing/GenComm.h"

#include "libs/qvtg/TgParams.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/GenSheet.h"
#include "timing/SheetPageHelpers.h"
#include "timing/TimingGenerator.h"
#include "ui/InputHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace fw;

namespace timing {

IMPLEMENT_DYNAMIC(CTGGenComm, CQVPropPage)

namespace {
std::int16_t Word(double v)
{
    return std::int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0));
}
} // namespace

CTGGenComm::CTGGenComm() : CQVPropPage(IDD, QStringLiteral("Comm Port"))
{
    MapNotify(IDC_INITIALIZE, BN_CLICKED, [this] { OnInitialize(); });
    MapNotify(IDC_TYPE, CBN_SELCHANGE, [this] { OnType(); });
    MapNotify(IDC_ADDRESS, EN_CHANGE, [this] {
        PulserInstance* r = Record();
        // m_writing is set while UpdateAddressControls fills the box, so that text is not taken
        // for an edit.
        if (!r || m_writing) return;
        std::int32_t address = r->portAddress;
        const bool read = ::GetDlgItemLong(this, IDC_ADDRESS, address, false);
        if (!read && address != 0) return; // refused: the record keeps its address
        r->portAddress = address;
        // Marks the port to be created again when the page is left. With 15 applied, typing 1 sets
        // the mark, and going on to 15 does not clear it.
        if (address != m_appliedAddress) r->portFailed = 1;
    });
}

CTGGenComm::CTGGenComm(std::int32_t) : CTGGenComm() {}

PulserInstance* CTGGenComm::Record() const
{
    auto* sheet = dynamic_cast<CTGGenSheet*>(GetOwnerSheet());
    return sheet ? &sheet->Record() : nullptr;
}

void CTGGenComm::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QVBoxLayout(area);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Port Type:"), area), 0, 0);
    auto* type = new QComboBox(area);
    grid->addWidget(AddControl(IDC_TYPE, type), 0, 1, 1, 2);
    auto* label = new QLabel(area);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(AddControl(IDC_ADDRESS_LABEL, label), 1, 0);
    grid->addWidget(AddControl(IDC_ADDRESS, new QLineEdit(area)), 1, 1);
    grid->addWidget(AddControl(IDC_SPIN, new CSpinStepper(area)), 1, 2);
    grid->addWidget(AddControl(IDC_INITIALIZE, new QPushButton(QStringLiteral("Initialize Port"), area)), 2, 1);
    page->addLayout(grid);
    page->addStretch(1);
}

QString CTGGenComm::PortName() const
{
    const PulserInstance* r = Record();
    QString name;
    if (r) GetTGEnumString(uint32_t(r->generator), TGC_PORT_TYPE, r->portType, name);
    return name;
}

BOOL CTGGenComm::OnInitDialog()
{
    CQVPropPage::OnInitDialog();
    PulserInstance* r = Record();
    const intptr_t g = r ? r->generator : 0;
    if (!r || !FillEnumCombo(g, TGC_PORT_TYPE, this, IDC_TYPE)) {
        m_appliedType = 0;
        m_appliedAddress = 0;
        return TRUE;
    }
    CComboBox combo = ComboBox(IDC_TYPE);
    if (!combo.SelectItemData(r->portType)) {
        QvtgRange range{};
        IsParamAvailable(g, TGC_PORT_TYPE, &range);
        // A type the combo lacks is replaced by the library's default, which is sent to the
        // library only if the combo offers it.
        r->portType = Word(range.defaultValue);
        if (combo.SelectItemData(r->portType))
            TG().QVTG_SetULongParam(uint32_t(g), TGC_PORT_TYPE, uintptr_t(r->portType), 0);
    }
    uint32_t current = 0;
    // Read from the library rather than the record, so that a port of another type shows as a
    // difference and Initialize Port creates it anew.
    m_appliedType = TG().QVTG_GetULongParam(uint32_t(g), TGC_PORT_TYPE, &current, 0) ? std::int16_t(current) : r->portType;
    if (CSpinStepper* spin = Stepper(IDC_SPIN)) {
        spin->SetAccel({{0, 1}, {2, 5}});
        // The position counts steps and is not the address; OnWndMsg sets it back to 0 after each
        // scroll it uses.
        spin->SetRange32(-32000, 32000);
        spin->SetPos32(0);
    }
    UpdateAddressControls();
    return TRUE;
}

// Returns whether the address controls are shown. It takes the record's address as the applied
// one, so call it on opening or after applying: with an edit still pending, OnInitialize would no
// longer see the difference.
bool CTGGenComm::UpdateAddressControls()
{
    PulserInstance* r = Record();
    if (!r || !r->generator) return false;
    const intptr_t g = r->generator;
    QvtgRange range{};
    if (IsParamAvailable(g, TGC_PORT_ADDRESS, &range)) {
        m_addressMax = Word(range.maximum);
        m_addressMin = Word(range.minimum);
    }
    // An address outside the limits becomes the default, not the nearest limit: with limits 0 to
    // 30 and a default of 15, 40 becomes 15.
    if (r->portAddress > m_addressMax || r->portAddress < m_addressMin) {
        r->portAddress = std::int32_t(std::trunc(range.defaultValue));
        TG().QVTG_SetULongParam(uint32_t(g), TGC_PORT_ADDRESS, uintptr_t(std::uint32_t(r->portAddress)), 0);
    }
    m_appliedAddress = r->portAddress;
    const bool shown = r->portType == 5 || r->portType == 6;
    if (shown) {
        QString text;
        GetTGResourceString(text, r->portType == 5 ? 136 : 137);
        SetDlgItemText(IDC_ADDRESS_LABEL, text);
    }
    for (UINT id : {IDC_ADDRESS_LABEL, IDC_ADDRESS, IDC_SPIN}) ShowControl(id, shown);
    m_writing = true;
    SetDlgItemText(IDC_ADDRESS, QString::number(r->portAddress));
    m_writing = false;
    return shown;
}

void CTGGenComm::OnType()
{
    PulserInstance* r = Record();
    CComboBox combo = ComboBox(IDC_TYPE);
    const int sel = combo.GetCurSel();
    if (!r || sel < 0) return;
    const auto type = std::int16_t(combo.GetItemData(sel));
    // Choosing the applied type again leaves the existing port alone.
    if (type == m_appliedType) return;
    r->portType = type;
    ApplyPortSettings();
}

void CTGGenComm::ApplyPortSettings()
{
    PulserInstance* r = Record();
    if (!r || !r->generator) return;
    const auto g = uint32_t(r->generator);
    // Type, address and name go to the library before the create step, so that the new port is
    // made with them.
    TG().QVTG_SetULongParam(g, TGC_PORT_TYPE, uintptr_t(std::uint16_t(r->portType)), 0);
    TG().QVTG_SetULongParam(g, TGC_PORT_ADDRESS, uintptr_t(std::uint32_t(r->portAddress)), 0);
    const QString name = PortName();
    TG().QVTG_SetStrParam(g, TGC_PORT_NAME, name.toLatin1().constData());
    TG().QVTG_Process(g, TGP_DESTROY_PORT);
    if (TG().QVTG_Process(g, TGP_CREATE_PORT))
        r->portFailed = 0;
    else
        fw::MessageBox(QStringLiteral("Unable To Create %1 Port").arg(name), QString(), MB_OK);
    m_appliedType = r->portType;
    m_appliedAddress = std::int16_t(r->portAddress);
    UpdateAddressControls();
}

void CTGGenComm::OnInitialize()
{
    PulserInstance* r = Record();
    if (!r || !r->generator) return;
    // A pending type or address needs a new port; with neither pending, the existing port is only
    // reset.
    if (m_appliedType != r->portType || m_appliedAddress != std::int16_t(r->portAddress)) {
        ApplyPortSettings();
        return;
    }
    const auto g = uint32_t(r->generator);
    if (TG().QVTG_Process(g, TGP_RESET_PORT)) {
        r->portFailed = 0;
    } else {
        const QString name = PortName();
        TG().QVTG_SetStrParam(g, TGC_PORT_NAME, name.toLatin1().constData());
        fw::MessageBox(QStringLiteral("Unable To Reset %1 Port").arg(name), QString(), MB_OK);
    }
}

BOOL CTGGenComm::OnKillActive()
{
    // The mark stays set until a create or reset succeeds, so the port is tried again each time
    // the page is left.
    if (PulserInstance* r = Record(); r && r->portFailed) ApplyPortSettings();
    return CQVPropPage::OnKillActive();
}

BOOL CTGGenComm::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CSpinStepper* spin = Stepper(IDC_SPIN);
    if (message == WM_VSCROLL && spin && reinterpret_cast<QWidget*>(lParam) == static_cast<QWidget*>(spin)) {
        PulserInstance* r = Record();
        if (r && LOWORD(wParam) != SB_ENDSCROLL) {
            const int p = spin->GetPos32();
            spin->SetPos32(0);
            // Summed in 64 bits and then held to the limits: 28 plus 5 steps with a maximum of 30
            // gives 30.
            std::int64_t next = std::int64_t(r->portAddress) + p;
            if (next > m_addressMax)
                next = m_addressMax;
            else if (next < m_addressMin)
                next = m_addressMin;
            r->portAddress = std::int32_t(next);
            // Written with m_writing off, so the address handler runs and sets portFailed when the
            // address differs from the applied one.
            SetDlgItemText(IDC_ADDRESS, QString::number(r->portAddress)); // reads back as typed
        }
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CQVPropPage::OnWndMsg(message, wParam, lParam, pResult);
}

} // namespace timing
