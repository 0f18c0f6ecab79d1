// The Image Math pages; see ProcMathPages.h.
#include "processing/ProcMathPages.h"

#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpReport.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/Paths.h"
#include "processing/ProcDocHelpers.h"
#include "processing/ProcMathFrame.h"
#include "processing/ProcMathSheet.h"
#include "processing/ProcessDefaults.h"
#include "processing/ProcessingServices.h"
#include "ui/MacroRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace fw;

namespace {

// Page A's control ids in the field order of MathInputIds. The inner six are the spin buttons,
// ordered frame start, frame end, x start, x end, y start, y end; CreateControls and OnWndMsg
// index them in that order. 7443 is the title string, by which the browse handler tells page A
// from page B.
constexpr MathInputIds kIdsA{1811, 1851, 1849, 1844, 1847, 1853, 1860, 1856, 1862, 1858, 1866, 7443,
                             {1855, 1861, 1857, 1864, 1859, 1869}};
constexpr MathInputIds kIdsB{1814, 1874, 1872, 1870, 1871, 1878, 1895, 1884, 1899, 1887, 1903, 7444,
                             {1880, 1897, 1885, 1901, 1889, 1904}};

constexpr UINT kConstantRadio = 1841, kFileRadio = 1892, kConstantEdit = 1905, kValueLabel = 1578;
constexpr UINT kMultiRadio = 1557, kSingleRadio = 1562;
constexpr UINT kOutName = 1913, kOutFolder = 1910, kOutBrowse = 1906, kOutType = 1908, kOutDisplay = 1912;
// Same order as the input ranges: start and end of frame, x and y. UpdateControls fills them by
// position.
constexpr UINT kOutRanges[6] = {1915, 1927, 1919, 1931, 1923, 1937};
// TakeName stores this as the output's sizes when no readable file has that name yet.
constexpr int32_t kUnknownSize = 32767;
// The tool's key for its own last output name (its window placement's name too).
const QString kToolKey = QStringLiteral("ProcMath");

QString DefaultExtension()
{
    // The extension includes its dot; TakeName relies on that when it compares suffixes.
    IDocumentServices* s = GetDocumentServices();
    return s ? s->GetDefaultExtension() : QStringLiteral(".kxd");
}

// A typed name made whole: the default extension on a bare name, the previous folder on a
// name without one.
QString WholeName(const QString& typed, const QString& previousFolder)
{
    // With "/data" as the previous folder, "b" becomes "/data/b.kxd" under the fallback extension,
    // while "b.dat" keeps its own. Blank input stays empty, and a name with no folder at all is
    // resolved against the current directory.
    QString name = typed.trimmed();
    if (name.isEmpty()) return name;
    const win32::PathParts parts = win32::SplitPath(name.toStdString());
    if (parts.extension.empty()) name += DefaultExtension();
    if (parts.folder.empty() && !previousFolder.isEmpty()) name = QDir(previousFolder).filePath(name);
    return QFileInfo(name).absoluteFilePath();
}

struct FileFacts
{
    int32_t x = 0, y = 0, frames = 0, type = 0;
    QString var;
};

// Opens the file without a window, reads its sizes and releases it again.
bool ReadFileFacts(const QString& path, FileFacts& facts)
{
    IDocumentServices* s = GetDocumentServices();
    // A missing service, an empty path and a failed open all end in false with facts untouched.
    CPellamDoc* doc = s && !path.isEmpty() ? s->OpenDataFile(path) : nullptr;
    if (!doc) return false;
    doc->GetParam(DM_XDIM, facts.x);
    doc->GetParam(DM_YDIM, facts.y);
    doc->GetParam(DM_NUMFRAMES, facts.frames);
    doc->GetParam(DM_DATATYPE, facts.type);
    // Read while the document is still open; after OnCloseDocument the pointer must not be used.
    facts.var = doc->ObjectVariable();
    doc->OnCloseDocument();
    return true;
}

QString TypeName(int32_t type)
{
    QString name;
    GetDataTypeName(type, nullptr, name);
    return name;
}

// Limits v to 1..size and treats a size below 1 as 1: with size 100, 0 gives 1 and 250 gives 100.
// v is 64 bits wide and signed so that a value plus a negative step cannot wrap before it is
// limited.
uint32_t Clamp(int64_t v, int32_t size)
{
    return uint32_t(std::clamp<int64_t>(v, 1, std::max(1, size)));
}

QLineEdit* NumberEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setMaximumWidth(70);
    return e;
}

} // namespace

