// The statistics dialog; see ProcessStats.h.
#include "processing/ProcessStats.h"

#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "documents/TextDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpReport.h"
#include "libs/qvdp/Qvdp.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/framework/richedit/RichEditCtrl.h"
#include "platform/framework/richedit/RichEditView.h"
#include "platform/win32/Paths.h"
#include "processing/ActiveRegion.h"
#include "processing/ProcDocHelpers.h"
#include "processing/ProcessingServices.h"
#include "processing/RangeSpin.h"
#include "processing/RunProgress.h"
#include "ui/MessageReporter.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QRegularExpression>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <algorithm>

using namespace fw;

namespace {

// Spins of frame start/end, x start/end, y start/end.
constexpr const auto& kSpins = ctl::procfiles::kRangeSpins;

// Dispatch numbers that scripts bind to and that InvokeMember switches on. They must match the
// memid column of kMembers.
enum : com::DISPID
{
    // Only the first number is written out and the rest count up from it: XStart is 102 and
    // Process is 113. A name put in the middle would renumber every one after it, so new members
    // belong at the end.
    kInputFileName = 101,
    kXStart,
    kXEnd,
    kYStart,
    kYEnd,
    kZStart,
    kZEnd,
    kOutputToWindow,
    kBriefOutputWindow,
    kOutputToFile,
    kAppendOutputFile,
    kOutputFileName,
    kProcess,
};

// Parameter lists shared by the property puts below, one for each value type. Every put takes a
// single argument called newVal.
constexpr com::ParamInfo kText[] = {{"newVal", com::VT_BSTR}};
constexpr com::ParamInfo kLong[] = {{"newVal", com::VT_I4}};
constexpr com::ParamInfo kBool[] = {{"newVal", com::VT_BOOL}};
// Each property has two rows under one number, a get that returns the value and a put that takes
// it. InvokeMember tells them apart by the invoke kind, so a new property needs both rows as well
// as a case there. Process is the one plain method.
constexpr com::MemberInfo kMembers[] = {
    {"InputFileName", kInputFileName, com::INVOKE_PROPERTYGET, com::VT_BSTR, {}, "Input data file"},
    {"InputFileName", kInputFileName, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kText, "Input data file"},
    {"XStart", kXStart, com::INVOKE_PROPERTYGET, com::VT_I4, {}, "First pixel"},
    {"XStart", kXStart, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kLong, "First pixel"},
    {"XEnd", kXEnd, com::INVOKE_PROPERTYGET, com::VT_I4, {}, "Last pixel"},
    {"XEnd", kXEnd, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kLong, "Last pixel"},
    {"YStart", kYStart, com::INVOKE_PROPERTYGET, com::VT_I4, {}, "First strip"},
    {"YStart", kYStart, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kLong, "First strip"},
    {"YEnd", kYEnd, com::INVOKE_PROPERTYGET, com::VT_I4, {}, "Last strip"},
    {"YEnd", kYEnd, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kLong, "Last strip"},
    {"ZStart", kZStart, com::INVOKE_PROPERTYGET, com::VT_I4, {}, "First frame"},
    {"ZStart", kZStart, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kLong, "First frame"},
    {"ZEnd", kZEnd, com::INVOKE_PROPERTYGET, com::VT_I4, {}, "Last frame"},
    {"ZEnd", kZEnd, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kLong, "Last frame"},
    {"OutputToWindow", kOutputToWindow, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}, "Report into a window"},
    {"OutputToWindow", kOutputToWindow, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kBool, "Report into a window"},
    {"BriefOutputWindow", kBriefOutputWindow, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}, "Brief window report"},
    {"BriefOutputWindow", kBriefOutputWindow, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kBool, "Brief window report"},
    {"OutputToFile", kOutputToFile, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}, "Report into a file"},
    {"OutputToFile", kOutputToFile, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kBool, "Report into a file"},
    {"AppendOutputFile", kAppendOutputFile, com::INVOKE_PROPERTYGET, com::VT_BOOL, {}, "Append to the file"},
    {"AppendOutputFile", kAppendOutputFile, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kBool, "Append to the file"},
    {"OutputFileName", kOutputFileName, com::INVOKE_PROPERTYGET, com::VT_BSTR, {}, "Report file"},
    {"OutputFileName", kOutputFileName, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kText, "Report file"},
    {"Process", kProcess, com::INVOKE_FUNC, com::VT_EMPTY, {}, "Run the statistics"},
};
// The program's fixed identifier scheme for dialog interfaces (kind 0x0040, index 13).
const com::InterfaceInfo kInterface{"IProcStatsUI",
                                    com::Guid{0x4C554D33, 0x0040, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 13}},
                                    "Region statistics", kMembers, &ui::QVDialogInterface(), false};

// Makes the folder absolute, so a relative path is resolved against the current directory.
// "/data/run/a.dat" gives "/data/run" and "a.dat".
void Split(const QString& path, QString& folder, QString& name)
{
    const QFileInfo info(path);
    folder = info.absolutePath();
    name = info.fileName();
}

// A new "Statistics Results" window of the statistics text document type.
CDocument* NewResultsWindow()
{
    // Searches the registered document templates for the one whose file type id is that of the
    // statistics text. The result is null when there is no application, no document manager or no
    // such template, and callers must allow for that.
    CWinApp* app = AfxGetApp();
    CDocManager* manager = app ? app->GetDocManager() : nullptr;
    if (!manager) return nullptr;
    for (CDocTemplate* t : manager->GetTemplates()) {
        QString id;
        if (!t->GetDocString(id, CDocTemplate::regFileTypeId) || id != QLatin1String("Pellam.StatFile")) continue;
        // An empty path asks the template for a new untitled document instead of one read from
        // disk. The first matching template settles the matter: if it makes no document, null is
        // returned and no other is tried.
        CDocument* doc = t->OpenDocumentFile(QString(), TRUE);
        if (doc) doc->SetTitle(QStringLiteral("Statistics Results"));
        return doc;
    }
    return nullptr;
}

