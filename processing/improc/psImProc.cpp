// The image-processing sheet: its pages, Apply, Mouse, Close and the recorded Run.
#include "processing/improc/psImProc.h"

#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpReport.h"
#include "platform/com/ClassRegistry.h"
#include "platform/framework/dialogs/HelpWindow.h"
#include "platform/framework/dialogs/PropertySheet.h"
#include "processing/ProcCmd.h"
#include "processing/ProcDocHelpers.h"
#include "processing/ProcessBase.h"
#include "processing/ProcessDefaults.h"
#include "processing/improc/ImProcHost.h"
#include "processing/improc/ppImProcIn.h"
#include "processing/improc/ppImProcOps.h"
#include "processing/improc/ppImProcOut.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"
#include "ui/ProcessOperations.h"
#include "ui/WindowPlacement.h"

#include <QFileInfo>
#include <QPushButton>

using namespace fw;
using namespace ui;
using com::FAILED;
using com::SUCCEEDED;

// Each sheet holds an input page, an optional operation page and an output page, and turns Apply
// into one run of the operation. RunOperation makes the pages read their controls, completes and
// checks the output path, fills an input object from the input page's range and lets the operation
// page create and run its processing object. m_recordedOutput ties the parts together: it is
// cleared at the start of a run and filled only when the run ended without error, and both the
// macro map and RunToolbarCommand read it to learn whether a run went.
IMPLEMENT_DYNAMIC(CpsImProc, CQVPropSheet)

namespace {

constexpr UINT kApply = ID_APPLY_NOW;

// Run's arguments: the input object, the output (variable or quoted name), the data type.
bool RunArg(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    // False goes with a filled argument; an owner that is no CpsImProc gives true and leaves out
    // untouched.
    auto* sheet = dynamic_cast<CpsImProc*>(&owner);
    if (!sheet) return true;
    switch (fetch.argNumber) {
    case 0:
        out = MacroValue::Text(sheet->GetNameAt(0));
        break;
    case 1:
        out = MacroValue::Text(sheet->RecordedOutput());
        break;
    default:
        // The type is the one RunOperation stored for its run, not what the output page holds now,
        // and it is written by its constant name.
        out = MacroValue::Text(EnumConstantName("dataType", sheet->OutputDataType()));
        break;
    }
    return false;
}

// Only an Apply that ran is recorded.
bool SkipUnlessRan(MacroRecorder& owner, const MacroMapEntry&, uint32_t, int)
{
    auto* sheet = dynamic_cast<CpsImProc*>(&owner);
    return !sheet || sheet->RecordedOutput().isEmpty();
}

// argCount must match the cases in RunArg: 0, 1 and the default, which serves 2.
constexpr MacroMapEntry kEntries[] = {MacroMapEntry{.firstId = kApply,
                                                    .valueType = MMT_PTEXT | MMT_BARE,
                                                    .argCount = 3,
                                                    .argumentProvider = RunArg,
                                                    .methodName = "Run",
                                                    .helpText = "Run the math process",
                                                    .nameIndex = 1,
                                                    .flags = MMF_NAMED_OBJECT,
                                                    .skipTest = SkipUnlessRan},
                                      MacroMapEnd(0xFFFF)};

} // namespace

const MacroMap CpsImProc::kMacroMap{kEntries, &CpsImProc::kMacroMap};

CpsImProc::CpsImProc() : CQVPropSheet(QString(), nullptr, 0)
{
    Build(false);
}

CpsImProc::CpsImProc(CppImProcBase* operation, const QString& caption, CWnd* parent, bool modeless)
    : CQVPropSheet(caption, parent, 0), m_operation(operation), m_modeless(modeless)
{
    Build(true);
}

// Defaulted here because the header only forward-declares the page types, and unique_ptr needs
// them complete to delete them.
CpsImProc::~CpsImProc() = default;