// ---- input pages -------------------------------------------------------------------------------

CppProcessInput::CppProcessInput(const MathInputIds& ids, const QString& caption, CpProcMathSheet& sheet)
    : CPropertyPage(ids.templateId, caption), m_ids(ids), m_sheet(sheet)
{
}

void CppProcessInput::CreateControls()
{
    QWidget* w = GetClientArea();
    auto* layout = new QVBoxLayout(w);
    auto* fileRow = new QGridLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("File:"), w), 0, 0);
    fileRow->addWidget(AddControl(m_ids.name, new QLineEdit(w)), 0, 1);
    auto* browse = new QPushButton(QStringLiteral("..."), w);
    browse->setMaximumWidth(30);
    fileRow->addWidget(AddControl(m_ids.browse, browse), 0, 2);
    fileRow->addWidget(new QLabel(QStringLiteral("Folder:"), w), 1, 0);
    fileRow->addWidget(AddControl(m_ids.folder, new QLabel(w)), 1, 1, 1, 2);
    fileRow->addWidget(new QLabel(QStringLiteral("Data Type:"), w), 2, 0);
    fileRow->addWidget(AddControl(m_ids.typeName, new QLabel(w)), 2, 1, 1, 2);
    layout->addLayout(fileRow);
    // Called between the file row and the range box so that page B's own controls land there. The
    // layout must already be set on w, because page B fetches it from the widget.
    CreateExtraControls(w);
    auto* box = new QGroupBox(QStringLiteral("Range"), w);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("Start"), box), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("End"), box), 0, 2);
    // Row r and column c pick entry r * 2 + c: row 1 (X), column 1 (End) is entry 3, xEnd. The
    // spin ids use the same index.
    const UINT edits[6] = {m_ids.fStart, m_ids.fEnd, m_ids.xStart, m_ids.xEnd, m_ids.yStart, m_ids.yEnd};
    const char* labels[3] = {"Frame", "X", "Y"};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QLatin1String(labels[r]), box), r + 1, 0);
        for (int c = 0; c < 2; ++c) {
            auto* cell = new QHBoxLayout;
            cell->setSpacing(0);
            cell->addWidget(AddControl(edits[r * 2 + c], NumberEdit(box)));
            auto* spin = new CSpinStepper(box);
            // A relative spin reports a step, not a position; OnWndMsg adds the step to the value
            // and sets the spin back to 0.
            spin->SetRelative(true);
            cell->addWidget(AddControl(m_ids.spins[r * 2 + c], spin));
            grid->addLayout(cell, r + 1, c + 1);
        }
    }
    layout->addWidget(box);
    auto* warning = new QLabel(box);
    warning->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(AddControl(CpProcMathSheet::kMismatchStatic, warning));
    layout->addStretch(1);
}

BOOL CppProcessInput::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Values may have been set before the page had a window, so they are shown now.
    UpdateControls();
    return TRUE;
}

void CppProcessInput::UpdateControls()
{
    if (!IsWindow()) return;
    // Writing to an edit field can raise the same change notice as typing. The flag makes OnCmdMsg
    // pass over it, or a half-filled page would be read back into the members. It is a plain bool,
    // not a counter: a method that also sets it must not be called in between.
    m_updating = true;
    SetDlgItemText(m_ids.name, name);
    SetDlgItemText(m_ids.folder, folder);
    SetDlgItemText(m_ids.typeName, hasFile ? TypeName(dataType) : QString());
    const std::pair<UINT, uint32_t> values[] = {{m_ids.fStart, fStart}, {m_ids.fEnd, fEnd}, {m_ids.xStart, xStart},
                                                {m_ids.xEnd, xEnd},     {m_ids.yStart, yStart}, {m_ids.yEnd, yEnd}};
    for (auto [id, v] : values) SetDlgItemText(id, hasFile ? QString::number(v) : QString());
    SetDlgItemText(CpProcMathSheet::kMismatchStatic, m_mismatch);
    m_updating = false;
}

