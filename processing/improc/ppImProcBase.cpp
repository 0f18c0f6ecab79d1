// The operation pages' bases: creating and running the processing object, its declaration
// in a macro, and the 3 x 3 kernel with its slot in the custom-kernel file.
#include "processing/improc/ppImProcBase.h"

#include "libs/qvip/Qvip.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "platform/win32/CLocale.h"
#include "processing/CustomFilterFiles.h"
#include "processing/ProcCmd.h"
#include "processing/improc/ImProcHost.h"
#include "processing/improc/psImProc.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"
#include "ui/ProcessOperations.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QWidget>

#include <cstring>

using namespace fw;
using namespace ui;
using com::FAILED;
using com::SUCCEEDED;

// Takes an operation page from opening to run and recording. CreateAndRun makes the object that
// ProgId names, lets the virtual ConfigureObject put the page's parameters on it, then sets the
// output name and calls Run. A kernel page extends the configuring step: m_custom selects the
// predefined or the user's array, and ReadKernel must bring the edits into the user's array before
// it is used, stored or replaced on screen. RecordApply writes a declaration when one is due, then
// lets the macro map's argument providers fetch their values from the same page and sheet state
// that a run uses.
IMPLEMENT_DYNAMIC(CppImProcBase, CQVPropPage)
IMPLEMENT_DYNAMIC(CppImProcKernelBase, CppImProcBase)

namespace {

bool DisplayResultArg(MacroRecorder& owner, MacroFetch&, MacroValue& out)
{
    // The recorder hands over only its base class, so the page is found by a dynamic cast. An
    // owner that is no operation page, or a page without its sheet, records 0.
    auto* page = dynamic_cast<CppImProcBase*>(&owner);
    CpsImProc* sheet = page ? page->Sheet() : nullptr;
    out.kind = MacroValue::Kind::Integer;
    out.i = sheet && sheet->DisplayResult() ? 1 : 0;
    return false;
}

constexpr MacroMapEntry kBaseEntries[] = {MacroMapEntry{.firstId = CppImProcBase::kApply,
                                                        .valueType = MMT_BOOL,
                                                        .argCount = 1,
                                                        .argumentProvider = DisplayResultArg,
                                                        .methodName = "SetProcParam",
                                                        .helpText = "display the result",
                                                        .index = PRC_DISPLAYOUTPUT,
                                                        .flags = MMF_SETPARAM | MMF_NAMED_SETPARAM,
                                                        .paramEnumName = "PRC_PARAM"},
                                          MacroMapEnd(0xFFFF)};

// Kernel entries: sizes, the array, SetKernel.
bool KernelSizeArg(MacroRecorder& owner, MacroFetch&, MacroValue& out)
{
    // Serves the x size, the y size and the SetKernel entry alike, since the kernel is square. An
    // owner that is no kernel page gives 3.
    auto* page = dynamic_cast<CppImProcKernelBase*>(&owner);
    out = MacroValue::Int(page ? page->KernelSide() : 3);
    return false;
}

// Every element with 17 significant digits: a replayed kernel is the same kernel.
bool KernelArrayArg(MacroRecorder& owner, MacroFetch&, MacroValue& out)
{
    // A kernel of nine ones becomes Array(1, 1, 1, 1, 1, 1, 1, 1, 1). The comma separates
    // elements, so a number has to be written with a decimal point. Without a kernel page there is
    // no array to write and the provider returns true instead of filling out.
    auto* page = dynamic_cast<CppImProcKernelBase*>(&owner);
    if (!page) return true;
    QStringList items;
    for (double v : page->KernelValues())
        items << QString::fromStdString(win32::FormatC("%.17g", v));
    out.kind = MacroValue::Kind::Text;
    out.text = QStringLiteral("Array(%1)").arg(items.join(QStringLiteral(", ")));
    return false;
}

// The entries stand in the order the script needs: both sizes, then the array assignment, then the
// SetKernel that uses the assigned array.
constexpr MacroMapEntry kKernelEntries[] = {MacroMapEntry{.firstId = CppImProcBase::kApply,
                                                          .valueType = MMT_I32,
                                                          .argCount = 1,
                                                          .argumentProvider = KernelSizeArg,
                                                          .helpText = "Set kernel x size = %d",
                                                          .index = KERNELX,
                                                          .flags = MMF_SETPARAM,
                                                          .paramEnumName = "QVIP_SetGetParam"},
                                            MacroMapEntry{.firstId = CppImProcBase::kApply,
                                                          .valueType = MMT_I32,
                                                          .argCount = 1,
                                                          .argumentProvider = KernelSizeArg,
                                                          .helpText = "Set kernel y size = %d",
                                                          .index = KERNELY,
                                                          .flags = MMF_SETPARAM,
                                                          .paramEnumName = "QVIP_SetGetParam"},
                                            MacroMapEntry{.firstId = CppImProcBase::kApply,
                                                          .valueType = MMT_PTEXT,
                                                          .argCount = 1,
                                                          .argumentProvider = KernelArrayArg,
                                                          .methodName = "Array",
                                                          .helpText = "Define the kernel array",
                                                          .flags = MMF_ASSIGN},
                                            MacroMapEntry{.firstId = CppImProcBase::kApply,
                                                          .valueType = MMT_VAR_NAME,
                                                          .argCount = 1,
                                                          .argumentProvider = KernelSizeArg,
                                                          .methodName = "SetKernel",
                                                          .helpText = "Set kernel array data"},
                                            MacroMapEnd()};

} // namespace

