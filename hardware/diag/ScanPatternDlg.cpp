// The "Manual Scan Pattern Download" dialog.
#include "hardware/diag/ScanPatternDlg.h"

#include "hardware/ControllerTable.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/CLocale.h"

#include <QFile>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>
#include <cstdlib>
#include <sstream>

using namespace fw;

namespace {

// This code lets an engineer load two hexadecimal pattern files and write them into the current
// controller's pattern memory at chosen addresses. The controls are built first, then OnInitDialog
// fills in the default addresses and the detector's dimensions. The browse buttons only put paths
// into the edits; nothing is opened or checked until OnOK. OnOK reads every choice back from the
// controls, parses the files through LoadPatternFile and talks to the controller, so no state is
// kept between the steps.
constexpr uint32_t kEndMarker = 0xFFF;
constexpr int kMaxAddressText = 40;

} // namespace

CScanPatternDlg::CScanPatternDlg(CWnd* parent) : CDialog(IDD, parent) {}

// Reads words separated by white space. For example "12 1A3 FFF 44" gives the bytes 12, A3 and FF:
// 1A3 loses its high digit, and FFF is stored before it ends the loop, so 44 is not read. On a
// false answer the vector may still hold bytes, so callers must go by the result.
bool CScanPatternDlg::LoadPatternFile(const QString& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (path.isEmpty()) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    std::istringstream in(f.readAll().toStdString());
    std::string word;
    while (in >> word) {
        // The first word that is no hexadecimal number ends the pattern, as the end of the file does.
        char* end = nullptr;
        const uint32_t v = static_cast<uint32_t>(std::strtoul(word.c_str(), &end, 16));
        // strtoul alone would accept a sign or report 0 for a word without digits; the test of the
        // first character rules both out. A word such as 12G stops at G and ends the pattern,
        // while a 0x prefix is accepted.
        if (!std::isxdigit(static_cast<unsigned char>(word[0])) || *end != '\0') break;
        // A buffer may not be overrun: a longer pattern is refused, not cut.
        if (bytes.size() == size_t(kPatternCapacity)) return false;
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        if (v == kEndMarker) break;
    }
    return !bytes.empty();
}

void CScanPatternDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Manual Scan Pattern Download"));
    auto* layout = new QVBoxLayout(w);
    // Builds one file and address group; the scan and the clean pattern differ only in title and
    // control ids.
    const auto patternGroup = [&](const QString& title, UINT file, UINT browse, UINT address) {
        auto* box = new QGroupBox(title, w);
        auto* grid = new QGridLayout(box);
        grid->addWidget(AddControl(file, new QLineEdit(box)), 0, 0);
        grid->addWidget(AddControl(browse, new QPushButton(QStringLiteral("..."), box)), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Address (Hex)"), box), 1, 0);
        grid->addWidget(AddControl(address, new QLineEdit(box)), 1, 1);
        layout->addWidget(box);
    };
    patternGroup(QStringLiteral("Scan Pattern"), IDC_FILE1, IDC_BROWSE1, IDC_ADDRESS1);
    patternGroup(QStringLiteral("Clean Pattern"), IDC_FILE2, IDC_BROWSE2, IDC_ADDRESS2);
    auto* dims = new QGroupBox(QStringLiteral("Dimensions"), w);
    auto* grid = new QGridLayout(dims);
    const auto dimension = [&](int row, const QString& label, UINT edit, UINT spinId) {
        grid->addWidget(new QLabel(label, dims), row, 0);
        auto* line = new QLineEdit(dims);
        grid->addWidget(AddControl(edit, line), row, 1);
        auto* spin = new CSpinStepper(dims);
        spin->SetBuddy(line);
        grid->addWidget(AddControl(spinId, spin), row, 2);
    };
    dimension(0, QStringLiteral("X Dimension"), IDC_XDIM, IDC_XDIM_SPIN);
    dimension(1, QStringLiteral("Y Dimension"), IDC_YDIM, IDC_YDIM_SPIN);
    layout->addWidget(dims);
    layout->addWidget(AddControl(IDC_USE_MANUAL, new QCheckBox(QStringLiteral("Use Manual Pattern"), w)));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* download = new QPushButton(QStringLiteral("Download"), w);
    download->setDefault(true);
    row->addWidget(AddControl(IDOK, download));
    row->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), w)));
    layout->addLayout(row);
}