void CppProcessInput::SetMismatchText(const QString& text)
{
    // Kept as well as shown, so a page whose window is made later still gets the text from
    // UpdateControls.
    m_mismatch = text;
    if (IsWindow()) SetDlgItemText(CpProcMathSheet::kMismatchStatic, text);
}

// Replaces the page's file and resets its ranges to the whole file. A name that cannot be opened
// empties the page completely, including the folder, so no facts of the former file remain.
// browseVar is left to the callers, who set or clear it after this call.
bool CppProcessInput::LoadFile(const QString& typed)
{
    const QString whole = WholeName(typed, folder);
    FileFacts facts;
    if (whole.isEmpty() || !ReadFileFacts(whole, facts)) {
        path.clear();
        folder.clear();
        name.clear();
        hasFile = false;
        xSize = ySize = frames = dataType = 0;
        fStart = fEnd = xStart = xEnd = yStart = yEnd = 0;
        docVar.clear();
        UpdateControls();
        return false;
    }
    path = whole;
    const QFileInfo info(whole);
    folder = info.absolutePath();
    name = info.fileName();
    xSize = facts.x;
    ySize = facts.y;
    frames = facts.frames;
    dataType = facts.type;
    docVar = facts.var;
    hasFile = true;
    fStart = 1;
    // A dimension reported as 0 still gives the range 1 to 1, since ranges count from 1.
    fEnd = uint32_t(std::max(1, frames));
    xStart = 1;
    xEnd = uint32_t(std::max(1, xSize));
    yStart = 1;
    yEnd = uint32_t(std::max(1, ySize));
    // Comes before UpdateControls because page B may change its frame mode and frame end here, and
    // the fields should show the result.
    AfterLoad();
    UpdateControls();
    return true;
}

// Each value is limited on its own and start is not compared with end: on a width of 512, x 600 to
// 10 becomes 512 to 10, which ValidateRanges then refuses. Without a file the sizes are 0 and the
// values become 1, but the fields stay blank.
void CppProcessInput::SetRanges(int64_t f0, int64_t f1, int64_t x0, int64_t x1, int64_t y0, int64_t y1)
{
    fStart = Clamp(f0, frames);
    fEnd = Clamp(f1, frames);
    xStart = Clamp(x0, xSize);
    xEnd = Clamp(x1, xSize);
    yStart = Clamp(y0, ySize);
    yEnd = Clamp(y1, ySize);
    UpdateControls();
}

void CppProcessInput::ClampRanges()
{
    SetRanges(fStart, fEnd, xStart, xEnd, yStart, yEnd);
}

void CppProcessInput::ReadRanges()
{
    if (!IsWindow()) return;
    const std::pair<UINT, uint32_t*> values[] = {{m_ids.fStart, &fStart}, {m_ids.fEnd, &fEnd},
                                                 {m_ids.xStart, &xStart}, {m_ids.xEnd, &xEnd},
                                                 {m_ids.yStart, &yStart}, {m_ids.yEnd, &yEnd}};
    for (auto [id, v] : values) {
        bool ok = false;
        const qlonglong n = GetDlgItemText(id).trimmed().toLongLong(&ok);
        // Text that is not a number, such as an emptied field, keeps the last value. Only a broad
        // limit applies (-5 becomes 0); the file's size is applied by ClampRanges.
        if (ok) *v = uint32_t(std::clamp<qlonglong>(n, 0, 0x7FFFFFFF));
    }
}

// Stops at the first reversed pair in the order x, y, frame, reports it and moves the focus to its
// start field. Equal start and end pass, being a range of one.
bool CppProcessInput::ValidateRanges()
{
    ReadRanges();
    struct Check
    {
        uint32_t start, end;
        const char* text;
        UINT focus;
    };
    const Check checks[] = {{xStart, xEnd, "Invalid X Range: Start > End", m_ids.xStart},
                            {yStart, yEnd, "Invalid  Y Range: Start > End", m_ids.yStart},
                            {fStart, fEnd, "Invalid Frame Range: Start > End", m_ids.fStart}};
    for (const Check& c : checks) {
        if (c.end < c.start) {
            ReportExpMessage(fw::SEV_ERROR, QLatin1String(c.text));
            if (IsWindow()) GotoDlgCtrl(c.focus);
            return false;
        }
    }
    return true;
}

