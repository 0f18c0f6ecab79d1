// The orientation dialog; see ProcessOrient.h.
#include "processing/ProcessOrient.h"

#include "documents/DataBlock.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpReport.h"
#include "libs/qvdp/Qvdp.h"
#include "platform/framework/dialogs/Controls.h"
#include "processing/ImageMathProcess.h"
#include "processing/ProcDocHelpers.h"
#include "processing/ProcessingServices.h"
#include "processing/RangeSpin.h"
#include "processing/RunProgress.h"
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
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <vector>

using namespace fw;

namespace {

// Spins of the input frame, x and y starts and ends.
constexpr const auto& kSpins = ctl::procfiles::kRangeSpins;

// The members follow on from 101, so kProcessRun is 110. kMembers publishes these numbers and
// InvokeMember switches on them; one inserted in the middle would shift all those after it.
enum : com::DISPID
{
    kReverseCheck = 101,
    kRotateCheck,
    kFlipCheck,
    kDisplayOutputCheck,
    kInputFileName,
    kOutputFileName,
    kInputFromFrame,
    kInputToFrame,
    kOutputDataType,
    kProcessRun,
};

constexpr com::ParamInfo kBoolArg[] = {{"bCheck", com::VT_BOOL}};
constexpr com::ParamInfo kTextArg[] = {{"szName", com::VT_BSTR}};
constexpr com::ParamInfo kLongArg[] = {{"lFrame", com::VT_I4}};
// A recorded macro calls these names as MacroLines spells them, so a name changed here must change
// there too. ProcessRun is the one member declared with a result, the output document's object.
constexpr com::MemberInfo kMembers[] = {
    {"ReverseCheck", kReverseCheck, com::INVOKE_FUNC, com::VT_EMPTY, kBoolArg, "Reverse the x axis"},
    {"RotateCheck", kRotateCheck, com::INVOKE_FUNC, com::VT_EMPTY, kBoolArg, "Rotate by 90 degrees"},
    {"FlipCheck", kFlipCheck, com::INVOKE_FUNC, com::VT_EMPTY, kBoolArg, "Flip the y axis"},
    {"DisplayOutputCheck", kDisplayOutputCheck, com::INVOKE_FUNC, com::VT_EMPTY, kBoolArg, "Show the result"},
    {"InputFileName", kInputFileName, com::INVOKE_FUNC, com::VT_EMPTY, kTextArg, "Input data file"},
    {"OutputFileName", kOutputFileName, com::INVOKE_FUNC, com::VT_EMPTY, kTextArg, "Output data file"},
    {"InputFromFrame", kInputFromFrame, com::INVOKE_FUNC, com::VT_EMPTY, kLongArg, "First input frame"},
    {"InputToFrame", kInputToFrame, com::INVOKE_FUNC, com::VT_EMPTY, kLongArg, "Last input frame"},
    {"OutputDataType", kOutputDataType, com::INVOKE_FUNC, com::VT_EMPTY, kTextArg, "Output data type by name"},
    {"ProcessRun", kProcessRun, com::INVOKE_FUNC, com::VT_DISPATCH, {}, "Run the process"},
};
// The program's fixed identifier scheme for dialog interfaces (kind 0x0040, index 12).
const com::InterfaceInfo kInterface{"IProcOrientUI",
                                    com::Guid{0x4C554D33, 0x0040, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 12}},
                                    "Image orientation", kMembers, &ui::QVDialogInterface(), false};

// The fallback carries its dot, as WholeName appends the text to the name unaltered.
QString DefaultExtension()
{
    IDocumentServices* s = GetDocumentServices();
    return s ? s->GetDefaultExtension() : QStringLiteral(".kxd");
}

// A typed name made whole: the shown folder for a bare name, the default extension for
// a name without one.
QString WholeName(const QString& typed, const QString& folder)
{
    // A blank name comes back empty, and the callers take that as "no file" instead of completing
    // it.
    QString name = typed.trimmed();
    if (name.isEmpty()) return name;
    // Whatever follows a dot counts as an extension: "scan" becomes "scan.kxd" with the fallback
    // extension, but "run.5" stays as it is.
    if (QFileInfo(name).suffix().isEmpty()) name += DefaultExtension();
    // With the folder "/data", "scan.kxd" becomes "/data/scan.kxd". A name that holds a slash
    // skips this step and, if relative, is resolved against the working directory by the last
    // line.
    if (!name.contains(QLatin1Char('/')) && !folder.isEmpty()) name = QDir(folder).filePath(name);
    return QFileInfo(name).absoluteFilePath();
}