// Appends to the end of the document's first view, wherever the user has put the caret. A null
// document, or one whose first view is not a rich edit view, is passed over silently.
void InsertText(CDocument* doc, const QByteArray& text)
{
    auto* view = doc ? dynamic_cast<CRichEditView*>(doc->GetFirstView()) : nullptr;
    if (!view) return;
    CRichEditCtrl edit = view->GetRichEditCtrl();
    const long end = edit.GetTextLength();
    // An empty selection at the end of the text turns the replace into an insert, so earlier
    // records and any text the user had selected are kept.
    edit.SetSel(end, end);
    edit.ReplaceSel(QString::fromLatin1(text));
}

// Scripts reach no text window, so a results window the user closed without saving cannot
// be closed by a replay: the recorded step makes none instead (its Process becomes a comment
// when the window was its only output). The close's answer goes with it, as nothing asks.
void WindowOutputDiscarded(const QString& object, bool toFile, const QString& question)
{
    ui::IRecordingDoc* doc = ui::GetRecordingMacroDoc();
    if (!doc || !ui::IsMacroRecording()) return;
    // This text has to equal, character for character, a line that MacroLines writes. With a file
    // output too, only the window flag is changed and the run itself stays; without one the
    // Process line is the target.
    const QString target =
        toFile ? object + QStringLiteral(".OutputToWindow = 1") : object + QStringLiteral(".Process");
    // The two-character line end comes first in the pattern so that it counts as one break.
    // Otherwise each such line would yield an extra empty entry and the index given to InsertLine
    // would be wrong.
    const QStringList lines = doc->GetText().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // Runs from the bottom up because one object may have been run several times in the macro; the
    // latest matching line is the one changed, and the search stops there.
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        if (lines[i].trimmed() != target) continue;
        doc->InsertLine(i,
                        toFile
                            ? object + QStringLiteral(".OutputToWindow = 0 ' its window was closed unsaved")
                            : QStringLiteral("' ") + target +
                                  QStringLiteral(" ' its window, closed unsaved, was all it made"),
                        FALSE);
        ui::ForgetPendingAnswer(question);
        return;
    }
}

} // namespace

CProcessStats::CProcessStats() : CQVDialog(&kInterface) {}

// A quick start begins with the brief layout, an ordinary one with the full layout. The owner is
// the address of the caller's pointer to this dialog, which the destructor sets back to null.
CProcessStats::CProcessStats(CWnd* parent, bool quick, CWnd** owner)
    : CQVDialog(IDD, parent, &kInterface), full(!quick), m_quick(quick), m_owner(owner)
{
}

CProcessStats::~CProcessStats()
{
    // The slot is emptied only while it still points at this dialog, so a late destruction cannot
    // wipe out a pointer to another one.
    if (m_owner && *m_owner == this) *m_owner = nullptr;
}

// Creates the dialog and enters it in the owner's slot, which allows one dialog per slot. Null
// means either that creation failed or that the slot was already taken; in the second case the
// slot still holds the existing dialog.
CProcessStats* CProcessStats::Open(CWnd* parent, bool quick, CWnd** owner)
{
    if (owner && *owner) return nullptr;
    auto* dialog = new CProcessStats(parent, quick, owner);
    // The slot is filled before Create so that code running during creation already finds it
    // taken. It has to be emptied again if Create fails.
    if (owner) *owner = dialog;
    if (!dialog->Create(parent, !quick)) {
        if (owner) *owner = nullptr;
        return nullptr;
    }
    return dialog;
}