BOOL CppProcessInput::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // SB_ENDSCROLL only marks the end of a scroll and carries no step.
    if (message == WM_VSCROLL && LOWORD(wParam) != SB_ENDSCROLL && hasFile) {
        uint32_t* values[6] = {&fStart, &fEnd, &xStart, &xEnd, &yStart, &yEnd};
        const int32_t sizes[6] = {frames, frames, xSize, xSize, ySize, ySize};
        for (int i = 0; i < 6; ++i) {
            CSpinStepper* spin = Stepper(m_ids.spins[i]);
            // lParam carries the spin widget that was pressed; comparing it finds the matching
            // range value.
            if (!spin || static_cast<QWidget*>(spin) != reinterpret_cast<QWidget*>(lParam)) continue;
            const int step = spin->GetPos32();
            // Back to 0, so that the next message again carries only its own step.
            spin->SetPos32(0);
            // Takes typed but not yet committed text first, so the step starts from what the user
            // sees. An end of 99 with a step of 5 on a size of 100 gives 100.
            ReadRanges();
            *values[i] = Clamp(int64_t(*values[i]) + step, sizes[i]);
            // In single-frame mode B's frame spins move both frame values.
            if (i < 2 && &m_sheet.pageB == this && m_sheet.pageB.frameMode == 2) fStart = fEnd = *values[i];
            UpdateControls();
            m_sheet.Changed(false);
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CppProcessInput::OnKillActive()
{
    // FALSE keeps the sheet on this page, so a reversed range cannot be left behind by changing
    // pages.
    return ValidateRanges() ? TRUE : FALSE;
}

BOOL CppProcessInput::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // With pHandlerInfo set the framework is only asking who handles the command, so nothing may
    // be carried out.
    if (!pHandlerInfo && IsWindow() && !m_updating) {
        // Page B gets the first look, which lets it treat its frame start differently from the
        // general range code below.
        if (OnExtraCommand(nID, nCode)) return TRUE;
        if (nID == m_ids.name && nCode == EN_KILLFOCUS) {
            TakeTypedName();
            return TRUE;
        }
        if (nID == m_ids.browse && nCode == BN_CLICKED) {
            QString chosen = path;
            IProcessingServices* s = GetProcessingServices();
            const bool pageA = m_ids.titleString == 7443;
            const QString title = pageA ? QStringLiteral("File A") : QStringLiteral("File B");
            // With "Use Active Window" input A is the active window's: its prompt records nothing.
            const bool record = !(pageA && ui::IsMacroRecording() && ui::IsUseActiveWindow());
            // Taken before the prompt, because RecordedPromptVariable needs the state from before
            // it.
            const QString before = ui::VarNameFromIndex(0);
            if (s && s->PromptDataFile(chosen, title, true, nullptr, record)) {
                // A file that cannot be opened leaves the page empty; the sheet is told of the
                // change either way.
                LoadFile(chosen);
                browseVar = ui::RecordedPromptVariable(before);
                m_sheet.Changed(true);
            }
            return TRUE;
        }
        const UINT ranges[] = {m_ids.fStart, m_ids.fEnd, m_ids.xStart, m_ids.xEnd, m_ids.yStart, m_ids.yEnd};
        if (std::find(std::begin(ranges), std::end(ranges), nID) != std::end(ranges)) {
            // Leaving a field is when the value is forced into the file's size and written back.
            if (nCode == EN_KILLFOCUS) {
                ReadRanges();
                ClampRanges();
                m_sheet.Changed(false);
                return TRUE;
            }
            // While typing, the values are read and checked but not written back: rewriting would
            // refill a field the user has just emptied to enter a new number.
            if (nCode == EN_CHANGE) {
                ReadRanges();
                m_sheet.CheckSizes();
                return TRUE;
            }
        }
    }
    return CPropertyPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CppProcessInput::TakeTypedName()
{
    // Leaving the field with the name unchanged must not load again, as LoadFile would reset the
    // ranges the user has set.
    if (!IsWindow() || GetDlgItemText(m_ids.name) == name) return;
    LoadFile(GetDlgItemText(m_ids.name));
    // A typed name did not come from a prompt, so the variable of an earlier browse no longer
    // applies.
    browseVar.clear();
    m_sheet.Changed(true);
}

CppProcessInputA::CppProcessInputA(CpProcMathSheet& sheet) : CppProcessInput(kIdsA, QStringLiteral("A"), sheet) {}

BOOL CppProcessInputA::OnSetActive()
{
    // The Mouse button belongs to the sheet and is shared by the pages, so each page sets its
    // state on becoming active: on for A, on for B only with a file as input, off for the
    // operation and output pages.
    if (QPushButton* mouse = m_sheet.GetButton(CpProcMathSheet::kMouse)) mouse->setEnabled(true);
    return CppProcessInput::OnSetActive();
}

CppProcessInputB::CppProcessInputB(CpProcMathSheet& sheet) : CppProcessInput(kIdsB, QStringLiteral("B"), sheet) {}

void CppProcessInputB::CreateExtraControls(QWidget* w)
{
    auto* box = new QGroupBox(QStringLiteral("Input B"), w);
    auto* grid = new QGridLayout(box);
    grid->addWidget(AddControl(kConstantRadio, new QRadioButton(QStringLiteral("Constant B"), box)), 0, 0);
    grid->addWidget(AddControl(kValueLabel, new QLabel(QStringLiteral("Value:"), box)), 0, 1);
    grid->addWidget(AddControl(kConstantEdit, new QLineEdit(box)), 0, 2);
    grid->addWidget(AddControl(kFileRadio, new QRadioButton(QStringLiteral("Input File B"), box)), 1, 0);
    // Qt makes radio buttons with the same parent exclude each other. A parent of their own lets
    // the frame modes be chosen without clearing the constant or file choice.
    auto* modes = new QWidget(box);
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->addWidget(AddControl(kMultiRadio, new QRadioButton(QStringLiteral("Multi-Frame"), modes)));
    modeRow->addWidget(AddControl(kSingleRadio, new QRadioButton(QStringLiteral("Single-Frame"), modes)));
    grid->addWidget(modes, 1, 1, 1, 2);
    // Relies on the base CreateControls having set a QVBoxLayout on w before the call.
    qobject_cast<QVBoxLayout*>(w->layout())->addWidget(box);
}

void CppProcessInputB::ApplyEnabling()
{
    if (!IsWindow()) return;
    m_updating = true;
    // A one-input operator outranks the choice of constant or file: it disables both radios and
    // everything that depends on them, yet the choice itself is kept for the next two-input
    // operator.
    const bool unary = m_sheet.Frame().unary;
    const bool constant = m_sheet.Frame().bConstant;
    CheckRadioButton(kConstantRadio, kFileRadio, constant ? kConstantRadio : kFileRadio);
    CheckRadioButton(kMultiRadio, kSingleRadio, frameMode == 2 ? kSingleRadio : kMultiRadio);
    SetDlgItemText(kConstantEdit, constantText);
    EnableControl(kConstantRadio, !unary);
    EnableControl(kFileRadio, !unary);
    EnableControl(kConstantEdit, !unary && constant);
    EnableControl(kValueLabel, !unary && constant);
    const bool file = !unary && !constant;
    for (UINT id : {m_ids.name, m_ids.browse, m_ids.fStart, m_ids.fEnd, m_ids.xStart, m_ids.xEnd, m_ids.yStart,
                    m_ids.yEnd})
        EnableControl(id, file);
    // The frame modes need a file as input and more than one frame in it; AfterLoad clears
    // radiosEnabled for a file of one frame.
    EnableControl(kMultiRadio, file && radiosEnabled);
    EnableControl(kSingleRadio, file && radiosEnabled);
    if (QPushButton* mouse = m_sheet.GetButton(CpProcMathSheet::kMouse)) mouse->setEnabled(file);
    m_updating = false;
}

void CppProcessInputB::SetConstant(bool constant)
{
    // The choice is kept in the frame, not in this page, so it must be stored before ApplyEnabling
    // reads it back.
    m_sheet.Frame().bConstant = constant;
    ApplyEnabling();
    m_sheet.Changed(true);
}

BOOL CppProcessInputB::OnSetActive()
{
    const BOOL result = CppProcessInput::OnSetActive();
    // The operator may have changed while another page was in front, so the controls are set anew
    // on each return.
    ApplyEnabling();
    return result;
}

void CppProcessInputB::AfterLoad()
{
    // Frees the radios that a former one-frame file had locked; the test for a single frame below
    // may lock them again.
    radiosEnabled = true;
    const CppProcessInput& a = m_sheet.pageA;
    // Mode 1 pairs frames, mode 2 uses one frame of B. With 10 frames in A and 20 in B the mode
    // changes to 2 with a message; with no file in A there is nothing to compare.
    if (frameMode == 1 && a.hasFile && frames > a.frames) {
        ReportExpMessage(fw::SEV_INFORMATION,
                         QStringLiteral("More Frames In B Than A. Changing To Single Frame Mode"));
        frameMode = 2;
    }
    if (frames == 1) {
        frameMode = 2;
        radiosEnabled = false;
    }
    // After a load the start is 1, so single-frame mode begins with frame 1 to 1.
    if (frameMode == 2) fEnd = fStart;
    ApplyEnabling();
}

bool CppProcessInputB::OnExtraCommand(UINT id, int code)
{
    if (code == BN_CLICKED && (id == kConstantRadio || id == kFileRadio)) {
        SetConstant(id == kConstantRadio);
        return true;
    }
    if (code == BN_CLICKED && (id == kMultiRadio || id == kSingleRadio)) {
        // Choosing single keeps the current start and pulls the end to it; going back to multi
        // selects all frames again, so a partial range set earlier is not restored.
        frameMode = id == kSingleRadio ? 2 : 1;
        if (frameMode == 2)
            fEnd = fStart;
        else {
            fStart = 1;
            fEnd = uint32_t(std::max(1, frames));
        }
        UpdateControls();
        m_sheet.Changed(false);
        return true;
    }
    if (id == kConstantEdit && (code == EN_KILLFOCUS || code == EN_CHANGE)) {
        // Kept as trimmed text and not converted here, so a half-typed number such as "-" causes
        // no trouble while typing.
        constantText = GetDlgItemText(kConstantEdit).trimmed();
        m_sheet.Changed(false);
        return true;
    }
    // In single-frame mode the frame start moves the end with it.
    if (frameMode == 2 && id == m_ids.fStart && code == EN_CHANGE) {
        ReadRanges();
        fEnd = fStart;
        // The end field is written by the program, so its change notice must not be handled as an
        // edit.
        m_updating = true;
        SetDlgItemText(m_ids.fEnd, QString::number(fEnd));
        m_updating = false;
        m_sheet.CheckSizes();
        // Returning true keeps the general range code from handling the same change a second time.
        return true;
    }
    return false;
}

// ---- operation page ----------------------------------------------------------------------------

CppProcessMathOp::CppProcessMathOp(CpProcMathSheet& sheet)
    : CPropertyPage(1822, QStringLiteral("Operation")), m_sheet(sheet)
{
}

void CppProcessMathOp::CreateControls()
{
    QWidget* w = GetClientArea();
    auto* grid = new QGridLayout(w);
    int i = 0;
    for (const MathOperatorButton& b : kMathOperatorButtons) {
        auto* radio = new QRadioButton(QLatin1String(b.caption), w);
        // Fills columns of eight from top to bottom: Log10, at index 9, lands in row 1 of column
        // 1. The table's order is therefore the order on the page.
        grid->addWidget(AddControl(b.id, radio), i % 8, i / 8);
        ++i;
    }
}

BOOL CppProcessMathOp::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Marks the operator the frame already holds; the page keeps no copy of its own.
    for (const MathOperatorButton& b : kMathOperatorButtons)
        if (b.operation == m_sheet.Frame().operation) CheckDlgButton(b.id, 1);
    return TRUE;
}

BOOL CppProcessMathOp::OnSetActive()
{
    if (QPushButton* mouse = m_sheet.GetButton(CpProcMathSheet::kMouse)) mouse->setEnabled(false);
    return CPropertyPage::OnSetActive();
}

BOOL CppProcessMathOp::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && nCode == BN_CLICKED) {
        for (const MathOperatorButton& b : kMathOperatorButtons) {
            if (b.id != nID) continue;
            // Sets every button, so exactly the clicked one ends up checked.
            for (const MathOperatorButton& other : kMathOperatorButtons) CheckDlgButton(other.id, other.id == nID);
            // The frame does the rest: it stores the operator, updates page B's controls and tells
            // the sheet.
            m_sheet.Frame().SetOperation(b.operation);
            return TRUE;
        }
    }
    return CPropertyPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- output page -------------------------------------------------------------------------------

