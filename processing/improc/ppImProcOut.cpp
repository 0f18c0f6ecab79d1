// The output page of the image-processing sheet.
#include "processing/improc/ppImProcOut.h"

#include "experiment/DocumentServices.h"
#include "experiment/ExpReport.h"
#include "platform/framework/dialogs/Controls.h"
#include "processing/improc/ImProcHost.h"
#include "processing/improc/ppImProcIn.h"
#include "processing/improc/psImProc.h"
#include "ui/MacroRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace fw;

// Holds the output file name, data type and display choice of a processing run. Names arrive from
// the edit, the browse dialog or SetOutputName and pass through CheckName, which completes the
// path and splits it between the folder label and the edit; ReadName joins the two again. The data
// type list is cut down by a mask, and OnType turns the selected text back into a type code. On
// activation the ranges are refreshed from the sheet's input page.
IMPLEMENT_DYNAMIC(CppImProcOut, CQVPropPage)

namespace {

// Ties a mask bit to a type code and its list text. FillTypes filters by the bit, while OnType
// finds the code by the text, so names must stay distinct.
struct TypeName
{
    uint32_t bit;
    int32_t type;
    const char* name;
};
// The list's order: byte, 16-bit, long, float, unsigned 16-bit.
constexpr TypeName kTypes[] = {{CppImProcOut::kMaskByte, 5, "BYTE"},
                               {CppImProcOut::kMaskInt16, 1, "INT16"},
                               {CppImProcOut::kMaskLong, 2, "LONG"},
                               {CppImProcOut::kMaskFloat, 3, "FLOAT"},
                               {CppImProcOut::kMaskUint16, 6, "UINT16"}};

const char* NameOf(int32_t type)
{
    for (const TypeName& t : kTypes)
        if (t.type == type) return t.name;
    return "";
}

} // namespace

CppImProcOut::CppImProcOut() : CQVPropPage(IDD, QStringLiteral("Output"))
{
    MapNotify(IDC_TYPE, CBN_SELCHANGE, [this] { OnType(); });
    // Toggling stays in step with the check box because OnInitDialog sets the box from m_display;
    // OnKillActive reads the box itself again.
    MapNotify(IDC_DISPLAY, BN_CLICKED, [this] { m_display = !m_display; });
    MapNotify(IDC_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapNotify(IDC_NAME, EN_KILLFOCUS, [this] { ReadName(); });
}

// A relative name is joined to the folder shown: "a.dat" under "C:/out/" becomes "C:/out/a.dat".
// An absolute name replaces the folder, and an empty edit clears the output. Without a window the
// stored name stays as it is.
void CppImProcOut::ReadName()
{
    if (!IsWindow()) return;
    m_output = GetDlgItemText(IDC_NAME).trimmed();
    if (!m_output.isEmpty() && !QFileInfo(m_output).isAbsolute()) {
        const QString folder = GetDlgItemText(IDC_FOLDER);
        if (!folder.isEmpty()) m_output = QDir(folder).filePath(m_output);
    }
    CheckName();
}

// Null when the owner is not a CpsImProc, so callers test the result before using it.
CpsImProc* CppImProcOut::Sheet() const
{
    return dynamic_cast<CpsImProc*>(GetOwnerSheet());
}

void CppImProcOut::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    grid->addWidget(new QLabel(QStringLiteral("Output File")), 0, 0);
    grid->addWidget(AddControl(IDC_NAME, new QLineEdit), 0, 1, 1, 3);
    grid->addWidget(AddControl(IDC_BROWSE, new QPushButton(QStringLiteral("Browse..."))), 0, 4);
    grid->addWidget(AddControl(IDC_FOLDER, new QLabel), 1, 0, 1, 5);
    const std::pair<UINT, UINT> rows[] = {{IDC_Z1, IDC_Z2}, {IDC_X1, IDC_X2}, {IDC_Y1, IDC_Y2}};
    const char* texts[] = {"Frames", "X", "Y"};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QString::fromLatin1(texts[r])), 2 + r, 0);
        grid->addWidget(AddControl(rows[r].first, new QLineEdit), 2 + r, 1);
        grid->addWidget(new QLabel(QStringLiteral("to")), 2 + r, 2);
        grid->addWidget(AddControl(rows[r].second, new QLineEdit), 2 + r, 3);
    }
    grid->addWidget(new QLabel(QStringLiteral("Data Type")), 5, 0);
    grid->addWidget(AddControl(IDC_TYPE, new QComboBox), 5, 1, 1, 2);
    grid->addWidget(AddControl(IDC_DISPLAY, new QCheckBox(QStringLiteral("Display Result"))), 6, 0, 1, 3);
}

// May be called before the window exists: the values are kept and OnInitDialog fills the list from
// them.
void CppImProcOut::SetDataType(int32_t dataType, uint32_t mask)
{
    m_dataType = dataType;
    m_mask = mask;
    if (IsWindow()) FillTypes();
}