// The base map names itself as its parent, while the kernel map names the base map, which links
// the display-result entry to the kernel entries.
const MacroMap CppImProcBase::kMacroMap{kBaseEntries, &CppImProcBase::kMacroMap};
const MacroMap CppImProcKernelBase::kMacroMap{kKernelEntries, &CppImProcBase::kMacroMap};

// The placement key is kept as a pointer, not copied, so the caller's string must outlive the
// page; a literal does. A commandId of UINT(-1) stands for a page without a menu command.
CppImProcBase::CppImProcBase(UINT templateId, const QString& caption, int32_t processType, UINT commandId,
                             const char* placementKey)
    : CQVPropPage(templateId, caption), m_processType(processType), m_commandId(commandId),
      m_placementKey(placementKey)
{
}

CppImProcBase::~CppImProcBase() = default;

// Null when the owner is missing or is another kind of sheet, so callers test the result before
// using it.
CpsImProc* CppImProcBase::Sheet() const
{
    return dynamic_cast<CpsImProc*>(GetOwnerSheet());
}

// While the page's window exists its menu command is disabled; OnDestroy enables it again. The
// settings are read once per window, after the base class has set the dialog up, so an override of
// ReadSettings can count on that.
BOOL CppImProcBase::OnInitDialog()
{
    CQVPropPage::OnInitDialog();
    if (IImProcHost* host = GetImProcHost(); host && m_commandId != UINT(-1))
        host->SetCommandEnable(m_commandId, false);
    if (!m_settingsRead) {
        m_settingsRead = true;
        ReadSettings();
    }
    return TRUE;
}

// Settings are written only if they were read, so a page that was never opened cannot replace the
// stored ones with its defaults. This happens before the base class's OnDestroy, and clearing the
// flag lets a reopened page read them afresh.
void CppImProcBase::OnDestroy()
{
    if (m_settingsRead) WriteSettings();
    m_settingsRead = false;
    if (IImProcHost* host = GetImProcHost(); host && m_commandId != UINT(-1))
        host->SetCommandEnable(m_commandId, true);
    CQVPropPage::OnDestroy();
}

// Looked up at each call rather than stored, so a page that changes its process type or overrides
// this gets another class at its next run. RecordApply relies on the same lookup to notice the
// change.
QString CppImProcBase::ProgId() const
{
    return QString::fromLatin1(procops::ClassOfImageType(m_processType).progId);
}

// True takes three things: the call itself succeeds, its answer converts to a long, and that long
// is PROCERR_NOERROR. Without asDouble the value loses its fraction, so 2.9 is sent as 2, and it
// must lie within the int32 range.
bool CppImProcBase::SetParam(com::Dispatch* object, int32_t id, double value, bool asDouble)
{
    com::Variant result;
    const com::Variant v = asDouble ? com::Variant(value) : com::Variant(static_cast<int32_t>(value));
    const com::HRESULT hr = object->Call(QStringLiteral("SetParam"), {com::Variant(id), v}, &result);
    int32_t err = 0;
    return SUCCEEDED(hr) && SUCCEEDED(result.ToI4(err)) && err == PROCERR_NOERROR;
}