CppProcessOutput::CppProcessOutput(CpProcMathSheet& sheet) : CPropertyPage(1825, QStringLiteral("C")), m_sheet(sheet)
{
}

void CppProcessOutput::CreateControls()
{
    QWidget* w = GetClientArea();
    auto* layout = new QVBoxLayout(w);
    auto* fileRow = new QGridLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("File:"), w), 0, 0);
    fileRow->addWidget(AddControl(kOutName, new QLineEdit(w)), 0, 1);
    auto* browse = new QPushButton(QStringLiteral("..."), w);
    browse->setMaximumWidth(30);
    fileRow->addWidget(AddControl(kOutBrowse, browse), 0, 2);
    fileRow->addWidget(new QLabel(QStringLiteral("Folder:"), w), 1, 0);
    fileRow->addWidget(AddControl(kOutFolder, new QLabel(w)), 1, 1, 1, 2);
    fileRow->addWidget(new QLabel(QStringLiteral("Data Type:"), w), 2, 0);
    fileRow->addWidget(AddControl(kOutType, new QComboBox(w)), 2, 1);
    fileRow->addWidget(AddControl(kOutDisplay, new QCheckBox(QStringLiteral("Display Result"), w)), 3, 1);
    layout->addLayout(fileRow);
    auto* box = new QGroupBox(QStringLiteral("Range"), w);
    auto* grid = new QGridLayout(box);
    const char* labels[] = {"Frame", "X", "Y"};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QLatin1String(labels[r]), box), r, 0);
        for (int c = 0; c < 2; ++c) {
            QLineEdit* e = NumberEdit(box);
            // Read-only because the output range follows from page A's; UpdateControls computes
            // it.
            e->setReadOnly(true);
            grid->addWidget(AddControl(kOutRanges[r * 2 + c], e), r, c + 1);
        }
    }
    layout->addWidget(box);
    auto* warning = new QLabel(w);
    warning->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(AddControl(CpProcMathSheet::kMismatchStatic, warning));
    layout->addStretch(1);
}

