// The Image Math sheet; see ProcMathSheet.h.
#include "processing/ProcMathSheet.h"

#include "documents/CalibRecord.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpReport.h"
#include "libs/qvdp/Qvdp.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/CLocale.h"
#include "processing/ActiveRegion.h"
#include "processing/ImageMathProcess.h"
#include "processing/ProcDocHelpers.h"
#include "processing/ProcMathFrame.h"
#include "processing/ProcessingServices.h"
#include "processing/RunProgress.h"
#include "ui/MacroRecorder.h"

#include <QLocale>
#include <QPushButton>
#include <cmath>
#include <cstring>

using namespace fw;

namespace {

// Fifteen significant digits keep a recorded constant in its short form: 0.1 is written as 0.1,
// without the binary rounding error that seventeen digits would show.
QString Number(double v)
{
    return QString::fromStdString(win32::FormatC("%.15g", v));
}

} // namespace

// The pages are members and get the sheet while it is still under construction, so their
// constructors may keep the reference but must not use the sheet through it. AddPage takes the
// addresses of these members; the order of the calls is the order of the pages.
CpProcMathSheet::CpProcMathSheet(CpProcMathFrame& frame)
    : CPropertySheet(QStringLiteral("Math")), pageA(*this), pageOp(*this), pageB(*this), pageC(*this), m_frame(frame)
{
    AddPage(&pageA);
    AddPage(&pageOp);
    AddPage(&pageB);
    AddPage(&pageC);
}

BOOL CpProcMathSheet::OnInitDialog()
{
    CPropertySheet::OnInitDialog();
    // The tool stays open between runs, so it has no OK: Apply runs and Close ends.
    if (QPushButton* ok = GetButton(IDOK)) {
        ok->setEnabled(false);
        ok->hide();
    }
    AddButton(kMouse, QStringLiteral("Mouse"));
    if (QPushButton* apply = GetButton(ID_APPLY_NOW)) {
        apply->setText(QStringLiteral("Apply"));
        apply->setEnabled(true);
    }
    SetCancelText(QStringLiteral("Close"));
    // Apply runs the tool from any page; it checks the inputs itself.
    SetApplyRuns();
    // These four members describe one choice and must change together: Formula reads the symbol
    // while the run reads the operation, so a change to one alone would show a formula other than
    // the one carried out.
    m_frame.symbol = QStringLiteral("+");
    m_frame.unary = false;
    m_frame.bConstant = true;
    m_frame.operation = IMAGEMATH_ADDITION;
    pageC.dataType = pageA.dataType;
    pageC.StartFromLastOutput();
    // With recording already on, the macro's math object is declared as the window opens.
    // Otherwise mathVar stays empty and RecordRun declares it with the first recorded run.
    if (ui::IsMacroRecording()) {
        mathVar = ui::MakeObjectVarNameForClass("CQVPropSheet");
        ui::RecordMacroLine(QStringLiteral("Dim %1: Set %1 = CreateObject(\"Pellam32.ProcMath\")").arg(mathVar));
    }
    return TRUE;
}

// A non-null pHandlerInfo means the framework only asks who handles the command, so the buttons
// act on real clicks alone. TRUE ends the routing; other commands go on to the base class.
BOOL CpProcMathSheet::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && nCode == BN_CLICKED) {
        if (nID == ID_APPLY_NOW) {
            ApplyMath();
            return TRUE;
        }
        if (nID == kMouse) {
            TakeFromActiveWindow();
            return TRUE;
        }
    }
    return CPropertySheet::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The message is posted rather than sent, so the window and this sheet are torn down only after
// the call has returned.
void CpProcMathSheet::OnSheetCancel()
{
    // Close closes the tool window; the window takes the sheet with it.
    m_frame.PostMessage(WM_CLOSE);
}