void CppImProcOut::SetOutputName(const QString& name)
{
    m_output = name;
    CheckName();
}

void CppImProcOut::FillTypes()
{
    CComboBox combo = ComboBox(IDC_TYPE);
    combo.ResetContent();
    // The type code travels as item data because positions shift with the mask: with only LONG and
    // FLOAT allowed, index 0 carries 2 and index 1 carries 3.
    for (const TypeName& t : kTypes)
        if (m_mask & t.bit) combo.SetItemData(combo.AddString(QString::fromLatin1(t.name)), t.type);
    combo.SelectItemData(m_dataType);
}

BOOL CppImProcOut::OnInitDialog()
{
    CQVPropPage::OnInitDialog();
    CheckName();
    for (UINT id : {UINT(IDC_X1), UINT(IDC_Y1), UINT(IDC_Z1)})
        EnableControl(id, false);
    CheckDlgButton(IDC_DISPLAY, m_display ? 1 : 0);
    FillTypes();
    return TRUE;
}

BOOL CppImProcOut::OnSetActive()
{
    CpsImProc* sheet = Sheet();
    CppImProcIn* input = sheet ? sheet->InputPage() : nullptr;
    if (input && input->IsLoaded()) {
        // The result is numbered from 1 whatever part of the input was chosen, so a count of 5
        // frames shows as 1 to 5.
        const CProcRange& r = input->Range();
        SetDlgItemInt(IDC_X1, 1);
        SetDlgItemInt(IDC_X2, r.XCount());
        SetDlgItemInt(IDC_Y1, 1);
        SetDlgItemInt(IDC_Y2, r.YCount());
        SetDlgItemInt(IDC_Z1, 1);
        SetDlgItemInt(IDC_Z2, r.ZCount());
        ComboBox(IDC_TYPE).SelectString(-1, QString::fromLatin1(NameOf(m_dataType)));
        // Selecting from code sends no CBN_SELCHANGE, so the handler is called directly to bring
        // m_dataType in line with the list.
        OnType();
        CheckName();
    } else {
        for (UINT id : {UINT(IDC_X1), UINT(IDC_X2), UINT(IDC_Y1), UINT(IDC_Y2), UINT(IDC_Z1), UINT(IDC_Z2)})
            SetDlgItemInt(id, 0);
    }
    return CQVPropPage::OnSetActive();
}

BOOL CppImProcOut::OnKillActive()
{
    if (IsWindow()) {
        ReadName();
        m_display = IsDlgButtonChecked(IDC_DISPLAY) != 0;
    }
    return CQVPropPage::OnKillActive();
}

// With nothing selected the text is empty and matches no name, so the type falls back to that of
// the input range; without an input page m_dataType is unchanged.
void CppImProcOut::OnType()
{
    CComboBox combo = ComboBox(IDC_TYPE);
    const QString text = combo.GetCurSel() >= 0 ? combo.GetLBText(combo.GetCurSel()) : QString();
    for (const TypeName& t : kTypes)
        if (text == QLatin1String(t.name)) {
            m_dataType = t.type;
            return;
        }
    CpsImProc* sheet = Sheet();
    if (sheet && sheet->InputPage()) m_dataType = sheet->InputPage()->Range().dataType;
}

void CppImProcOut::OnBrowse()
{
    IImProcHost* host = GetImProcHost();
    if (!host) return;
    const QString chosen = host->BrowseFile(false, QStringLiteral("Output File"), m_output);
    if (chosen.isEmpty()) return;
    CpsImProc* sheet = Sheet();
    const QString input = sheet && sheet->InputPage() ? sheet->InputPage()->InputPath() : QString();
    // Both paths are made absolute and compared without case, so "C:/d/A.dat" and "c:/D/a.DAT"
    // count as the same file.
    if (!input.isEmpty() && QFileInfo(chosen).absoluteFilePath().compare(QFileInfo(input).absoluteFilePath(),
                                                                         Qt::CaseInsensitive) == 0) {
        m_output = chosen;
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Input File And Output File Cannot Be The Same"));
        return;
    }
    m_output = chosen;
    CheckName();
}

// Can be run repeatedly on the same name: an absolute path with a suffix comes out unchanged. Any
// text after the last dot counts as a suffix, so "run.1" gets no default extension while "run1"
// does. The extension is appended as supplied, with no dot added here.
void CppImProcOut::CheckName()
{
    if (!m_output.isEmpty()) {
        m_output = QFileInfo(m_output).absoluteFilePath();
        if (QFileInfo(m_output).suffix().isEmpty())
            if (IDocumentServices* services = GetDocumentServices())
                m_output += services->GetDefaultExtension();
    }
    if (!IsWindow()) return;
    const QFileInfo info(m_output);
    SetDlgItemText(IDC_FOLDER, m_output.isEmpty() ? QString() : info.absolutePath() + QLatin1Char('/'));
    SetDlgItemText(IDC_NAME, m_output.isEmpty() ? QString() : info.fileName());
}