void CProcessStats::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Statistics"));
    auto* layout = new QVBoxLayout(w);
    auto* input = new QGroupBox(QStringLiteral("Input"), w);
    auto* grid = new QGridLayout(input);
    grid->addWidget(new QLabel(QStringLiteral("File:"), input), 0, 0);
    grid->addWidget(AddControl(IDC_INPUT_NAME, new QLineEdit(input)), 0, 1, 1, 3);
    grid->addWidget(AddControl(IDC_INPUT_BROWSE, new QPushButton(QStringLiteral("..."), input)), 0, 4);
    grid->addWidget(AddControl(IDC_INPUT_FOLDER, new QLabel(input)), 1, 1, 1, 4);
    grid->addWidget(AddControl(IDC_TYPE, new QLabel(input)), 2, 1, 1, 2);
    grid->addWidget(AddControl(IDC_MOUSE, new QPushButton(QStringLiteral("Mouse"), input)), 2, 4);
    grid->addWidget(new QLabel(QStringLiteral("Start"), input), 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("End"), input), 3, 2);
    // Each row lists the label, the start and end edits, then the start and end spins. The kSpins
    // order of frame, x, y, each as start then end, is the same one OnWndMsg relies on, so the two
    // tables must change together.
    const std::tuple<const char*, UINT, UINT, UINT, UINT> rows[] = {
        {"Frame", IDC_FSTART, IDC_FEND, kSpins[0], kSpins[1]},
        {"X", IDC_XSTART, IDC_XEND, kSpins[2], kSpins[3]},
        {"Y", IDC_YSTART, IDC_YEND, kSpins[4], kSpins[5]}};
    int r = 4;
    for (const auto& [label, a, b, sa, sb] : rows) {
        grid->addWidget(new QLabel(QLatin1String(label), input), r, 0);
        auto* cell = new QHBoxLayout;
        cell->addWidget(AddControl(a, new QLineEdit(input)));
        cell->addWidget(MakeRangeSpin(*this, sa, input));
        cell->addWidget(AddControl(b, new QLineEdit(input)));
        cell->addWidget(MakeRangeSpin(*this, sb, input));
        grid->addLayout(cell, r, 1, 1, 2);
        ++r;
    }
    layout->addWidget(input);
    auto* out = new QGroupBox(QStringLiteral("Output"), w);
    auto* og = new QGridLayout(out);
    og->addWidget(AddControl(IDC_WINDOW, new QCheckBox(QStringLiteral("Display Window"), out)), 0, 0);
    og->addWidget(AddControl(IDC_WINDOW_OPTIONS, new QLabel(QStringLiteral("Window Options"), out)), 0, 1);
    og->addWidget(AddControl(IDC_FULL, new QRadioButton(QStringLiteral("Full"), out)), 0, 2);
    og->addWidget(AddControl(IDC_BRIEF, new QRadioButton(QStringLiteral("Brief"), out)), 0, 3);
    og->addWidget(AddControl(IDC_FILE, new QCheckBox(QStringLiteral("Output To File"), out)), 1, 0);
    og->addWidget(AddControl(IDC_FILE_OPTIONS, new QLabel(QStringLiteral("File Options"), out)), 1, 1);
    // Qt makes radio buttons exclusive among those with the same parent. Overwrite and Append
    // therefore get a parent of their own; directly in the group box they would form one set with
    // Full and Brief, and choosing Append would clear the layout choice.
    auto* access = new QWidget(out);
    auto* accessRow = new QHBoxLayout(access);
    accessRow->setContentsMargins(0, 0, 0, 0);
    accessRow->addWidget(AddControl(IDC_OVERWRITE, new QRadioButton(QStringLiteral("Overwrite"), access)));
    accessRow->addWidget(AddControl(IDC_APPEND, new QRadioButton(QStringLiteral("Append"), access)));
    og->addWidget(access, 1, 2, 1, 2);
    og->addWidget(AddControl(IDC_OUTPUT_LABEL, new QLabel(QStringLiteral("Output File Name:"), out)), 2, 0);
    og->addWidget(AddControl(IDC_OUTPUT_NAME, new QLineEdit(out)), 2, 1, 1, 2);
    og->addWidget(AddControl(IDC_OUTPUT_BROWSE, new QPushButton(QStringLiteral("..."), out)), 2, 3);
    og->addWidget(AddControl(IDC_OUTPUT_FOLDER, new QLabel(out)), 3, 1, 1, 3);
    layout->addWidget(out);
    AddOkCancelRow(layout);
}

// Fills the input from the active data window when there is one, with ranges over its whole
// extent, and otherwise starts empty. A quick start then narrows this to the selected region and
// runs by itself.
BOOL CProcessStats::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    ActiveRegion active;
    IProcessingServices* services = GetProcessingServices();
    CPellamDoc* doc = nullptr;
    CDispInfo* state = nullptr;
    if (services && services->ActiveDataWindow(doc, state))
        LoadDocument(doc, true);
    else
        ClearInput();
    UpdateControls();
    if (m_quick) {
        ShowWindow(SW_HIDE);
        // Passing false keeps this silent when no region is selected; the ranges then stay as
        // loaded above.
        TakeFromActiveWindow(false);
        // OK is posted and not called, so the dialog finishes initializing before OnOK runs and
        // possibly closes it.
        PostMessage(WM_COMMAND, IDOK, 0);
    } else if (m_owner) {
        PlaceByName(QStringLiteral("ProcStats"));
    }
    return TRUE;
}

// Leaves the dialog without an input. The ranges go to 0, which lies below the lowest valid
// position of 1, and hasInput keeps the spins from stepping against the sizes of the previous
// file, which are not reset here.
void CProcessStats::ClearInput()
{
    inputPath.clear();
    inputName.clear();
    inputFolder.clear();
    hasInput = false;
    fStart = fEnd = xStart = xEnd = yStart = yEnd = 0;
    docVar.clear();
}

// Copies what the dialog needs out of the document and keeps no pointer to it, so the caller may
// close the document afterwards. With reset the ranges cover the whole extent; without it they are
// left for the caller to set.
void CProcessStats::LoadDocument(CPellamDoc* doc, bool reset)
{
    QString path = doc->GetPathName();
    // A document that has no path yet is known by its title. With neither, the function returns
    // and the previous input stays in place.
    if (path.isEmpty()) path = doc->GetTitle();
    if (path.isEmpty()) return;
    inputPath = QFileInfo(path).absoluteFilePath();
    Split(inputPath, inputFolder, inputName);
    doc->GetParam(DM_NUMFRAMES, frames);
    doc->GetParam(DM_YDIM, ySize);
    doc->GetParam(DM_XDIM, xSize);
    doc->GetParam(DM_DATATYPE, dataType);
    // The document's macro variable, which MacroLines uses to refer to the input by name if the
    // recording has declared it.
    docVar = doc->ObjectVariable();
    hasInput = true;
    if (reset) {
        // Positions count from 1 and both ends are included, so 10 frames of 512 by 256 give 1-10,
        // 1-512 and 1-256. A negative size becomes 0 before the cast, which would otherwise turn
        // it into a huge unsigned number.
        fStart = xStart = yStart = 1;
        fEnd = uint32_t(std::max(frames, 0));
        xEnd = uint32_t(std::max(xSize, 0));
        yEnd = uint32_t(std::max(ySize, 0));
    }
}