// Parts not yet given show as [A], [B] and [C], so a fresh tool reads "[A] + [B] = [C]". The
// constant appears exactly as typed, even if it is no number; an empty one shows as [B] although
// ApplyMath takes it as 0. ApplyMath also uses this text as the result's label.
QString CpProcMathSheet::Formula() const
{
    const QString a = pageA.hasFile ? pageA.name : QStringLiteral("[A]");
    const QString c = pageC.hasOutputName ? pageC.name : QStringLiteral("[C]");
    if (m_frame.unary) return m_frame.symbol + QStringLiteral("(") + a + QStringLiteral(") = ") + c;
    QString b;
    if (m_frame.bConstant)
        b = pageB.constantText.isEmpty() ? QStringLiteral("[B]") : pageB.constantText;
    else
        b = pageB.hasFile ? pageB.name : QStringLiteral("[B]");
    return a + QLatin1Char(' ') + m_frame.symbol + QLatin1Char(' ') + b + QStringLiteral(" = ") + c;
}

// Pass true when an input or the operation has changed; false leaves the output type as it stands
// on page C. The type is set before UpdateControls so that the controls show the new one.
void CpProcMathSheet::Changed(bool recomputeType)
{
    if (recomputeType) {
        pageC.dataType = GetResultDataType(pageA.dataType, !m_frame.bConstant, pageB.dataType, m_frame.operation);
    }
    pageC.UpdateControls();
    m_frame.SetFormula(Formula());
    CheckSizes();
}

// Only informs: ApplyMath does not consult it. When the sizes fit or the check does not apply, the
// empty text goes to the three pages and so removes an earlier warning.
void CpProcMathSheet::CheckSizes()
{
    QString text;
    const bool applies = pageA.IsWindow() && pageB.IsWindow() && pageA.hasFile && pageB.hasFile &&
                         !m_frame.bConstant && !m_frame.unary;
    if (applies) {
        // The unsigned frame numbers are widened before subtracting, so a reversed range counts
        // properly: 5 to 2 gives 4 frames instead of a wrapped value.
        const int64_t framesA = std::llabs(int64_t(pageA.fEnd) - int64_t(pageA.fStart)) + 1;
        const int64_t framesB = std::llabs(int64_t(pageB.fEnd) - int64_t(pageB.fStart)) + 1;
        // In single-frame mode B must span exactly one frame, however many A has. With A at 1 to
        // 10, B at 3 to 3 fits in that mode but is a mismatch in multi-frame mode, where the
        // counts must be equal.
        const bool framesFit = pageB.frameMode == 2 ? framesB == 1 : framesA == framesB;
        if (pageA.XCount() != pageB.XCount() || pageA.YCount() != pageB.YCount() || !framesFit)
            text = QStringLiteral("\nROI MISMATCH\n\n  File A\n Frames = %1\n    X = %2\n    Y = %3\n\n  File B\n "
                                  "Frames = %4\n    X = %5\n    Y = %6")
                       .arg(framesA)
                       .arg(pageA.XCount())
                       .arg(pageA.YCount())
                       .arg(framesB)
                       .arg(pageB.XCount())
                       .arg(pageB.YCount());
    }
    pageA.SetMismatchText(text);
    pageB.SetMismatchText(text);
    pageC.SetMismatchText(text);
}

// On the operation and output pages there is no input to fill, so the Mouse button does nothing
// there.
void CpProcMathSheet::TakeFromActiveWindow()
{
    CPropertyPage* active = GetActivePage();
    CppProcessInput* page = active == &pageA ? static_cast<CppProcessInput*>(&pageA)
                            : active == &pageB ? static_cast<CppProcessInput*>(&pageB)
                                               : nullptr;
    if (page) TakeInto(*page);
}

// Fills input A only while it is empty, so a file already chosen is kept.
void CpProcMathSheet::ProposeActiveDocument()
{
    if (!pageA.hasFile) TakeInto(pageA);
}

void CpProcMathSheet::TakeInto(CppProcessInput& input)
{
    ActiveRegion r;
    if (!RegionFromActiveWindow(r)) return;
    CPellamDoc* doc = r.document;
    // An unsaved document is known by its title (the open document of that name is taken).
    const QString path = doc->GetPathName().isEmpty() ? doc->GetTitle() : doc->GetPathName();
    // The file comes first because the ranges belong to it; when loading fails, the ranges are not
    // touched.
    if (!input.LoadFile(path)) return;
    input.SetRanges(r.fStart, r.fEnd, r.xStart, r.xEnd, r.yStart, r.yEnd);
    Changed(true);
}