// The order of the pages matters: input is index 0, which OpenForCommand selects, the operation
// follows if there is one, and output comes last.
void CpsImProc::Build(bool withOperation)
{
    m_input = std::make_unique<CppImProcIn>();
    m_output = std::make_unique<CppImProcOut>();
    AddPage(m_input.get());
    if (withOperation && m_operation) AddPage(m_operation.get());
    AddPage(m_output.get());
    // A sheet without an operation takes type 4 and so the general branch. Mask 31 allows all five
    // types; 30 is 16 + 8 + 4 + 2, everything but kMaskFloat, and starts from data type 2 instead
    // of 3.
    const int32_t type = m_operation ? m_operation->ProcessType() : 4;
    if (type == 6)
        m_output->SetDataType(2, 30);
    else
        m_output->SetDataType(3, 31);
    MapCommand(kApply, [this] { RunOperation(); });
    MapCommand(IDC_MOUSE, [this] { OnMouse(); });
    // Help on any page is the operation's: the Input and Output pages are the same in every
    // operation's sheet, and the operation's help leads to theirs.
    MapCommand(fw::ID_HELP, [this] {
        // Zero means no operation topic, so the sheet's own topic is shown; the same happens when
        // the help has no topic for the operation.
        const fw::DWORD own = m_operation ? fw::HID_BASE_RESOURCE + m_operation->GetTemplateId() : 0;
        fw::HelpService::Show(own && fw::HelpService::HasTopic(own) ? own : HelpTopic(), fw::HELP_CONTEXT);
    });
}

// The caption is written before the page is made, so callers must judge success by the returned
// pointer. The caller owns the page until a sheet takes it.
CppImProcBase* CpsImProc::MakeOperationPage(UINT commandId, QString* caption)
{
    const procops::Operation* op = procops::FindOperation(commandId);
    if (!op || !op->sheet) return nullptr;
    if (caption) *caption = QString::fromLatin1(op->sheet);
    return MakeImProcPage(commandId);
}

CpsImProc* CpsImProc::OpenForCommand(UINT commandId, bool modeless)
{
    QString caption;
    CppImProcBase* page = MakeOperationPage(commandId, &caption);
    if (!page) return nullptr;
    IImProcHost* host = GetImProcHost();
    CWnd* parent = host ? host->MainWindow() : nullptr;
    // From here the sheet owns the page, so deleting the sheet after a failed Create frees both.
    auto* sheet = new CpsImProc(page, caption, parent, modeless);
    // A sheet opened with modeless false is still made with Create, only not shown; that is how
    // the toolbar commands work unseen.
    const bool visible = modeless && !(host && host->IsHidden());
    if (!sheet->Create(parent, visible)) {
        delete sheet;
        return nullptr;
    }
    sheet->SetActivePage(page);
    sheet->SetActivePage(0);
    return sheet;
}

BOOL CpsImProc::OnInitDialog()
{
    // The output box starts from this operation's own last output, not another tool's.
    if (CProcessDefaults* defaults = GetProcessDefaults(); defaults && m_operation)
        m_output->SetOutputName(defaults->ToolOutputName(m_operation->PlacementKey()));
    // The output name is already in the page at this point, so the sheet's initialisation starts
    // from it.
    CQVPropSheet::OnInitDialog();
    // Apply runs and Close leaves, so OK is taken out of use as well as out of sight.
    if (QPushButton* ok = GetButton(IDOK)) {
        ok->setEnabled(false);
        ok->hide();
    }
    if (QPushButton* apply = GetButton(kApply)) {
        apply->setText(QStringLiteral("Apply"));
        apply->setEnabled(true);
    }
    SetCancelText(QStringLiteral("Close"));
    AddButton(IDC_MOUSE, QStringLiteral("Mouse"));
    // Apply runs the operation from any page, whether or not a page changed.
    SetApplyRuns();
    if (CWnd* mouse = GetDlgItem(IDC_MOUSE)) mouse->EnableWindow(GetActivePage() == m_input.get());
    // A modeless sheet comes back where it was, under its operation's placement key.
    if (m_modeless && m_operation) CWindowPlacement().Restore(m_operation->PlacementKey(), this, true, false);
    return TRUE;
}