BOOL CppProcessOutput::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    CComboBox combo = ComboBox(kOutType);
    // Filled before UpdateControls, which selects a row by its item data and needs the rows to be
    // there.
    FillDataTypeCombo(combo);
    UpdateControls();
    return TRUE;
}

void CppProcessOutput::UpdateControls()
{
    if (!IsWindow()) return;
    m_updating = true;
    SetDlgItemText(kOutName, name);
    SetDlgItemText(kOutFolder, folder);
    ComboBox(kOutType).SelectItemData(dataType);
    CheckDlgButton(kOutDisplay, displayResult ? 1 : 0);
    EnableControl(kOutDisplay, hasOutputName);
    const CppProcessInput& a = m_sheet.pageA;
    // The output counts from 1 and has the length of A's range: frames 5 to 14 of A give 1 to 10.
    // A reversed range shows 0, because the unsigned subtraction would otherwise wrap to a huge
    // number.
    const uint32_t values[6] = {1, a.fEnd >= a.fStart ? a.fEnd - a.fStart + 1 : 0, 1, a.xEnd >= a.xStart ? a.xEnd - a.xStart + 1 : 0,
                                1, a.yEnd >= a.yStart ? a.yEnd - a.yStart + 1 : 0};
    for (int i = 0; i < 6; ++i) SetDlgItemText(kOutRanges[i], a.hasFile ? QString::number(values[i]) : QString());
    SetDlgItemText(CpProcMathSheet::kMismatchStatic, m_mismatch);
    m_updating = false;
}