// Returns true only when the run ended with PROCERR_NOERROR. A run may report an error and still
// hand back a result; that result is then taken on as usual, but the return value is false.
bool CpProcMathSheet::ApplyMath()
{
    // Enter in a name edit runs Apply before the edit is left.
    pageA.TakeTypedName();
    pageB.TakeTypedName();
    pageC.TakeTypedName();
    if (!pageA.ValidateRanges()) return false;
    CProcRange a;
    a.value = pageA.hasFile ? pageA.path : QString();
    a.xStart = int32_t(pageA.xStart);
    a.xEnd = int32_t(pageA.xEnd);
    a.yStart = int32_t(pageA.yStart);
    a.yEnd = int32_t(pageA.yEnd);
    a.zStart = int32_t(pageA.fStart);
    a.zEnd = int32_t(pageA.fEnd);
    a.dataType = pageA.dataType;

    CProcRange b;
    // B's value holds a number for a constant and a path for a file; for a unary operation it is
    // left as constructed. Unary is tested along with the constant flag because both can be set at
    // once.
    if (m_frame.bConstant && !m_frame.unary) {
        double value = 0;
        if (!pageB.constantText.isEmpty()) {
            bool ok = false;
            // The C locale makes the decimal sign a point whatever the user's system settings.
            // Text that is no number ends here, before anything is recorded or run.
            value = QLocale::c().toDouble(pageB.constantText, &ok);
            if (!ok) {
                ReportExpMessage(fw::SEV_INFORMATION, QStringLiteral("Invalid Constant Value"));
                return false;
            }
        }
        b.value = value;
    } else if (!m_frame.unary) {
        b.value = pageB.hasFile ? pageB.path : QString();
        b.xStart = int32_t(pageB.xStart);
        b.xEnd = int32_t(pageB.xEnd);
        b.yStart = int32_t(pageB.yStart);
        b.yEnd = int32_t(pageB.yEnd);
        b.zStart = int32_t(pageB.fStart);
        // Single-frame mode sends the start as the end too: a page at 3 to 10 runs with frame 3
        // alone.
        b.zEnd = int32_t(pageB.frameMode == 2 ? pageB.fStart : pageB.fEnd);
    }
    b.dataType = pageB.dataType;

    CImageMathProcess process;
    process.SetLongParam(PRC_DISPLAYOUTPUT, pageC.displayResult ? 1 : 0);
    outputType = pageC.dataType;
    const QString outputName = pageC.hasOutputName ? pageC.fullPath : QString();
    // The run's output is this tool's own: never a name another tool left in the defaults.
    process.SetStringParam(PRC_OUTFILENAME, outputName);
    // Taken before the run, because page A and page C change afterwards. Once "a + 5 = c" has run,
    // A is c and C is cleared, so Formula would then give "c + 5 = [C]".
    const QString formula = Formula();
    // Recorded ahead of the run, while the pages still hold the names it uses. A run that then
    // fails or is stopped is therefore in the macro as well.
    if (ui::IsMacroRecording()) RecordRun();

    // A long run shows its progress and may be stopped; the tool takes no input meanwhile.
    CRunProgress progress(QStringLiteral("Image Math"));
    auto tick = [&progress](int32_t done, int32_t total) { return progress.Step(done, total); };
    CPellamDoc* result = nullptr;
    const int32_t code = process.Run(a, b, m_frame.operation, outputName, outputType, &result, tick);
    if (code == PROCERR_FILEOPENOUTPUT && process.OutputRefusedByUser()) return false;
    // The process's own failure text takes precedence over the general text for the code, so the
    // user gets one message.
    if (!process.Failure().isEmpty())
        ReportExpMessage(fw::SEV_ERROR, process.Failure());
    else
        ReportResult(code);
    if (!result) return false;

    // A named result goes on as input A. An unnamed one is a window with no file behind it:
    // input A keeps what the user gave.
    const bool named = !outputName.isEmpty();
    if (named) {
        pageA.LoadFile(outputName);
        // RunMacroLines prefers browseVar to the path, so a variable left from the previous input
        // would make the next recorded run read the wrong file.
        pageA.browseVar.clear(); // taken as a typed name is
    }
    // The process stamped the result from input A and gave it the formula before writing it,
    // as a macro's run does. A comment it held already (a result appended to a file) is
    // replaced only at the user's word, and the file then written again.
    if (!process.FormulaWritten() &&
        ReportExpMessage(fw::SEV_WARNING, QStringLiteral("Overwrite present Label?"))) {
        // Cut to 79 characters before the conversion to Latin-1, which keeps the label within 79
        // bytes.
        const QByteArray text = formula.left(79).toLatin1();
        result->SetParamString(DM_USERCOMMENT1, text.constData(), uint16_t(text.size()));
        if (!result->GetPathName().isEmpty()) process.SaveOutputDocument(result, false);
    }
    if (named) pageC.ClearName();
    // Closing comes after the label is set and saved, since result must not be used once its
    // document is closed.
    if (!pageC.displayResult) result->OnCloseDocument();
    Changed(true);
    return code == PROCERR_NOERROR;
}