// The letter F as the code turns it, so the user sees where the corner goes.
QPixmap Picture(int32_t code)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    // With the origin in the middle of the 48 by 48 picture, the turn and the mirrors keep the
    // letter inside it.
    p.translate(24, 24);
    // As the library turns a frame: a quarter turn that brings the last column to the top,
    // then the mirrors of the result.
    p.scale(code & CProcessOrient::kReverse ? -1 : 1, code & CProcessOrient::kFlip ? -1 : 1);
    // QPainter applies the transform set last to the points first, so the turn must be set after
    // the mirrors. With rotate and reverse the corner (-10, -16) first goes to (-16, 10), then to
    // (16, 10): lower right.
    if (code & CProcessOrient::kRotate) p.rotate(-90);
    p.setPen(QPen(Qt::black, 4));
    // An F has no symmetry, so each combination of the three flags gives a picture of its own.
    p.drawLine(-10, -16, -10, 16);
    p.drawLine(-10, -16, 12, -16);
    p.drawLine(-10, -2, 6, -2);
    return pixmap;
}

// The range of one frame, row after row (rows of the document's width).
void CopyRange(const uint8_t* frame, int32_t xDim, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
               int32_t pixelBytes, uint8_t* out)
{
    // Both ends are 1-based and belong to the range: x 11 to 60 is 50 pixels. The caller must have
    // made sure that the range is not crossed and lies in the frame; with x1 well below x0 the
    // unsigned difference would wrap to a huge count.
    const std::size_t rowBytes = std::size_t(x1 - x0 + 1) * std::size_t(pixelBytes);
    for (uint32_t y = y0; y <= y1; ++y) {
        // For a width of 100, 2-byte pixels, x0 = 11 and y = 3 the copy starts at byte (2 * 100 +
        // 10) * 2 = 420. The casts come before the products, so large frames do not overflow 32
        // bits.
        std::memcpy(out, frame + (std::size_t(y - 1) * std::size_t(xDim) + (x0 - 1)) * std::size_t(pixelBytes),
                    rowBytes);
        // The output has no gaps between rows: its row length is that of the range, not of the
        // frame.
        out += rowBytes;
    }
}

} // namespace

// Takes neither dialog id nor parent. The methods that touch controls test IsWindow first, so the
// automation members and Process work on the fields alone when there is no window.
CProcessOrient::CProcessOrient() : CQVDialog(&kInterface) {}

// The owner argument is the address of the caller's pointer to this dialog. It is kept until the
// destructor, so that pointer must outlive the dialog.
CProcessOrient::CProcessOrient(CWnd* parent, CWnd** owner) : CQVDialog(IDD, parent, &kInterface), m_owner(owner) {}

CProcessOrient::~CProcessOrient()
{
    // The caller's pointer is cleared only while it still names this dialog; a pointer that has
    // since been set to another one is left alone.
    if (m_owner && *m_owner == this) *m_owner = nullptr;
}

CProcessOrient* CProcessOrient::Open(CWnd* parent, CWnd** owner)
{
    // One dialog per owner pointer: a second call while the first is open returns null, not the
    // open dialog, which the caller can reach through its own pointer.
    if (owner && *owner) return nullptr;
    auto* dialog = new CProcessOrient(parent, owner);
    // Filled before Create, so the pointer already holds the dialog while Create runs; a failed
    // Create empties it again.
    if (owner) *owner = dialog;
    if (!dialog->Create(parent, true)) {
        if (owner) *owner = nullptr;
        return nullptr;
    }
    return dialog;
}