// Opens the file only long enough to read its sizes and type. Process opens it again for the run,
// so nothing is held open while the dialog waits. On failure the previous input is dropped, not
// kept.
bool CProcessStats::LoadFileByName(const QString& path)
{
    inputVar.clear(); // a browse sets it again after
    IDocumentServices* services = GetDocumentServices();
    CPellamDoc* doc = services && !path.isEmpty() ? services->OpenDataFile(path) : nullptr;
    if (!doc) {
        ClearInput();
        UpdateControls();
        return false;
    }
    LoadDocument(doc, true);
    // Balances the OpenDataFile above. It must follow LoadDocument, which still reads from the
    // document.
    doc->OnCloseDocument();
    UpdateControls();
    return true;
}

// Takes both the document and the region selected in the active window. Without a region it
// changes nothing and returns false, with a message only when asked for and never in a quick run.
bool CProcessStats::TakeFromActiveWindow(bool report)
{
    ActiveRegion r;
    if (!RegionFromActiveWindow(r)) {
        if (report && !m_quick)
            ReportExpMessage(
                fw::SEV_ERROR,
                QStringLiteral("There Must be a Valid ROI Selected in an Active Display Window"));
        return false;
    }
    LoadDocument(r.document, false);
    // Limits the signed region bounds to what the fields and edits can hold. A bound of -3 becomes
    // 0, which CheckRegion refuses with a readable value, where a bare cast would give 4294967293.
    auto bound = [](int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); };
    fStart = bound(r.fStart);
    fEnd = bound(r.fEnd);
    xStart = bound(r.xStart);
    xEnd = bound(r.xEnd);
    yStart = bound(r.yStart);
    yEnd = bound(r.yEnd);
    UpdateControls();
    return true;
}

// Pushes all fields into the controls and is called after any change to them. Without a window it
// does nothing, so the fields can be set before the dialog exists.
void CProcessStats::UpdateControls()
{
    if (!IsWindow()) return;
    // Setting text and checks can send notifications. OnCmdMsg leaves them alone while this flag
    // is up, so a half-filled dialog is not read back into the fields.
    m_updating = true;
    SetDlgItemText(IDC_INPUT_NAME, inputName);
    SetDlgItemText(IDC_INPUT_FOLDER, inputFolder);
    QString type;
    if (hasInput) GetDataTypeName(dataType, nullptr, type);
    SetDlgItemText(IDC_TYPE, type);
    const std::pair<UINT, uint32_t> values[] = {{IDC_FSTART, fStart}, {IDC_FEND, fEnd}, {IDC_XSTART, xStart},
                                                {IDC_XEND, xEnd},     {IDC_YSTART, yStart}, {IDC_YEND, yEnd}};
    for (auto [id, v] : values) SetDlgItemText(id, QString::number(v));
    CheckDlgButton(IDC_WINDOW, toWindow ? 1 : 0);
    CheckDlgButton(IDC_FILE, toFile ? 1 : 0);
    CheckRadioButton(IDC_OVERWRITE, IDC_APPEND, append ? IDC_APPEND : IDC_OVERWRITE);
    CheckDlgButton(IDC_FULL, full ? 1 : 0);
    CheckDlgButton(IDC_BRIEF, full ? 0 : 1);
    SetDlgItemText(IDC_OUTPUT_NAME, outputName);
    SetDlgItemText(IDC_OUTPUT_FOLDER, outputFolder);
    EnableOptions();
    m_updating = false;
}

// Greys the options of an output that is switched off. The two output check boxes themselves are
// left out, as they are the way to switch it on again.
void CProcessStats::EnableOptions()
{
    for (UINT id : {IDC_WINDOW_OPTIONS, IDC_BRIEF, IDC_FULL}) EnableControl(id, toWindow);
    for (UINT id : {IDC_OUTPUT_LABEL, IDC_OUTPUT_NAME, IDC_OUTPUT_BROWSE, IDC_OUTPUT_FOLDER, IDC_FILE_OPTIONS,
                    IDC_OVERWRITE, IDC_APPEND})
        EnableControl(id, toFile);
}

// The reverse of UpdateControls for ranges and options. File names are not read here: they are
// taken when their edit loses the focus, since they need opening or checking. Without a window the
// fields keep what a script set.
void CProcessStats::ReadControls()
{
    if (!IsWindow()) return;
    const std::pair<UINT, uint32_t*> values[] = {{IDC_FSTART, &fStart}, {IDC_FEND, &fEnd}, {IDC_XSTART, &xStart},
                                                 {IDC_XEND, &xEnd},     {IDC_YSTART, &yStart}, {IDC_YEND, &yEnd}};
    for (auto [id, v] : values) {
        bool ok = false;
        const qlonglong n = GetDlgItemText(id).trimmed().toLongLong(&ok);
        // Text that is not a number leaves the old value, and the rest is limited: -5 becomes 0
        // and 5000000000 becomes 2147483647. Whether the value suits the file is decided later, in
        // CheckRegion.
        if (ok) *v = uint32_t(std::clamp<qlonglong>(n, 0, INT32_MAX));
    }
    toWindow = IsDlgButtonChecked(IDC_WINDOW) != 0;
    toFile = IsDlgButtonChecked(IDC_FILE) != 0;
    append = IsDlgButtonChecked(IDC_APPEND) != 0;
    full = IsDlgButtonChecked(IDC_BRIEF) == 0;
}