void CppProcessOutput::SetMismatchText(const QString& text)
{
    m_mismatch = text;
    if (IsWindow()) SetDlgItemText(CpProcMathSheet::kMismatchStatic, text);
}

void CppProcessOutput::TakeName(const QString& typed)
{
    if (typed.trimmed().isEmpty()) {
        ClearName();
        return;
    }
    QString whole = WholeName(typed, folder);
    FileFacts facts;
    // An existing file that opens keeps its name and extension, and its sizes are taken. One that
    // exists but cannot be opened as a data file is treated like a new name.
    if (QFileInfo::exists(whole) && ReadFileFacts(whole, facts)) {
        shownX = facts.x;
        shownY = facts.y;
        shownFrames = facts.frames;
    } else {
        // A new file always takes the default data-file type.
        const QFileInfo info(whole);
        const QString extension = DefaultExtension();
        // Compared without regard to case: "c.KXD" stays, "c.dat" becomes "c.kxd" when that is the
        // default. Only the last suffix is replaced, so "a.b.dat" becomes "a.b.kxd".
        if (QStringLiteral(".") + info.suffix().toLower() != extension.toLower())
            whole = QDir(info.absolutePath()).filePath(info.completeBaseName() + extension);
        shownX = shownY = shownFrames = kUnknownSize;
    }
    fullPath = whole;
    const QFileInfo info(whole);
    folder = info.absolutePath();
    name = info.fileName();
    hasOutputName = true;
    // Remembered under the tool's key, from where StartFromLastOutput takes it.
    if (CProcessDefaults* d = GetProcessDefaults()) d->SetToolOutputName(kToolKey, fullPath);
    UpdateControls();
}