BOOL CScanPatternDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The 0x prefix is harmless, as Address parses in base 16, which accepts it.
    SetDlgItemText(IDC_ADDRESS1, QString::fromStdString(win32::FormatC("0x%x", 0u)));
    SetDlgItemText(IDC_ADDRESS2, QString::fromStdString(win32::FormatC("0x%x", 0x7E00u)));
    // Without a controller the dimension boxes are left unfilled.
    if (ControllerFunctionTable* c = GetCurrentController()) {
        SetDlgItemInt(IDC_XDIM, c->GetDetectorXDim(c));
        SetDlgItemInt(IDC_YDIM, c->GetDetectorYDim(c));
    }
    for (UINT spin : {IDC_XDIM_SPIN, IDC_YDIM_SPIN})
        if (CSpinStepper* s = Stepper(spin)) s->SetRange32(0, 2048);
    return TRUE;
}

// Offers the path already in the edit as the starting name; a cancelled dialog leaves the edit as
// it was.
void CScanPatternDlg::Browse(UINT edit)
{
    CFileDialog dialog(true, QString(), GetDlgItemText(edit), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       QStringLiteral("All Files (*.*)|*.*||"), this);
    if (dialog.DoModal() == IDOK) SetDlgItemText(edit, dialog.GetPathName());
}

// The text is hexadecimal with or without 0x, so 10 means 16. Text that does not start with a
// hexadecimal number gives 0.
uint32_t CScanPatternDlg::Address(UINT edit) const
{
    std::string text = GetDlgItemText(edit).left(kMaxAddressText).trimmed().toStdString();
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

BOOL CScanPatternDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // With pHandlerInfo set the framework only asks who would handle the command, as in MFC, so
    // nothing may be opened then.
    if (!pHandlerInfo && IsWindow() && nCode == BN_CLICKED) {
        if (nID == IDC_BROWSE1) {
            Browse(IDC_FILE1);
            return TRUE;
        }
        if (nID == IDC_BROWSE2) {
            Browse(IDC_FILE2);
            return TRUE;
        }
    }
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// An unticked box sends only mode 0 and closes; files, addresses and dimensions matter for a
// manual pattern alone.
void CScanPatternDlg::OnOK()
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) {
        CDialog::OnOK();
        return;
    }
    const bool manual = IsDlgButtonChecked(IDC_USE_MANUAL) != 0;
    c->SetScanPatternMode(c, manual ? 1 : 0);
    const uint32_t address1 = Address(IDC_ADDRESS1), address2 = Address(IDC_ADDRESS2);
    if (manual) {
        std::vector<uint8_t> first, second;
        // Both files are parsed before the first transfer, so a failure in either sends neither
        // pattern. The clean pattern goes first, to the second address. A successful load holds at
        // least one byte, so the size less one passed below cannot be negative.
        if (LoadPatternFile(GetDlgItemText(IDC_FILE2), first) && LoadPatternFile(GetDlgItemText(IDC_FILE1), second)) {
            (c->*ostrel::alias::TransferScanPattern)(c, first.data(), int32_t(first.size()) - 1, nullptr,
                                                     int32_t(address2));
            (c->*ostrel::alias::TransferScanPattern)(c, second.data(), int32_t(second.size()) - 1, nullptr,
                                                     int32_t(address1));
            MessageBox(QStringLiteral("Done"), QStringLiteral("File I/O Completed"), MB_ICONINFORMATION);
        } else {
            MessageBox(QStringLiteral("Error Loading Files"), QStringLiteral("File I/O Error"), MB_ICONERROR);
        }
        c->SetPatternYDim(c, GetDlgItemInt(IDC_YDIM));
        c->SetPatternXDim(c, GetDlgItemInt(IDC_XDIM));
    }
    CDialog::OnOK();
}