// Sets the output path, folder and name together, so that they agree. Empty text, or a refusal to
// replace an existing file, clears all three; the closing UpdateControls shows the result either
// way.
void CProcessStats::TakeOutputName(const QString& typed, bool ask)
{
    outputVar.clear(); // a browse sets it again after
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        outputName.clear();
        outputFolder.clear();
        outputPath.clear();
    } else {
        // A bare name stays in the folder already chosen: with "/data" shown, typing "run.txt"
        // gives "/data/run.txt". With no folder yet it is resolved against the current directory.
        const QString whole = QFileInfo(text).isAbsolute() || outputFolder.isEmpty()
                                  ? QFileInfo(text).absoluteFilePath()
                                  : QDir(outputFolder).filePath(text);
        // The question stands last so that it is asked only when the path has changed, the file
        // exists and the report would overwrite it. Appending needs no consent, and the browse
        // prompt passes ask as false.
        if (whole != outputPath && ask && QFileInfo::exists(whole) && !append &&
            !ReportExpMessage(
                fw::SEV_WARNING,
                QStringLiteral("%1\nThis file already exists.\n\nReplace existing file?").arg(whole))) {
            outputName.clear();
            outputFolder.clear();
            outputPath.clear();
        } else {
            outputPath = whole;
            Split(whole, outputFolder, outputName);
        }
    }
    UpdateControls();
}