void CProcessOrient::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Image Orientation"));
    auto* layout = new QVBoxLayout(w);
    auto* top = new QHBoxLayout;
    for (auto [id, text] : {std::pair{IDC_FLIP, "FLIP"}, {IDC_REVERSE, "REVERSE"}, {IDC_ROTATE, "ROTATE"}})
        top->addWidget(AddControl(id, new QCheckBox(QLatin1String(text), w)));
    top->addWidget(AddControl(IDC_PICTURE_FROM, new QLabel(w)));
    top->addWidget(new QLabel(QStringLiteral("->"), w));
    top->addWidget(AddControl(IDC_PICTURE_TO, new QLabel(w)));
    layout->addLayout(top);
    // Builds both file boxes from one layout. The id in extra decides between a list (output type)
    // and a plain label (input type), and readOnly leaves out the spins, because the output range
    // is computed and not typed.
    auto group = [&](const char* title, UINT name, UINT browse, UINT folder, UINT extra, const UINT (&range)[6],
                     bool readOnly) {
        auto* box = new QGroupBox(QLatin1String(title), w);
        auto* g = new QGridLayout(box);
        g->addWidget(new QLabel(QStringLiteral("File:"), box), 0, 0);
        g->addWidget(AddControl(name, new QLineEdit(box)), 0, 1, 1, 2);
        g->addWidget(AddControl(browse, new QPushButton(QStringLiteral("..."), box)), 0, 3);
        g->addWidget(AddControl(folder, new QLabel(box)), 1, 1, 1, 3);
        g->addWidget(AddControl(extra, extra == IDC_OUT_TYPE ? static_cast<QWidget*>(new QComboBox(box))
                                                             : new QLabel(box)),
                     2, 1, 1, 2);
        const char* rows[] = {"Frame", "X", "Y"};
        for (int r = 0; r < 3; ++r) {
            g->addWidget(new QLabel(QLatin1String(rows[r]), box), 3 + r, 0);
            for (int c = 0; c < 2; ++c) {
                auto* e = new QLineEdit(box);
                e->setReadOnly(readOnly);
                auto* cell = new QHBoxLayout;
                // The ids come in pairs, start then end, for frame, x and y: row 2, column 1 is
                // index 5, the y end. kSpins is indexed the same way here and in OnWndMsg, so the
                // order of the two must stay equal.
                cell->addWidget(AddControl(range[r * 2 + c], e));
                if (!readOnly) cell->addWidget(MakeRangeSpin(*this, kSpins[r * 2 + c], box));
                g->addLayout(cell, 3 + r, 1 + c);
            }
        }
        layout->addWidget(box);
    };
    const UINT in[6] = {IDC_IN_FSTART, IDC_IN_FEND, IDC_IN_XSTART, IDC_IN_XEND, IDC_IN_YSTART, IDC_IN_YEND};
    const UINT out[6] = {IDC_OUT_FSTART, IDC_OUT_FEND, IDC_OUT_XSTART, IDC_OUT_XEND, IDC_OUT_YSTART, IDC_OUT_YEND};
    group("Input", IDC_INPUT_NAME, IDC_INPUT_BROWSE, IDC_INPUT_FOLDER, IDC_TYPE, in, false);
    group("Output", IDC_OUTPUT_NAME, IDC_OUTPUT_BROWSE, IDC_OUTPUT_FOLDER, IDC_OUT_TYPE, out, true);
    layout->addWidget(AddControl(IDC_DISPLAY, new QCheckBox(QStringLiteral("Display Result"), w)));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // As IDOK this button arrives in OnOK, which runs the process and leaves the dialog open;
    // closing is left to IDCANCEL.
    buttons->addWidget(AddControl(IDOK, new QPushButton(QStringLiteral("Process"), w)));
    buttons->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Close"), w)));
    layout->addLayout(buttons);
}

BOOL CProcessOrient::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    // Only a dialog opened with an owner pointer takes its place by name and, further down,
    // records its declaration.
    if (m_owner) PlaceByName(QStringLiteral("ProcOrient"));
    CComboBox combo = ComboBox(IDC_OUT_TYPE);
    // Filled before ReadInput, because UpdateControls selects the output type by its item data and
    // needs the entries to be there.
    FillDataTypeCombo(combo);
    CPellamDoc* doc = nullptr;
    CDispInfo* state = nullptr;
    // The document of the active data window becomes the first input. One that has no path yet is
    // looked up by its title.
    if (IProcessingServices* s = GetProcessingServices(); s && s->ActiveDataWindow(doc, state)) {
        const QString path = doc->GetPathName().isEmpty() ? doc->GetTitle() : doc->GetPathName();
        if (!path.isEmpty()) ReadInput(path);
    }
    // Covers a recording that is already running when the dialog opens; OnOK writes the same line
    // if the object has no name by then.
    if (m_owner && ui::IsMacroRecording()) {
        SetObjectName(ui::GetObjectVarName(this));
        ui::RecordMacroLine(
            QStringLiteral("Dim %1: Set %1 = CreateObject(\"%2\")").arg(GetObjectName(), QLatin1String(kProgId)));
        SetDeclared(true);
    }
    // ReadInput may not have run at all, or may have returned early, so the controls are brought
    // in line with the fields once more.
    UpdateControls();
    return TRUE;
}

// The left picture is the untouched letter, code 0; the right one shows it under the present
// flags.
void CProcessOrient::ShowPictures()
{
    if (!IsWindow()) return;
    if (auto* from = Control<QLabel>(IDC_PICTURE_FROM)) from->setPixmap(Picture(0));
    if (auto* to = Control<QLabel>(IDC_PICTURE_TO)) to->setPixmap(Picture(Code()));
}

void CProcessOrient::RecomputeOutput()
{
    // The output counts from 1, so its last frame is also its number of frames: input 3 to 7 gives
    // 5. A crossed range gives 1 where the unsigned difference would wrap; Process rejects it
    // later.
    outF1 = inF1 >= inF0 ? inF1 - inF0 + 1 : 1;
    const uint32_t xs = inX1 >= inX0 ? inX1 - inX0 + 1 : 1, ys = inY1 >= inY0 ? inY1 - inY0 + 1 : 1;
    // A quarter turn exchanges the sides: a range 100 wide and 50 high becomes 50 wide and 100
    // high. The mirrors do not change the size.
    outX1 = rotate ? ys : xs;
    outY1 = rotate ? xs : ys;
}