// An override calls this as well, or the display flag is not set on the object. Without a sheet
// the flag is 0, and the base itself never stops a run.
bool CppImProcBase::ConfigureObject(com::Dispatch* object)
{
    CpsImProc* sheet = Sheet();
    const int32_t display = sheet && sheet->DisplayResult() ? 1 : 0;
    object->Call(QStringLiteral("SetProcParam"),
                 {com::Variant(int32_t(PRC_DISPLAYOUTPUT)), com::Variant(display)});
    return true;
}

// A refusal by ConfigureObject comes back as S_FALSE, which SUCCEEDED also accepts, so a caller
// has to compare with S_FALSE to tell it from a run. In that case, as after a failed creation,
// result and document stay as the caller passed them.
com::HRESULT CppImProcBase::CreateAndRun(com::Dispatch* input, const QString& output, int32_t dataType,
                                         int32_t& result, com::ComPtr<com::Dispatch>& document)
{
    com::ComPtr<com::Dispatch> object;
    const com::HRESULT created = com::ClassRegistry::CreateObject(ProgId(), object);
    if (FAILED(created) || !object) return FAILED(created) ? created : com::E_FAIL;
    if (!ConfigureObject(object.Get())) return com::S_FALSE;
    // The run's output is this sheet's own, also when empty: never a name another tool left
    // in the process defaults, which the object took as its own at creation.
    object->Call(QStringLiteral("SetProcParam"),
                 {com::Variant(int32_t(PRC_OUTFILENAME)), com::Variant(output)});
    // Run fills these two by reference. The code starts as a long 0, so a Run that writes nothing
    // reports 0.
    com::Variant code(int32_t(0)), doc;
    com::Variant answer;
    const com::HRESULT hr = object->Call(QStringLiteral("Run"),
                                         {com::Variant(input), com::Variant(output), com::Variant(dataType),
                                          com::Variant::Ref(&code), com::Variant::Ref(&doc)},
                                         &answer);
    code.Deref().ToI4(result);
    // document is replaced only when Run handed back an object; otherwise the caller's pointer
    // keeps its former value, which is why it should come in empty.
    if (doc.Deref().IsObject()) document = com::ComPtr<com::Dispatch>(doc.Deref().DispatchVal());
    return hr;
}

// The ProgID is fetched once, so the class in the script line and the one remembered for
// RecordApply's comparison are the same. Slot 1 of the sheet's names is for the operation object;
// the input page uses slot 0.
void CppImProcBase::RecordDeclaration(const com::Guid*)
{
    if (!IsMacroRecording()) return;
    const QString progId = ProgId();
    SetObjectName(MakeMacroObjectName(nullptr));
    RecordMacroLine(QStringLiteral("Dim %1: Set %1 = CreateObject(\"%2\")").arg(GetObjectName(), progId));
    m_declaredProgId = progId;
    SetDeclared(true);
    if (CpsImProc* sheet = Sheet()) sheet->SetNameAt(1, GetObjectName());
}

void CppImProcBase::RecordApply()
{
    if (!IsMacroRecording()) return;
    // A page whose object changed class (Sobel, erode or dilate) declares the new one.
    if (IsDeclared() && m_declaredProgId != ProgId()) SetDeclared(false);
    if (!IsDeclared()) RecordDeclaration(nullptr);
    // Repeated for a page declared earlier, because another operation page may have put its own
    // name in slot 1 since then.
    if (CpsImProc* sheet = Sheet()) sheet->SetNameAt(1, GetObjectName());
    MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), kApply, 0, true);
}

// ---- kernel base ----

CppImProcKernelBase::CppImProcKernelBase(UINT templateId, const QString& caption, int32_t processType,
                                         UINT commandId, const char* placementKey)
    : CppImProcBase(templateId, caption, processType, commandId, placementKey)
{
    // Needs m_commandId, which the base constructor has already set.
    LoadCustomKernel();
}