// The folder stays, so a bare name typed next still goes to the same place. The remembered name is
// emptied too, or the cleared name would come back through StartFromLastOutput.
void CppProcessOutput::ClearName()
{
    browseVar.clear();
    fullPath.clear();
    name.clear();
    hasOutputName = false;
    if (CProcessDefaults* d = GetProcessDefaults()) d->SetToolOutputName(kToolKey, QString());
    UpdateControls();
}

BOOL CppProcessOutput::OnSetActive()
{
    if (QPushButton* mouse = m_sheet.GetButton(CpProcMathSheet::kMouse)) mouse->setEnabled(false);
    // Page A's ranges may have changed since this page was last in front, and the output range is
    // derived from them.
    UpdateControls();
    return CPropertyPage::OnSetActive();
}

void CppProcessOutput::TakeTypedName()
{
    // An unchanged name is not taken again, which avoids opening the file just because the field
    // lost the focus.
    if (!IsWindow() || GetDlgItemText(kOutName) == name) return;
    TakeName(GetDlgItemText(kOutName));
    browseVar.clear();
    m_sheet.Changed(false);
}

// Only puts the remembered name back: the file is neither opened nor checked, and the stored sizes
// are left as they are. With nothing remembered the page stays unchanged.
void CppProcessOutput::StartFromLastOutput()
{
    CProcessDefaults* d = GetProcessDefaults();
    const QString last = d ? d->ToolOutputName(kToolKey) : QString();
    if (last.isEmpty()) return;
    const QFileInfo info(last);
    fullPath = info.absoluteFilePath();
    folder = info.absolutePath();
    name = info.fileName();
    hasOutputName = true;
    UpdateControls();
}

BOOL CppProcessOutput::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow() && !m_updating) {
        if (nID == kOutName && nCode == EN_KILLFOCUS) {
            TakeTypedName();
            return TRUE;
        }
        if (nID == kOutBrowse && nCode == BN_CLICKED) {
            QString chosen = fullPath;
            IProcessingServices* s = GetProcessingServices();
            const QString before = ui::VarNameFromIndex(0);
            if (s && s->PromptDataFile(chosen, QStringLiteral("File C"), false)) {
                TakeName(chosen);
                // Set after TakeName, since an empty choice goes through ClearName, which clears
                // this variable.
                browseVar = ui::RecordedPromptVariable(before);
                m_sheet.Changed(false);
            }
            return TRUE;
        }
        if (nID == kOutType && nCode == CBN_SELCHANGE) {
            CComboBox combo = ComboBox(kOutType);
            // Without a selection the index is negative, and the former type is kept.
            if (combo.GetCurSel() >= 0) dataType = int32_t(combo.GetItemData(combo.GetCurSel()));
            return TRUE;
        }
        if (nID == kOutDisplay && nCode == BN_CLICKED) {
            displayResult = IsDlgButtonChecked(kOutDisplay) != 0;
            return TRUE;
        }
    }
    return CPropertyPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