// Writes the fields to the controls, never the other way. Typed ranges not yet taken over by
// ReadRanges would be overwritten, so callers that depend on them read first.
void CProcessOrient::UpdateControls()
{
    if (!IsWindow()) return;
    // Writing a field can report a change to OnCmdMsg, which would read the ranges back while some
    // edits still hold old values and so overwrite the new fields. The flag makes it ignore such
    // messages until the end.
    m_updating = true;
    CheckDlgButton(IDC_FLIP, flip);
    CheckDlgButton(IDC_REVERSE, reverse);
    CheckDlgButton(IDC_ROTATE, rotate);
    CheckDlgButton(IDC_DISPLAY, display);
    // Without a valid output name there is no choice to make: Process shows an unnamed result
    // whatever this box says.
    EnableControl(IDC_DISPLAY, outputValid);
    SetDlgItemText(IDC_INPUT_NAME, inputName);
    SetDlgItemText(IDC_INPUT_FOLDER, inputFolder);
    QString type;
    if (inputValid) GetDataTypeName(inputType, nullptr, type);
    SetDlgItemText(IDC_TYPE, type);
    SetDlgItemText(IDC_OUTPUT_NAME, outputName);
    SetDlgItemText(IDC_OUTPUT_FOLDER, outputFolder);
    ComboBox(IDC_OUT_TYPE).SelectItemData(outputType);
    const std::pair<UINT, uint32_t> values[] = {
        {IDC_IN_FSTART, inF0}, {IDC_IN_FEND, inF1},  {IDC_IN_XSTART, inX0}, {IDC_IN_XEND, inX1},
        {IDC_IN_YSTART, inY0}, {IDC_IN_YEND, inY1},  {IDC_OUT_FSTART, 1},   {IDC_OUT_FEND, outF1},
        {IDC_OUT_XSTART, 1},   {IDC_OUT_XEND, outX1}, {IDC_OUT_YSTART, 1},  {IDC_OUT_YEND, outY1}};
    for (auto [id, v] : values) SetDlgItemText(id, QString::number(v));
    ShowPictures();
    m_updating = false;
}

// Takes the typed ranges over without judging them; Process checks them against the data. With no
// window the fields keep what the automation members set.
void CProcessOrient::ReadRanges()
{
    if (!IsWindow()) return;
    const std::pair<UINT, uint32_t*> values[] = {{IDC_IN_FSTART, &inF0}, {IDC_IN_FEND, &inF1},
                                                 {IDC_IN_XSTART, &inX0}, {IDC_IN_XEND, &inX1},
                                                 {IDC_IN_YSTART, &inY0}, {IDC_IN_YEND, &inY1}};
    for (auto [id, v] : values) {
        bool ok = false;
        const qlonglong n = GetDlgItemText(id).trimmed().toLongLong(&ok);
        // Text that is not a number leaves the last value. A negative one becomes 0, which Process
        // reports as invalid, and the upper limit keeps the value within a signed 32-bit size.
        if (ok) *v = uint32_t(std::clamp<qlonglong>(n, 0, INT32_MAX));
    }
}

// A path left over from an input that is no longer valid does not count, so it cannot block an
// output name.
bool CProcessOrient::SameAsInput(const QString& path) const
{
    return inputValid && CImageMathProcess::SameFile(path, inputPath);
}

// Opens the file only to learn its sizes and type, then closes it; Process opens it again by
// inputPath. A successful read resets the ranges to the whole file and the output type to that of
// the input, so earlier choices for these are lost.
bool CProcessOrient::ReadInput(const QString& path)
{
    // Tested before anything is opened or changed, so a refusal leaves the current input in force.
    if (outputValid && CImageMathProcess::SameFile(path, outputPath)) {
        ReportExpMessage(fw::SEV_INFORMATION,
                         QStringLiteral("Input File And Output File Cannot Be The Same"));
        return false;
    }
    IDocumentServices* services = GetDocumentServices();
    CPellamDoc* doc = services && !path.isEmpty() ? services->OpenDataFile(path) : nullptr;
    // The folder is kept on failure, so the next bare name is still completed with it. Ranges of 0
    // lie outside any data.
    if (!doc) {
        inputValid = false;
        inputName.clear();
        inF0 = inF1 = inX0 = inX1 = inY0 = inY1 = 0;
        UpdateControls();
        return false;
    }
    // The name and the parameters must be taken before OnCloseDocument below; the document is not
    // touched after it.
    QString name = doc->GetPathName().isEmpty() ? doc->GetTitle() : doc->GetPathName();
    const QFileInfo info(name);
    inputPath = info.absoluteFilePath();
    inputFolder = info.absolutePath();
    inputName = info.fileName();
    doc->GetParam(DM_NUMFRAMES, frames);
    doc->GetParam(DM_XDIM, xSize);
    doc->GetParam(DM_YDIM, ySize);
    doc->GetParam(DM_DATATYPE, inputType);
    doc->OnCloseDocument();
    inputValid = true;
    inF0 = inX0 = inY0 = 1;
    // A file that reports no frames or an empty side still gets the range 1 to 1, never 1 to 0.
    inF1 = uint32_t(std::max(frames, 1));
    inX1 = uint32_t(std::max(xSize, 1));
    inY1 = uint32_t(std::max(ySize, 1));
    outputType = inputType;
    RecomputeOutput();
    UpdateControls();
    return true;
}