void CppImProcKernelBase::LoadCustomKernel()
{
    // Only the 3 x 3 slots: the custom filter's slot holds five kernels and is its page's.
    uint8_t slot[sizeof(Kernel)];
    // The size is tested first, so ReadKernelSlot gets the buffer only when the slot is exactly
    // nine doubles, 72 bytes at 8 each. If the slot differs or cannot be read, the user's kernel
    // starts as nine ones.
    if (custfilt::KernelSlotOf(m_commandId).size == sizeof slot && ReadKernelSlot(slot, m_commandId))
        std::memcpy(m_customKernel.data(), slot, sizeof slot);
    else
        m_customKernel.fill(1.0);
}

// Reading the edits first saves a number typed just before the sheet closes. While a predefined
// kernel is shown ReadKernel does nothing, and the user's kernel is written as last held in
// memory.
void CppImProcKernelBase::StoreKernel()
{
    if (custfilt::KernelSlotOf(m_commandId).size != sizeof(Kernel)) return;
    ReadKernel();
    uint8_t slot[sizeof(Kernel)];
    std::memcpy(slot, m_customKernel.data(), sizeof slot);
    WriteKernelSlot(slot, m_commandId);
}

QWidget* CppImProcKernelBase::MakeKernelGrid()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    // Cell i goes to row i / 3 and column i % 3: i = 5 is row 1, column 2, the edit IDC_K12.
    // kKernelEdits must therefore stay in row order.
    for (int i = 0; i < int(std::size(kKernelEdits)); ++i)
        grid->addWidget(AddControl(kKernelEdits[i], new QLineEdit), i / 3, i % 3);
    return box;
}

void CppImProcKernelBase::ReadKernel()
{
    // With a predefined kernel on show the edits hold its values, and reading them would overwrite
    // the user's kernel.
    if (!m_custom || !IsWindow()) return;
    for (std::size_t i = 0; i < std::size(kKernelEdits); ++i) {
        const QByteArray text = GetDlgItemText(kKernelEdits[i]).left(20).trimmed().toLatin1();
        m_customKernel[i] = win32::AtofC(std::string_view(text.constData(), size_t(text.size())));
    }
}

// The edits must be read before m_custom changes, since ReadKernel goes by the old mode: switching
// from the user's kernel to a predefined one would otherwise lose what was typed. Given values
// must point to nine doubles and replace the chosen array; with null, that array is shown as it
// stands. Without a window only the arrays and the mode change.
void CppImProcKernelBase::ShowKernel(int mode, const double* values)
{
    ReadKernel();
    m_custom = mode != 1;
    Kernel& current = m_custom ? m_customKernel : m_standardKernel;
    if (values) std::copy(values, values + current.size(), current.begin());
    if (!IsWindow()) return;
    for (std::size_t i = 0; i < std::size(kKernelEdits); ++i) {
        SetDlgItemText(kKernelEdits[i], QString::fromStdString(win32::FormatC(" %g", current[i])));
        if (auto* edit = Control<QLineEdit>(kKernelEdits[i])) edit->setReadOnly(mode == 1);
    }
}

BOOL CppImProcKernelBase::OnKillActive()
{
    ReadKernel();
    return CppImProcBase::OnKillActive();
}

// An override must agree with KernelSide and return side times side values, because
// ConfigureObject lays a square array over them.
std::vector<double> CppImProcKernelBase::KernelValues() const
{
    return std::vector<double>(CurrentKernel().begin(), CurrentKernel().end());
}

// A side of 3 gives two dimensions of 3 elements with lower bound 0, over nine doubles. The sizes
// go to the object before the array, as in the recorded script, and the local vector stays alive
// through the SetKernel call.
bool CppImProcKernelBase::ConfigureObject(com::Dispatch* object)
{
    ReadKernel();
    const int32_t side = KernelSide();
    std::vector<double> values = KernelValues();
    SetParam(object, KERNELX, side);
    SetParam(object, KERNELY, side);
    const com::SafeArrayBound bounds[2] = {{uint32_t(side), 0}, {uint32_t(side), 0}};
    com::Variant array(com::SafeArray::CreateOver(com::VT_R8, bounds, values.data()));
    object->Call(QStringLiteral("SetKernel"), {array});
    return CppImProcBase::ConfigureObject(object);
}