BOOL CProcessStats::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Handles a spin step only when there is an input, since the sizes are the limits of the
    // steps. The end-of-scroll notice carries no step and goes to the base class.
    if (message == WM_VSCROLL && LOWORD(wParam) != SB_ENDSCROLL && hasInput) {
        // Typed values not yet taken into the fields must be read first, or the step would start
        // from the old number and UpdateControls would overwrite the typed one.
        ReadControls();
        // Each entry holds the spin's id, the value it moves, the opposite end of the same range,
        // whether it is the start, and the size of that axis. The pointers let the step change the
        // fields directly.
        const RangeSpin spins[6] = {{kSpins[0], &fStart, &fEnd, true, frames},  {kSpins[1], &fEnd, &fStart, false, frames},
                                    {kSpins[2], &xStart, &xEnd, true, xSize},   {kSpins[3], &xEnd, &xStart, false, xSize},
                                    {kSpins[4], &yStart, &yEnd, true, ySize},   {kSpins[5], &yEnd, &yStart, false, ySize}};
        if (StepRangeSpin(*this, lParam, spins, 6)) {
            UpdateControls();
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CQVDialog::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CProcessStats::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null pHandlerInfo means the framework is only asking who would handle the command, so
    // nothing may be carried out then. Changes made by UpdateControls are skipped as well.
    if (!pHandlerInfo && IsWindow() && !m_updating) {
        IProcessingServices* services = GetProcessingServices();
        if (nCode == BN_CLICKED) {
            switch (nID) {
            case IDC_WINDOW:
            case IDC_FILE:
            case IDC_OVERWRITE:
            case IDC_APPEND:
            case IDC_BRIEF:
            case IDC_FULL:
                ReadControls();
                EnableOptions();
                return TRUE;
            case IDC_MOUSE:
                TakeFromActiveWindow(true);
                return TRUE;
            case IDC_INPUT_BROWSE: {
                QString chosen = inputPath;
                // With "Use Active Window" the input is the active window's: the prompt records nothing.
                const bool record = !(ui::IsMacroRecording() && ui::IsUseActiveWindow());
                // Has to be fetched before the prompt, which may record a variable of its own;
                // RecordedPromptVariable is given this earlier name afterwards.
                const QString before = ui::VarNameFromIndex(0);
                if (services && services->PromptDataFile(chosen, QStringLiteral("Input File"), true, nullptr, record)) {
                    LoadFileByName(chosen);
                    // Must follow LoadFileByName, which clears inputVar. In the other order the
                    // macro would lose the variable and contain the literal path.
                    inputVar = ui::RecordedPromptVariable(before);
                }
                return TRUE;
            }
            case IDC_OUTPUT_BROWSE: {
                QString chosen = outputPath;
                const QString before = ui::VarNameFromIndex(0);
                if (services && services->PromptDataFile(chosen, QStringLiteral("Output File"), false, "Pellam.ASCIIFile")) {
                    TakeOutputName(chosen, false);
                    outputVar = ui::RecordedPromptVariable(before);
                }
                return TRUE;
            }
            default:
                break;
            }
        }
        if (nID == IDC_OUTPUT_NAME && nCode == EN_KILLFOCUS) {
            // The comparison keeps a mere pass through the edit from asking about replacement
            // again or clearing the variable a browse has recorded.
            if (GetDlgItemText(IDC_OUTPUT_NAME) != outputName) TakeOutputName(GetDlgItemText(IDC_OUTPUT_NAME), true);
            return TRUE;
        }
        if (nID == IDC_INPUT_NAME && nCode == EN_KILLFOCUS) {
            const QString typed = GetDlgItemText(IDC_INPUT_NAME).trimmed();
            // An unchanged name is not reloaded, as loading resets the ranges to the whole file
            // and would discard what the user entered. A relative name is looked for in the folder
            // of the present input.
            if (typed != inputName)
                LoadFileByName(QFileInfo(typed).isAbsolute() || inputFolder.isEmpty() ? typed
                                                                                       : QDir(inputFolder).filePath(typed));
            return TRUE;
        }
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Records the macro lines, when a recording is on, and then runs. The lines come first because
// Process ties the results window to the declared object and may later have to alter those lines.
void CProcessStats::OnOK()
{
    ReadControls();
    if (ui::IsMacroRecording()) {
        // Declared by the OK that uses it: a dialog left with Cancel leaves no line.
        if (GetObjectName().isEmpty()) {
            SetObjectName(ui::GetObjectVarName(this));
            // Creates the object in the macro once; later runs of the same dialog find a name
            // already set and reuse that variable.
            ui::RecordMacroLine(QStringLiteral("Dim %1: Set %1 = CreateObject(\"%2\")").arg(GetObjectName(),
                                                                                            QLatin1String(kProgId)));
            SetDeclared(true);
        }
        for (const QString& line : MacroLines()) ui::RecordMacroLine(line);
    }
    // Refused values stay in the dialog for the user to mend; a run, done or not, closes it.
    if (!Process() && m_refused) return;
    CQVDialog::OnOK();
}

void CProcessStats::OnCancel()
{
    CQVDialog::OnCancel();
}

// Writes the settings as script lines, ending with Process. The input is named in one of three
// ways: through the active window, through a document variable the recording has declared, or by
// the browse variable or quoted path.
QStringList CProcessStats::MacroLines() const
{
    const QString o = GetObjectName();
    QStringList lines;
    const bool active = ui::IsUseActiveWindow();
    // A document the session named but no line declared (a run's file) is written literally.
    const QString var = ui::IsDeclaredInRecording(docVar) ? docVar : QString();
    const bool expressions = active || !var.isEmpty();
    const QString d = active ? QStringLiteral("Winds.GetActive.GetDocument") : var;
    const QString r = active ? QStringLiteral("Winds.GetActive.GetROI") : var + QStringLiteral(".GetWindow.GetROI");
    // A range the user narrowed is written as chosen, on a named document and under "Use
    // Active Window" alike: the expressions stand for the whole extent only.
    const bool wholeFile = fStart <= 1 && int64_t(fEnd) >= int64_t(frames);
    const bool region = expressions && xStart <= 1 && int64_t(xEnd) >= int64_t(xSize) && yStart <= 1 &&
                        int64_t(yEnd) >= int64_t(ySize);
    if (active) lines << QStringLiteral("' use Active Window");
    auto set = [&](const char* name, const QString& value) { lines << o + QLatin1Char('.') + QLatin1String(name) + QStringLiteral(" = ") + value; };
    set("InputFileName", expressions            ? d + QStringLiteral(".GetParam(DM_FILENAME)")
                         : !inputVar.isEmpty() ? inputVar
                                               : ui::QuoteMacroText(inputPath));
    set("XStart", region ? r + QStringLiteral(".Left") : QString::number(xStart));
    set("XEnd", region ? r + QStringLiteral(".Right") : QString::number(xEnd));
    set("YStart", region ? r + QStringLiteral(".Top") : QString::number(yStart));
    set("YEnd", region ? r + QStringLiteral(".Bottom") : QString::number(yEnd));
    set("ZStart", expressions && wholeFile ? QStringLiteral("1") : QString::number(fStart));
    set("ZEnd",
        expressions && wholeFile ? d + QStringLiteral(".GetParam(DM_NUMFRAMES)") : QString::number(fEnd));
    // WindowOutputDiscarded searches for a line ending in "= 1", so this spelling of true must not
    // change on its own.
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    set("OutputToWindow", flag(toWindow));
    if (toWindow) set("BriefOutputWindow", flag(!full));
    set("OutputToFile", flag(toFile));
    if (toFile) {
        set("AppendOutputFile", flag(append));
        set("OutputFileName", !outputVar.isEmpty() ? outputVar : ui::QuoteMacroText(outputPath));
    }
    // Comes last because the run uses the properties set above it. WindowOutputDiscarded searches
    // for this line too.
    lines << o + QStringLiteral(".Process");
    return lines;
}

// Tests each bound against the size of its axis, from 1 up to and including the size, and stops at
// the first failure so that one message appears. It relies on sizes that Process has just read
// from the opened document.
bool CProcessStats::CheckRegion()
{
    struct Bound
    {
        uint32_t* value;
        const char* which;
        const char* axis;
        int32_t size;
    };
    const Bound bounds[] = {{&xStart, "Starting", "X", xSize}, {&xEnd, "Ending", "X", xSize},
                            {&yStart, "Starting", "Y", ySize}, {&yEnd, "Ending", "Y", ySize},
                            {&fStart, "Starting", "Frame", frames}, {&fEnd, "Ending", "Frame", frames}};
    for (const Bound& b : bounds) {
        // Widening to 64 bits keeps the unsigned value and the signed size comparable. With 512
        // pixels, an xEnd of 513 fails and is reported with the range 1 - 512.
        if (*b.value >= 1 && int64_t(*b.value) <= b.size) continue;
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Invalid %1 %2 Value: %3 (Range: %4 - %5)")
                                            .arg(QLatin1String(b.which), QLatin1String(b.axis))
                                            .arg(*b.value)
                                            .arg(1)
                                            .arg(b.size));
        return false;
    }
    return true;
}

// Checks everything, opens the input and the report file, then measures frame by frame. A false
// result has two meanings, told apart by m_refused: values the user can mend, or a run that began
// and did not finish.
bool CProcessStats::Process()
{
    m_refused = true;
    ReadControls();
    if (!toWindow && !toFile) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("No Outputs Were Selected so No Processing Was Done"));
        return false;
    }
    if (inputPath.isEmpty()) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Invalid Input File Name"));
        return false;
    }
    IDocumentServices* services = GetDocumentServices();
    CPellamDoc* doc = services ? services->OpenDataFile(inputPath) : nullptr;
    if (!doc) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Cannot Open Input File '%1'").arg(inputPath));
        return false;
    }
    // Closes the document on every way out of the function, including the early returns below. It
    // must therefore be set up before the first check that can fail.
    struct Release
    {
        CPellamDoc* doc;
        ~Release() { doc->OnCloseDocument(); }
    } release{doc};
    // The document opened for the run decides the sizes (another file may have replaced the one loaded).
    doc->GetParam(DM_NUMFRAMES, frames);
    doc->GetParam(DM_YDIM, ySize);
    doc->GetParam(DM_XDIM, xSize);
    doc->GetParam(DM_DATATYPE, dataType);
    if (!CheckRegion()) return false;

    std::unique_ptr<QFileDevice> file;
    if (toFile) {
        if (outputPath.isEmpty()) {
            ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Invalid Output File Name"));
            return false;
        }
        // Writing the report over the data file would destroy the input, so the two paths are
        // compared before anything is opened for writing.
        if (CPellamDoc::SamePath(outputPath, inputPath)) {
            ReportExpMessage(fw::SEV_ERROR, QStringLiteral("The Output File Cannot Be The Input File"));
            return false;
        }
        // An overwritten report is replaced only once the new one is complete.
        if (append)
            file = std::make_unique<QFile>(outputPath);
        else
            file = std::make_unique<QSaveFile>(outputPath);
        if (!file->open(append ? QIODevice::Append : QIODevice::WriteOnly)) {
            ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Cannot Open Output File '%1'").arg(outputPath));
            return false;
        }
    }
    // From here on the values are accepted. A later failure no longer counts as a refusal, and
    // OnOK closes the dialog.
    m_refused = false;
    CDocument* window = toWindow ? NewResultsWindow() : nullptr;
    m_lastWindow = window;
    // Attached only when the recording contains lines for this object, since those are what the
    // handler would change.
    if (auto* text = dynamic_cast<documents::CTextDoc*>(window);
        text && ui::IsMacroRecording() && IsDeclared()) {
        // Built from the window's title, because this text is the key by which the recorded answer
        // to the close question is found and forgotten.
        const QString question = QStringLiteral("Save changes to %1?").arg(text->GetTitle());
        // Everything is captured by value because the results window can outlive this dialog. An
        // empty saved name means that it was closed without saving.
        text->SetCloseHandler([object = GetObjectName(), file = toFile, question](const QString& saved) {
            if (saved.isEmpty()) WindowOutputDiscarded(object, file, question);
        });
    }

    const QVDP_HANDLE h = QVDP_Create(IMAGE_STATISTICS);
    if (!h) return false;
    // These settings hold for the whole run, so they are made once, before the loop; only the
    // frame data changes from one call to the next.
    QVDP_SetLongParam(h, XSTART, xStart);
    QVDP_SetLongParam(h, XEND, xEnd);
    QVDP_SetLongParam(h, YSTART, yStart);
    QVDP_SetLongParam(h, YEND, yEnd);
    QVDP_SetLongParam(h, XPIXELS, xSize);
    QVDP_SetLongParam(h, YPIXELS, ySize);
    QVDP_SetLongParam(h, XLENGTH, xSize);
    QVDP_SetLongParam(h, YLENGTH, ySize);
    QVDP_SetLongParam(h, SRC_DATATYPE, dataType);
    // One record serves both outputs, and a report file gets the full layout. The brief choice
    // therefore takes effect only when the window is the sole output.
    const bool fullLayout = toFile || full;
    const StatsRegion region{int32_t(xStart), int32_t(yStart), int32_t(xEnd), int32_t(yEnd)};
    QByteArray fileText;
    bool first = true;
    CRunProgress progress(QStringLiteral("Statistics"));
    for (uint32_t z = fStart; z <= fEnd; ++z) {
        // Progress counts from zero: for frames 3 to 7 the steps are 0 to 4 out of 5. A false
        // return means that the run was stopped.
        if (!progress.Step(z - fStart, fEnd - fStart + 1)) {
            // A stopped run leaves the report file as it was.
            QVDP_Destroy(h);
            // Drops the temporary file, leaving an existing report untouched. An append file needs
            // no such step, as nothing is written to it before the loop ends.
            if (auto* save = dynamic_cast<QSaveFile*>(file.get())) save->cancelWriting();
            return false;
        }
        CDataBlock* frame = doc->GetFramePointer(z, FALSE);
        if (!frame) break;
        void* cell = frame->data;
        if (QVDP_Process(h, &cell) == 0) break;
        auto getLong = [h](int32_t id) {
            QVDP_LONG v = 0;
            QVDP_GetLongParam(h, id, &v);
            return int32_t(v);
        };
        auto getDouble = [h](int32_t id) {
            double v = 0;
            QVDP_GetDoubleParam(h, id, &v);
            return v;
        };
        // Refers to the member, so after the run m_result holds the values of the last frame
        // measured.
        StatsResult& s = m_result;
        s.maxX = getLong(IMAGESTATS_MAX_INTENSITY_X);
        s.maxY = getLong(IMAGESTATS_MAX_INTENSITY_Y);
        s.minX = getLong(IMAGESTATS_MIN_INTENSITY_X);
        s.minY = getLong(IMAGESTATS_MIN_INTENSITY_Y);
        s.pixels = getLong(IMAGESTATS_TOTAL_PIXELS);
        s.comX = getDouble(IMAGESTATS_CENTEROFMASS_X);
        s.comY = getDouble(IMAGESTATS_CENTEROFMASS_Y);
        s.max = getDouble(IMAGESTATS_MAX_INTENSITY);
        s.min = getDouble(IMAGESTATS_MIN_INTENSITY);
        s.total = getDouble(IMAGESTATS_TOTAL_INTENSITY);
        s.average = getDouble(IMAGESTATS_AVERAGE_INTENSITY);
        s.sigma = getDouble(IMAGESTATS_STANDARD_DEVIATION);
        const QByteArray record = fullLayout ? FullStatsRecord(inputPath, int32_t(z), region, s, first)
                                             : BriefStatsRecord(inputPath, int32_t(z), region, s, first);
        // Text for the file is collected and written in one piece after the loop, while the window
        // shows each record at once. A stopped run thus leaves its finished records in the window
        // but none in the file.
        if (file) fileText += record;
        if (window) InsertText(window, record);
        first = false;
    }
    QVDP_Destroy(h);
    if (file) {
        const bool written = file->write(fileText) == fileText.size();
        auto* save = dynamic_cast<QSaveFile*>(file.get());
        // For an overwrite, the commit is what puts the new report in place of the old one. An
        // append file is flushed instead, so that an error held back by buffering is still noticed
        // here.
        if (!written || (save ? !save->commit() : !file->flush())) {
            if (save) save->cancelWriting();
            ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Cannot Write Output File '%1'").arg(outputPath));
            return false;
        }
    }
    return true;
}