// Hidden toolbar sheets are made with modeless false, so they never overwrite the position the
// user left. Needs a live window.
void CpsImProc::SavePlacement()
{
    if (m_modeless && m_operation && IsWindow()) CWindowPlacement().Save(m_operation->PlacementKey(), this);
}

bool CpsImProc::DisplayResult() const
{
    return m_output && m_output->DisplayResult();
}

// True only for a run that ended with PROCERR_NOERROR. A run that gave both an error code and a
// result still has that result shown or closed and its output name stored before the error is
// reported.
bool CpsImProc::RunOperation()
{
    // The pages read their controls.
    for (int i = 0; i < GetPageCount(); ++i)
        if (CPropertyPage* page = GetPage(i); page && page->IsWindow()) page->OnKillActive();
    // The reads above are no change of page: Mouse stays with the input page.
    if (CWnd* mouse = GetDlgItem(IDC_MOUSE)) mouse->EnableWindow(GetActivePage() == m_input.get());
    // Cleared before the first check, so a refused Apply after a good one cannot be recorded under
    // the earlier name.
    m_recordedOutput.clear();
    if (!m_operation) return false;
    // The name is completed on a local copy. "scan" becomes an absolute path and gets the default
    // extension; "scan1.5" already counts as having the suffix "5" and gets none. An empty name
    // stays empty and goes to the operation as it is.
    QString output = m_output->OutputName();
    if (!output.isEmpty()) {
        output = QFileInfo(output).absoluteFilePath();
        if (QFileInfo(output).suffix().isEmpty())
            if (IDocumentServices* services = GetDocumentServices())
                output += services->GetDefaultExtension();
    }
    // The comparison comes after the extension is added, otherwise "scan" would not match an input
    // that is the same file with its extension. It is skipped when either name is empty.
    const QString input = m_input->InputPath();
    if (!input.isEmpty() && !output.isEmpty() &&
        CPellamDoc::SamePath(QFileInfo(input).absoluteFilePath(), output)) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Input File And Output File Cannot Be The Same"));
        return false;
    }
    if (const QString missing = MissingOutputFolder(output); !missing.isEmpty()) {
        ReportMissingOutputFolder(missing);
        return false;
    }
    // Kept in a member because RunArg asks for it when the Run line is written.
    m_outputType = m_output->DataType();

    com::ComPtr<com::Dispatch> inputObject;
    if (FAILED(com::ClassRegistry::CreateObject(QStringLiteral("Pellam32.ProcInput"), inputObject)) ||
        !inputObject)
        return false;
    const CProcRange& r = m_input->Range();
    inputObject->Put(QStringLiteral("Value"), com::Variant(r.value.toString()));
    inputObject->Put(QStringLiteral("XSTART"), com::Variant(r.xStart));
    inputObject->Put(QStringLiteral("XEND"), com::Variant(r.xEnd));
    inputObject->Put(QStringLiteral("YSTART"), com::Variant(r.yStart));
    inputObject->Put(QStringLiteral("YEND"), com::Variant(r.yEnd));
    inputObject->Put(QStringLiteral("ZStart"), com::Variant(r.zStart));
    inputObject->Put(QStringLiteral("ZEnd"), com::Variant(r.zEnd));
    inputObject->Put(QStringLiteral("dataType"), com::Variant(r.dataType));

    int32_t code = PROCERR_NOERROR;
    com::ComPtr<com::Dispatch> result;
    const com::HRESULT hr = m_operation->CreateAndRun(inputObject.Get(), output, m_outputType, code, result);
    inputObject = nullptr;
    // Run answers S_FALSE with its code: a refused run is reported, not passed over.
    if (FAILED(hr) || (hr == com::S_FALSE && code == PROCERR_NOERROR)) return false;
    // With no result there is nothing to show, close or remember, so the error is reported at
    // once.
    if (code != PROCERR_NOERROR && !result) {
        ReportRunError(code);
        return false;
    }

    // The lines of a run that went: the objects, their settings, then Run (the sheet's map).
    if (code == PROCERR_NOERROR) {
        // A script variable goes in bare, a plain path as quoted text. This is set even when
        // nothing is being recorded, since RunToolbarCommand reads it as the sign of success.
        m_recordedOutput = m_output->OutputFileVariable().isEmpty() ? QuoteMacroText(output)
                                                                    : m_output->OutputFileVariable();
        if (IsMacroRecording()) {
            m_input->RecordApply();
            m_operation->RecordApply();
        }
    }
    // The result is either shown by refreshing its views or closed; a run that failed with a
    // result takes the same path.
    if (result) {
        if (DisplayResult()) {
            result->Call(QStringLiteral("SetParam"),
                         {com::Variant(int32_t(DM_UPDATEVIEWS)), com::Variant(int32_t(1))});
        } else {
            result->Call(QStringLiteral("Close"));
        }
    }
    if (CProcessDefaults* defaults = GetProcessDefaults(); defaults && m_operation)
        defaults->SetToolOutputName(m_operation->PlacementKey(), output);
    SavePlacement();
    if (code != PROCERR_NOERROR) ReportRunError(code);
    return code == PROCERR_NOERROR;
}