void CpProcMathSheet::ReportResult(int32_t code)
{
    const QString text = ProcErrorText(code);
    if (!text.isEmpty()) ReportExpMessage(fw::SEV_ERROR, text);
}

// Builds the lines without recording them. The caller must already have declared math; varA and
// varB are declared here.
QStringList CpProcMathSheet::RunMacroLines(const QString& math, const QString& varA, const QString& varB) const
{
    QStringList lines;
    const bool useActive = ui::IsUseActiveWindow();
    auto declare = [](const QString& var, const char* what) {
        return QStringLiteral("Dim %1: Set %1 = CreateObject(\"Pellam32.ProcInput\") ' %2").arg(var, QLatin1String(what));
    };
    auto typeName = [](int32_t type) { return ui::EnumConstantName("dataType", type); };
    // A document the session named but no line of the macro declared (a run's file) is written
    // literally: a line naming it would stop the replay.
    auto declaredVar = [](const QString& docVar) {
        return !docVar.isEmpty() && ui::IsDeclaredInRecording(docVar) ? docVar : QString();
    };
    const QString docVarA = declaredVar(pageA.docVar), docVarB = declaredVar(pageB.docVar);
    auto inputLines = [&](const QString& var, const CppProcessInput& page, const QString& docVar, bool active,
                          bool withValue) {
        // With a live document at replay, its values are written as expressions, so the macro
        // follows that document; otherwise the present values are written as literals.
        const bool expressions = active || !docVar.isEmpty();
        const QString d = active ? QStringLiteral("Winds.GetActive.GetDocument") : docVar;
        const QString r = active ? QStringLiteral("Winds.GetActive.GetROI") : docVar + QStringLiteral(".GetWindow.GetROI");
        if (withValue)
            lines << var + QStringLiteral(".Value = ") +
                         (expressions               ? d + QStringLiteral(".GetParam(DM_FILENAME)")
                          : !page.browseVar.isEmpty() ? page.browseVar
                                                      : ui::QuoteMacroText(page.path));
        // Must match the frame end ApplyMath gives to B, or the replay would run over other
        // frames.
        const uint32_t zEnd = &page == &pageB && pageB.frameMode == 2 ? page.fStart : page.fEnd;
        // A range the user narrowed is written as chosen, on a named document and under "Use
        // Active Window" alike: the expressions stand for the whole extent only.
        const bool wholeFile = page.fStart <= 1 && int64_t(zEnd) >= int64_t(page.frames);
        // One narrowed edge makes all four literal: on a 512 by 512 file with X at 1 to 256, the Y
        // values are written as 1 and 512 too.
        const bool wholeFrame = page.xStart <= 1 && int64_t(page.xEnd) >= int64_t(page.xSize) &&
                                page.yStart <= 1 && int64_t(page.yEnd) >= int64_t(page.ySize);
        const bool region = expressions && wholeFrame;
        lines << var + QStringLiteral(".XStart = ") +
                     (region ? r + QStringLiteral(".Left") : QString::number(page.xStart));
        lines << var + QStringLiteral(".XEnd = ") +
                     (region ? r + QStringLiteral(".Right") : QString::number(page.xEnd));
        lines << var + QStringLiteral(".YStart = ") +
                     (region ? r + QStringLiteral(".Top") : QString::number(page.yStart));
        lines << var + QStringLiteral(".YEnd = ") +
                     (region ? r + QStringLiteral(".Bottom") : QString::number(page.yEnd));
        lines << var + QStringLiteral(".ZStart = ") +
                     (expressions && wholeFile ? QStringLiteral("1") : QString::number(page.fStart));
        lines << var + QStringLiteral(".ZEnd = ") +
                     (expressions && wholeFile ? d + QStringLiteral(".GetParam(DM_NUMFRAMES)") : QString::number(zEnd));
        lines << var + QStringLiteral(".Datatype = ") +
                     (expressions ? d + QStringLiteral(".GetParam(DM_DATATYPE)") : typeName(page.dataType));
    };

    lines << declare(varA, "Create Input A");
    if (useActive) lines << QStringLiteral("' use Active Window for Input A");
    inputLines(varA, pageA, docVarA, useActive, true);
    lines << declare(varB, "Create Input B");
    const bool bFile = !m_frame.bConstant && !m_frame.unary;
    // Unary is tested first, as in Formula and ApplyMath, because bConstant may still be set from
    // an earlier choice.
    if (m_frame.unary) {
        lines << varB + QStringLiteral(".Value = vbEmpty");
    } else if (m_frame.bConstant) {
        // The conversion needs no check here: ApplyMath has refused a bad constant before it
        // records.
        const double value = pageB.constantText.isEmpty() ? 0.0 : QLocale::c().toDouble(pageB.constantText);
        lines << varB + QStringLiteral(".Value = ") + Number(value);
    } else {
        lines << varB + QStringLiteral(".Value = ") +
                     (!docVarB.isEmpty()           ? docVarB + QStringLiteral(".GetParam(DM_FILENAME)")
                      : !pageB.browseVar.isEmpty() ? pageB.browseVar
                                                   : ui::QuoteMacroText(pageB.path));
    }
    // Input B's value is already written above, so only its ranges and type are added. "Use Active
    // Window" applies to input A alone.
    if (bFile) inputLines(varB, pageB, docVarB, false, false);
    lines << math + QStringLiteral(".SetProcParam PRC_DISPLAYOUTPUT, ") + QString::number(pageC.displayResult ? 1 : 0) +
                 QStringLiteral(" ' display the result");
    const QString outputName = pageC.hasOutputName ? pageC.fullPath : QString();
    const QString outputExpression =
        pageC.hasOutputName && !pageC.browseVar.isEmpty() ? pageC.browseVar : ui::QuoteMacroText(outputName);
    // All the texts go into one arg call, which fills the places in a single pass. With chained
    // calls, a path containing "%1" would itself be taken for a place to fill.
    lines << QStringLiteral("%1.Run %2, %3, %4, %5, %6 ' Run the math process")
                 .arg(math, varA, varB, ui::EnumConstantName("QVDP_IMAGEMATHOPERATION", m_frame.operation),
                      outputExpression, typeName(pageC.dataType));
    return lines;
}

// The math object is declared once and reused through mathVar, while each run asks for new
// variables for its two inputs.
void CpProcMathSheet::RecordRun()
{
    if (mathVar.isEmpty()) {
        mathVar = ui::MakeObjectVarNameForClass("CQVPropSheet");
        ui::RecordMacroLine(QStringLiteral("Dim %1: Set %1 = CreateObject(\"Pellam32.ProcMath\")").arg(mathVar));
    }
    const QString varA = ui::MakeObjectVarNameForClass(nullptr);
    const QString varB = ui::MakeObjectVarNameForClass(nullptr);
    for (const QString& line : RunMacroLines(mathVar, varA, varB)) ui::RecordMacroLine(line);
}