// Serves script access to the properties and to Process. Each put refreshes the controls, which is
// essential: Process starts by reading them back, and stale text in an edit would undo the value
// the script had set.
com::HRESULT CProcessStats::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    const bool get = kind == com::INVOKE_PROPERTYGET;
    auto bound = [&](uint32_t& value) {
        if (get) {
            args.Result() = com::Variant(int32_t(value));
        } else {
            // A negative number from a script becomes 0, which Process later refuses with a
            // message if it is still there.
            value = uint32_t(std::max(0, args.I4(0)));
            UpdateControls();
        }
        return com::S_OK;
    };
    // The inverted form serves BriefOutputWindow, which is stored as its opposite: setting it to
    // true makes full false, and reading it gives the negation of full.
    auto flag = [&](bool& value, bool inverted) {
        if (get) {
            args.Result() = com::Variant::Bool(inverted ? !value : value);
        } else {
            com::Variant v = args[0].Deref();
            // Stays false if the argument cannot be converted, so the property always receives a
            // definite value.
            bool on = false;
            v.ToBool(on);
            value = inverted ? !on : on;
            UpdateControls();
        }
        return com::S_OK;
    };
    auto nameAt = [&](const QString& text, QString& folder, QString& name) {
        // Split at the last "/": a bare name lands in the current folder.
        const int slash = text.lastIndexOf(QLatin1Char('/'));
        // "/a.txt" has its only slash at the start, which leaves an empty folder; the next line
        // makes that the root. "out/a.txt" gives the folder "out" and the name "a.txt".
        folder = slash >= 0 ? text.left(slash) : QDir::currentPath();
        if (folder.isEmpty()) folder = QStringLiteral("/");
        name = slash >= 0 ? text.mid(slash + 1) : text;
        return QDir(folder).filePath(name);
    };
    switch (member.memid) {
    case kInputFileName:
        if (get) {
            args.Result() = com::Variant(inputPath);
        } else {
            QString folder, name;
            const QString path = nameAt(args.Str(0), folder, name);
            // The split parts are not needed here, because LoadFileByName fills in the folder and
            // name itself. A file that cannot be opened raises no script error at this point but
            // leaves the input empty, which Process then refuses.
            LoadFileByName(path);
        }
        return com::S_OK;
    case kXStart:
        return bound(xStart);
    case kXEnd:
        return bound(xEnd);
    case kYStart:
        return bound(yStart);
    case kYEnd:
        return bound(yEnd);
    case kZStart:
        return bound(fStart);
    case kZEnd:
        return bound(fEnd);
    case kOutputToWindow:
        return flag(toWindow, false);
    case kBriefOutputWindow:
        return flag(full, true);
    case kOutputToFile:
        return flag(toFile, false);
    case kAppendOutputFile:
        return flag(append, false);
    case kOutputFileName:
        if (get) {
            args.Result() = com::Variant(outputPath);
        } else {
            // Sets the path directly, without the replacement question that a typed name can bring
            // up.
            outputPath = nameAt(args.Str(0), outputFolder, outputName);
            UpdateControls();
        }
        return com::S_OK;
    case kProcess: {
        // A caller that sees no box reads what the user would have: nothing was run or written.
        const std::uint64_t boxes = fw::MessageBoxService::AskedCount(), masked = MaskedMessageCount();
        if (Process()) return com::S_OK;
        const QStringList said = MessagesSaidSince(boxes, masked);
        // Some failures say nothing, such as a run stopped by the user, so a general sentence
        // stands in for the missing message.
        const QString why = said.isEmpty() ? QStringLiteral("The statistics were not run to their end.")
                                           : said.join(QLatin1Char(' '));
        qWarning("%s", qPrintable(why));
        return args.Fail(com::E_FAIL, why);
    }
    default:
        // Members inherited from the general dialog interface, which kInterface names as its base,
        // are answered there.
        return CQVDialog::InvokeMember(member, kind, args);
    }
}