// Each refusal clears outputValid but leaves the old path and folder, so the folder still
// completes the next bare name. With ask false an existing file is accepted without a question, as
// after the file prompt.
bool CProcessOrient::TakeOutputName(const QString& typed, bool ask)
{
    const QString whole = WholeName(typed, outputFolder);
    if (whole.isEmpty()) {
        outputValid = false;
        UpdateControls();
        return false;
    }
    if (SameAsInput(whole)) {
        ReportExpMessage(fw::SEV_INFORMATION,
                         QStringLiteral("Input File And Output File Cannot Be The Same"));
        outputValid = false;
        UpdateControls();
        return false;
    }
    // The question is left out for the path already in outputPath. A false return from the message
    // means that the user does not want the file replaced.
    if (ask && whole != outputPath && QFileInfo::exists(whole) &&
        !ReportExpMessage(
            fw::SEV_WARNING,
            QStringLiteral("%1\nThis file already exists.\n\nReplace existing file?").arg(whole))) {
        outputValid = false;
        UpdateControls();
        return false;
    }
    const QFileInfo info(whole);
    outputPath = whole;
    outputFolder = info.absolutePath();
    outputName = info.fileName();
    outputValid = true;
    UpdateControls();
    return true;
}

BOOL CProcessOrient::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // SB_ENDSCROLL only marks the end of a scroll and carries no step. Without a valid input there
    // are no sizes to limit the spins.
    if (message == WM_VSCROLL && LOWORD(wParam) != SB_ENDSCROLL && inputValid) {
        // Typed numbers are taken over first, so the step starts from what the user sees.
        ReadRanges();
        // Each entry pairs a value with its partner, says whether it is the start, and gives the
        // upper limit. The limits are copies, so the table is built anew for each message and
        // follows the current input.
        const RangeSpin spins[6] = {{kSpins[0], &inF0, &inF1, true, frames}, {kSpins[1], &inF1, &inF0, false, frames},
                                    {kSpins[2], &inX0, &inX1, true, xSize},  {kSpins[3], &inX1, &inX0, false, xSize},
                                    {kSpins[4], &inY0, &inY1, true, ySize},  {kSpins[5], &inY1, &inY0, false, ySize}};
        if (StepRangeSpin(*this, lParam, spins, 6)) {
            RecomputeOutput();
            UpdateControls();
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CQVDialog::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CProcessOrient::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null pHandlerInfo asks who would handle the command instead of having it carried out,
    // so it goes to the base class.
    if (!pHandlerInfo && IsWindow() && !m_updating) {
        IProcessingServices* services = GetProcessingServices();
        if (nCode == BN_CLICKED) {
            switch (nID) {
            case IDC_FLIP:
                flip = IsDlgButtonChecked(IDC_FLIP) != 0;
                UpdateControls();
                return TRUE;
            case IDC_REVERSE:
                reverse = IsDlgButtonChecked(IDC_REVERSE) != 0;
                UpdateControls();
                return TRUE;
            case IDC_ROTATE:
                rotate = IsDlgButtonChecked(IDC_ROTATE) != 0;
                // Of the three flags only this one changes the output size, so the two mirrors do
                // without the call.
                RecomputeOutput();
                UpdateControls();
                return TRUE;
            case IDC_DISPLAY:
                display = IsDlgButtonChecked(IDC_DISPLAY) != 0;
                return TRUE;
            case IDC_INPUT_BROWSE: {
                QString chosen = inputPath;
                if (services && services->PromptDataFile(chosen, QStringLiteral("Input File"), true))
                    ReadInput(chosen);
                else
                    inputValid = false;
                return TRUE;
            }
            case IDC_OUTPUT_BROWSE: {
                QString chosen = outputPath;
                if (services && services->PromptDataFile(chosen, QStringLiteral("Output File"), false))
                    TakeOutputName(chosen, false);
                else
                    outputValid = false;
                UpdateControls();
                return TRUE;
            }
            default:
                break;
            }
        }
        if (nID == IDC_INPUT_NAME && nCode == EN_KILLFOCUS) {
            const QString whole = WholeName(GetDlgItemText(IDC_INPUT_NAME), inputFolder);
            // Reading the same file again would reset the ranges, so merely passing through the
            // field must not do it. The comparison uses the completed name, as the field shows
            // only the file name.
            if (whole != inputPath) {
                if (whole.isEmpty()) {
                    inputValid = false;
                    UpdateControls();
                } else {
                    ReadInput(whole);
                }
            }
            return TRUE;
        }
        if (nID == IDC_OUTPUT_NAME && nCode == EN_KILLFOCUS) {
            const QString typed = GetDlgItemText(IDC_OUTPUT_NAME);
            // A name that was refused before may equal the stored path; the test of outputValid
            // lets it be tried again.
            if (WholeName(typed, outputFolder) != outputPath || !outputValid) TakeOutputName(typed, true);
            return TRUE;
        }
        if (nCode == EN_CHANGE && (nID == IDC_IN_FSTART || nID == IDC_IN_FEND || nID == IDC_IN_XSTART ||
                                   nID == IDC_IN_XEND || nID == IDC_IN_YSTART || nID == IDC_IN_YEND)) {
            ReadRanges();
            RecomputeOutput();
            m_updating = true;
            // Only the computed ends are rewritten. UpdateControls would also replace the text
            // being typed: an emptied field would at once get its last number back.
            for (auto [id, v] : {std::pair{UINT(IDC_OUT_FEND), outF1}, {UINT(IDC_OUT_XEND), outX1},
                                 {UINT(IDC_OUT_YEND), outY1}})
                SetDlgItemText(id, QString::number(v));
            m_updating = false;
            return TRUE;
        }
        if (nID == IDC_OUT_TYPE && nCode == CBN_SELCHANGE) {
            CComboBox combo = ComboBox(IDC_OUT_TYPE);
            // A negative index means that nothing is selected, and the type then stays as it was.
            if (combo.GetCurSel() >= 0) outputType = int32_t(combo.GetItemData(combo.GetCurSel()));
            return TRUE;
        }
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CProcessOrient::OnOK()
{
    // "Process" runs without closing.
    ReadRanges();
    if (ui::IsMacroRecording()) {
        // The name is still empty if recording began after the dialog opened. The declaration has
        // to precede the lines that use the object.
        if (GetObjectName().isEmpty()) {
            SetObjectName(ui::GetObjectVarName(this));
            ui::RecordMacroLine(
                QStringLiteral("Dim %1: Set %1 = CreateObject(\"%2\")").arg(GetObjectName(), QLatin1String(kProgId)));
        }
        // Recorded before the run, so the macro holds these lines even if Process refuses its
        // input.
        for (const QString& line : MacroLines()) ui::RecordMacroLine(line);
    }
    Process();
}

void CProcessOrient::OnCancel()
{
    CQVDialog::OnCancel();
}

// Turns the current fields into calls of the kMembers names, such as "x.FlipCheck 1 ' Flipped = 1"
// for an object named x; the part after the apostrophe is a script comment. An invalid output is
// written as an empty name, which TakeOutputName takes as none. ProcessRun comes last, as it runs
// with the fields as they stand.
QStringList CProcessOrient::MacroLines() const
{
    const QString o = GetObjectName();
    QString typeName;
    GetDataTypeName(outputType, nullptr, typeName);
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return {
        o + QStringLiteral(".FlipCheck ") + flag(flip) + QStringLiteral(" ' Flipped = ") + flag(flip),
        o + QStringLiteral(".ReverseCheck ") + flag(reverse) + QStringLiteral(" ' Reversed = ") + flag(reverse),
        o + QStringLiteral(".RotateCheck ") + flag(rotate) + QStringLiteral(" ' Rotate = ") + flag(rotate),
        o + QStringLiteral(".DisplayOutputCheck ") + flag(display) + QStringLiteral(" ' Display Output = ") + flag(display),
        o + QStringLiteral(".OutputDataType ") + ui::QuoteMacroText(typeName) + QStringLiteral(" ' Output Data Type"),
        o + QStringLiteral(".InputFromFrame ") + QString::number(inF0) + QStringLiteral(" ' Input Starting Frame"),
        o + QStringLiteral(".InputToFrame ") + QString::number(inF1) + QStringLiteral(" ' Input Ending Frame"),
        o + QStringLiteral(".InputFileName ") + ui::QuoteMacroText(inputPath) + QStringLiteral(" ' Input File Name"),
        o + QStringLiteral(".OutputFileName ") + ui::QuoteMacroText(outputValid ? outputPath : QString()) +
            QStringLiteral(" ' Output File Name"),
        o + QStringLiteral(".ProcessRun ' Run The Process"),
    };
}

// Returns the result only if it is shown and stays open. A result that was saved and closed gives
// null, as do a failure and a stop, so null alone does not mean failure.
CPellamDoc* CProcessOrient::Process()
{
    if (!inputValid) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Invalid Input File Name"));
        return nullptr;
    }
    IDocumentServices* services = GetDocumentServices();
    CPellamDoc* in = services ? services->OpenDataFile(inputPath) : nullptr;
    if (!in) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Invalid Input File Name"));
        return nullptr;
    }
    // Read again because the file may have changed since ReadInput; the checks below and the
    // copying must use the sizes of the document now open.
    in->GetParam(DM_NUMFRAMES, frames);
    in->GetParam(DM_XDIM, xSize);
    in->GetParam(DM_YDIM, ySize);
    in->GetParam(DM_DATATYPE, inputType);
    // Holds pointers to the fields, so a correction reaches the dialog at once and the later
    // entries already compare with it.
    struct Bound
    {
        uint32_t* value;
        uint32_t* other;
        bool start;
        const char* axis;
        int32_t size;
    };
    const Bound bounds[] = {{&inX0, &inX1, true, "X", xSize},     {&inX1, &inX0, false, "X", xSize},
                            {&inY0, &inY1, true, "Y", ySize},     {&inY1, &inY0, false, "Y", ySize},
                            {&inF0, &inF1, true, "Frame", frames}, {&inF1, &inF0, false, "Frame", frames}};
    bool reset = false;
    // With 100 columns and X from 120 to 90, the start is reported and set to 1; the end, 90, is
    // then compared with 1 and passes, so one mistake gives one message.
    for (const Bound& b : bounds) {
        // Widened to 64 bits so that the unsigned field compares correctly with the signed size.
        const int64_t v = *b.value;
        const bool outside = v == 0 || v > b.size;
        const bool crossed = b.start ? v > *b.other : v < *b.other;
        if (!outside && !crossed) continue;
        const QString which = QLatin1String(b.start ? "Starting" : "Ending");
        const QString other = QLatin1String(b.start ? "Ending" : "Starting");
        // A value inside the data that only crosses its partner is named as such: the range
        // alone would show it as allowed.
        ReportExpMessage(fw::SEV_ERROR,
                         outside ? QStringLiteral("Invalid %1 %2 Value: %3 (Range: 1 - %4)")
                                       .arg(which, QLatin1String(b.axis))
                                       .arg(v)
                                       .arg(b.size)
                                 : QStringLiteral("Invalid %1 %2 Value: %3 (%4 the %5 %2 Value %6)")
                                       .arg(which, QLatin1String(b.axis))
                                       .arg(v)
                                       .arg(QLatin1String(b.start ? "past" : "before"), other)
                                       .arg(*b.other));
        *b.value = b.start ? 1 : uint32_t(std::max(1, b.size));
        reset = true;
    }
    // One correction is enough to call off the run: the user sees the corrected ranges and has to
    // start again.
    if (reset) {
        in->OnCloseDocument();
        RecomputeOutput();
        UpdateControls();
        return nullptr;
    }
    RecomputeOutput();
    const int32_t pixelBytes = GetElementSize(inputType);
    // Two cases share the message: an output type that is no pixel type, and an input type without
    // an element size, whose rows could not be measured. Checked before the output is opened, so
    // only the input has to be closed.
    if (!IsPixelType(outputType) || pixelBytes == 0) {
        in->OnCloseDocument();
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Invalid Output Data Type"));
        return nullptr;
    }

    DataDescription record;
    record.xSize = int32_t(outX1);
    record.ySize = int32_t(outY1);
    record.frameCount = int32_t(outF1);
    record.dataType = outputType;
    // The record keeps only a pointer to this string, which therefore must live past
    // OpenOutputDocument.
    const QString name = outputValid ? outputPath : QString();
    record.path = &name;
    // A result without a name is shown even if the box is off; otherwise it would be closed at the
    // end of the run.
    const bool show = display || name.isEmpty();
    m_output.AddInputDocument(in);
    CPellamDoc* out = m_output.OpenOutputDocument(record, show);
    // The input is listed only while the output is opened, and the list is emptied before the
    // failure path can close the input.
    m_output.ClearInputDocuments();
    if (!out) {
        in->OnCloseDocument();
        return nullptr;
    }

    const QVDP_HANDLE h = QVDP_Create(FASTMATH_PROCESSING);
    const uint32_t xCount = inX1 - inX0 + 1, yCount = inY1 - inY0 + 1;
    QVDP_SetLongParam(h, FASTMATH_MATH_MODE, 0);
    // The library gets the size of the range before the turn, while the output record above has
    // the size after it; with rotate the two are exchanged.
    QVDP_SetLongParam(h, XPIXELS, QVDP_LONG(xCount));
    QVDP_SetLongParam(h, YPIXELS, QVDP_LONG(yCount));
    QVDP_SetLongParam(h, FASTMATH_ROTATE, rotate ? 1 : 0);
    QVDP_SetLongParam(h, FASTMATH_REVERSE, reverse ? 1 : 0);
    QVDP_SetLongParam(h, FASTMATH_FLIP, flip ? 1 : 0);
    QVDP_SetLongParam(h, SRC_DATATYPE, inputType);
    QVDP_SetLongParam(h, DEST_DATATYPE, outputType);

    // The copy comes first, so that what the next lines set or clear on the output stands.
    CopyDocParams(in, out);
    SetResultDocParams(out);
    // Rotating puts the rows along x and reversing changes the direction of x, so a calibration of
    // x no longer fits. A flip alone leaves each pixel in its column, and the calibration stays.
    if (rotate || reverse) ClearCalibrationParams(out);
    out->SetParam(DM_GEOMETRIC, Code());

    // A range that is not the whole frame goes to the library as its own rows.
    const bool whole = inX0 == 1 && inX1 == uint32_t(xSize) && inY0 == 1 && inY1 == uint32_t(ySize);
    // Room for one frame's range, used again for each frame: 50 by 20 pixels of 2 bytes take 2000
    // bytes. For whole frames it stays empty and the library reads the document's data directly.
    std::vector<uint8_t> staged(whole ? 0 : std::size_t(xCount) * yCount * std::size_t(pixelBytes));
    int32_t written = 0;
    bool stopped = false;
    CRunProgress progress(QStringLiteral("Image Orientation"));
    // Input frames keep their own numbers while the output fills from 1: frames 5 to 7 go to 1 to
    // 3. The earlier checks guarantee that inF0 is at least 1 and inF1 is within the data.
    for (uint32_t z = inF0; z <= inF1 && h; ++z) {
        if (!progress.Step(z - inF0, inF1 - inF0 + 1)) {
            stopped = true;
            break;
        }
        CDataBlock* frame = in->GetFramePointer(z, FALSE);
        CDataBlock* target = out->GetFramePointer(uint32_t(written + 1), TRUE);
        // Leaves the loop without setting stopped, so the frames finished so far are kept and
        // saved. Only a stop through the progress display discards the output.
        if (!frame || !target) break;
        void* cell = frame->data;
        if (!whole) {
            CopyRange(frame->data, xSize, inX0, inX1, inY0, inY1, pixelBytes, staged.data());
            cell = staged.data();
        }
        // Set anew for each frame, since each target block has its own data.
        QVDP_SetLongParam(h, DEST_PTR, reinterpret_cast<QVDP_LONG>(target->data));
        if (QVDP_Process(h, &cell) != 1) break;
        // Counted only after the library reports success with 1, so a failed frame is not included
        // in the number stored below.
        ++written;
    }
    if (h) QVDP_Destroy(h);
    // Closed only after the loop, which reads straight from the input's frames.
    in->OnCloseDocument();
    if (stopped) {
        m_output.DiscardOutputDocument(out);
        return nullptr;
    }
    // Tells how many frames are really filled, which after an early end is fewer than the record
    // asked for. Set before the views are refreshed and the document is saved.
    out->SetParam(DM_LASTFRAMERDY, written);
    if (show) out->UpdateAllViews(nullptr, -6);
    m_output.SaveOutputDocument(out, false);
    if (!show) {
        out->OnCloseDocument();
        return nullptr;
    }
    return out;
}

com::HRESULT CProcessOrient::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    // Shared by the four flag members. It sets the field and refreshes the controls, as a click
    // would, and the output size is recomputed only for rotate.
    auto check = [&](UINT id, bool& value) {
        com::Variant v = args[0].Deref();
        bool on = false;
        v.ToBool(on);
        value = on;
        if (id == IDC_ROTATE) RecomputeOutput();
        UpdateControls();
        return com::S_OK;
    };
    switch (member.memid) {
    case kReverseCheck:
        return check(IDC_REVERSE, reverse);
    case kRotateCheck:
        return check(IDC_ROTATE, rotate);
    case kFlipCheck:
        return check(IDC_FLIP, flip);
    case kDisplayOutputCheck:
        return check(IDC_DISPLAY, display);
    case kInputFileName:
        // The outcome is not passed on: the script gets S_OK even if the file cannot be opened.
        // The input is then invalid, and ProcessRun reports that.
        ReadInput(WholeName(args.Str(0), inputFolder));
        return com::S_OK;
    case kOutputFileName:
        // Asks before an existing file is replaced, just as when the name is typed in the dialog.
        TakeOutputName(args.Str(0), true);
        return com::S_OK;
    case kInputFromFrame:
        // A negative number becomes 0 instead of wrapping to a huge unsigned one. The upper limit
        // is left to Process, which knows the size of the data.
        inF0 = uint32_t(std::max(0, args.I4(0)));
        RecomputeOutput();
        UpdateControls();
        return com::S_OK;
    case kInputToFrame:
        inF1 = uint32_t(std::max(0, args.I4(0)));
        RecomputeOutput();
        UpdateControls();
        return com::S_OK;
    case kOutputDataType:
        // The name must match exactly, including case, one of the names GetDataTypeName gives for
        // these types; an unknown one leaves the output type unchanged.
        for (int32_t type : {X_BYTE, X_SHORT, X_LONG, X_FLOAT, X_UINT16}) {
            QString name;
            GetDataTypeName(type, nullptr, name);
            if (name == args.Str(0)) outputType = type;
        }
        UpdateControls();
        return com::S_OK;
    case kProcessRun: {
        CPellamDoc* out = Process();
        // No document is not treated as an error, since a saved result that is not shown also
        // gives null. The script then receives no object.
        if (!out) return com::S_OK;
        com::ComPtr<com::Dispatch> file(MakeDocFile(out));
        if (!file) return args.Fail(com::HRESULT(0x8004F18F), QStringLiteral("Process Failed to create document object"));
        args.Result() = com::Variant(file.Get());
        return com::S_OK;
    }
    default:
        return CQVDialog::InvokeMember(member, kind, args);
    }
}