void CpsImProc::ReportRunError(int32_t code)
{
    const QString text = ProcErrorText(code);
    // A code without a text of its own is still reported, by its number.
    ReportExpMessage(fw::SEV_ERROR,
                     text.isEmpty() ? QStringLiteral("The process ended with error %1.").arg(code) : text);
}

void CpsImProc::OnMouse()
{
    if (GetActivePage() != m_input.get()) return;
    m_input->TakeActiveRegion();
}

void CpsImProc::StoreKernel()
{
    if (m_operation) m_operation->StoreKernel();
}

// Placement and kernel are stored before the base class handles the cancel, because SavePlacement
// does nothing once the window is gone.
void CpsImProc::OnSheetCancel()
{
    SavePlacement();
    StoreKernel();
    CQVPropSheet::OnSheetCancel();
}

void CpsImProc::OnClose()
{
    SavePlacement();
    StoreKernel();
    CQVPropSheet::OnClose();
}

// Returns whether the operation ran. Other commands, and a sheet that could not be opened, give
// false.
bool CpsImProc::RunToolbarCommand(UINT commandId)
{
    const UINT menu = commandId == kSobelToolbarCommand       ? cmd::EdgeEnhancement
                      : commandId == kHistogramToolbarCommand ? cmd::Histogram
                                                              : 0;
    if (!menu) return false;
    CpsImProc* sheet = OpenForCommand(menu, false);
    if (!sheet) return false;
    sheet->SetActivePage(sheet->OperationPage());
    if (menu == cmd::EdgeEnhancement) {
        sheet->OperationPage()->ClickControl(CppImProcEE::IDC_SOBEL);
    } else {
        CppImProcBase* page = sheet->OperationPage();
        // The histogram always starts from the same preset, 1 to 65535 with a group of 1, whatever
        // the page held before.
        page->ClickControl(CppImProcHist::IDC_NORMAL);
        page->SetDlgItemInt(CppImProcHist::IDC_LOW, 1);
        page->SetDlgItemInt(CppImProcHist::IDC_HIGH, 65535);
        page->SetDlgItemInt(CppImProcHist::IDC_GROUP, 1);
    }
    sheet->PressButton(kApply);
    // Read before the cancel button is pressed; the sheet is not touched after that.
    const bool ran = !sheet->RecordedOutput().isEmpty();
    sheet->PressButton(IDCANCEL);
    return ran;
}
