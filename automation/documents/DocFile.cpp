// The data-file object: parameters by DM_CMD id, frame/strip/pixel transfers
// under the document's mutex, frame summing through the processing library,
// and the release rule that closes only what this object opened.
#include "automation/documents/DocFile.h"

#include "automation/CallRefusal.h"
#include "automation/documents/CalibObj.h"
#include "automation/documents/DocWindow.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamTypeLib.h"
#include "documents/DataBlock.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/FileFormat.h"
#include "documents/PellamDoc.h"
#include "libs/qvdp/Qvdp.h"
#include "platform/com/SafeArray.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/Kernel.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace automation {

using namespace com;

namespace {

// Several names share one handler: GetFrame2, PutFrame2, GetStrip2, PutStrip2, GetPixel2 and
// PutPixel2 run the same code as the names without the 2. GetWindow2 differs, because its own
// handler takes a window index. Title is listed twice, and the invoke kind tells the read from the
// write.
constexpr MemberBinding<CDocFile> kBindings[] = {
    {"GetFramePointer", INVOKE_FUNC, &CDocFile::GetFramePointer},
    {"GetStripPointer", INVOKE_FUNC, &CDocFile::GetStripPointer},
    {"GetParam", INVOKE_FUNC, &CDocFile::GetParam},
    {"SGetParam", INVOKE_FUNC, &CDocFile::SGetParam},
    {"SetParam", INVOKE_FUNC, &CDocFile::SetParam},
    {"Open", INVOKE_FUNC, &CDocFile::Open},
    {"GetWindow", INVOKE_FUNC, &CDocFile::GetWindow},
    {"Update", INVOKE_FUNC, &CDocFile::Update},
    {"bufPtr", INVOKE_PROPERTYGET, &CDocFile::BufPtr},
    {"AllocFrame", INVOKE_FUNC, &CDocFile::AllocFrame},
    {"GetFrame", INVOKE_FUNC, &CDocFile::GetFrame},
    {"GetFrame2", INVOKE_FUNC, &CDocFile::GetFrame},
    {"PutFrame", INVOKE_FUNC, &CDocFile::PutFrame},
    {"PutFrame2", INVOKE_FUNC, &CDocFile::PutFrame},
    {"GetStrip", INVOKE_FUNC, &CDocFile::GetStrip},
    {"GetStrip2", INVOKE_FUNC, &CDocFile::GetStrip},
    {"PutStrip", INVOKE_FUNC, &CDocFile::PutStrip},
    {"PutStrip2", INVOKE_FUNC, &CDocFile::PutStrip},
    {"GetPixel", INVOKE_FUNC, &CDocFile::GetPixel},
    {"GetPixel2", INVOKE_FUNC, &CDocFile::GetPixel},
    {"PutPixel", INVOKE_FUNC, &CDocFile::PutPixel},
    {"PutPixel2", INVOKE_FUNC, &CDocFile::PutPixel},
    {"FreePointer", INVOKE_FUNC, &CDocFile::FreePointer},
    {"Save", INVOKE_FUNC, &CDocFile::Save},
    {"Close", INVOKE_FUNC, &CDocFile::Close},
    {"SetDoc", INVOKE_FUNC, &CDocFile::SetDocMember},
    {"GetCalibration", INVOKE_FUNC, &CDocFile::GetCalibration},
    {"SetCalibration", INVOKE_FUNC, &CDocFile::SetCalibration},
    {"OpenNew", INVOKE_FUNC, &CDocFile::OpenNew},
    {"SaveAs", INVOKE_FUNC, &CDocFile::SaveAs},
    {"GetWindow2", INVOKE_FUNC, &CDocFile::GetWindow2},
    {"AddFrame", INVOKE_FUNC, &CDocFile::AddFrame},
    {"Title", INVOKE_PROPERTYGET, &CDocFile::GetTitle},
    {"Title", INVOKE_PROPERTYPUT, &CDocFile::PutTitle},
};

// dataType <-> element type. X_UINT16 travels as VT_I2 (the same bits);
// X_ULONG as VT_UI4 both ways.
struct TypePair
{
    std::int32_t dataType;
    VARTYPE vt;
};
// Document type to array type. X_SHORT and X_UINT16 both give VT_I2, so an array's element type
// alone cannot tell whether its 16-bit pixels are signed; code that does arithmetic has to take
// the type from the document, as AddFrame does.
constexpr TypePair kElementTypes[] = {
    {X_SHORT, VT_I2}, {X_LONG, VT_I4},   {X_FLOAT, VT_R4},  {X_DOUBLE, VT_R8},
    {X_BYTE, VT_UI1}, {X_UINT16, VT_I2}, {X_ULONG, VT_UI4},
};
// Array type to document type. It differs from kElementTypes in X_UINT16, which is reached through
// VT_UI2 here, while VT_I2 means X_SHORT. The two tables are therefore not inverses: X_UINT16 goes
// out as VT_I2, and VT_I2 comes back as X_SHORT.
constexpr TypePair kDataTypes[] = {
    {X_SHORT, VT_I2}, {X_LONG, VT_I4},   {X_FLOAT, VT_R4},  {X_DOUBLE, VT_R8},
    {X_BYTE, VT_UI1}, {X_UINT16, VT_UI2}, {X_ULONG, VT_UI4},
};

// A parameter the document does not answer reads as 0, the same as a stored 0. The callers rely on
// that: a size of 0 makes NewFrameArray return null, and a frame count of 0 makes CheckIndexes
// refuse every frame number.
std::int32_t Param(CPellamDoc* doc, std::int32_t id)
{
    std::int32_t v = 0;
    return doc->GetParam(id, v) == DOC_DONE ? v : 0;
}

// The document's sizes as read at one moment, with pixelSize in bytes. A vt of VT_EMPTY means the
// document's data type has no array element type, and the array helpers refuse such a geometry.
struct Geometry
{
    std::int32_t x = 0, y = 0, frames = 0, dataType = 0, pixelSize = 0;
    VARTYPE vt = VT_EMPTY;
};

Geometry GeometryOf(CPellamDoc* doc)
{
    Geometry g;
    g.x = Param(doc, DM_XDIM);
    g.y = Param(doc, DM_YDIM);
    g.frames = Param(doc, DM_FRAMECOUNT);
    g.dataType = Param(doc, DM_DATATYPE);
    g.pixelSize = Param(doc, DM_PIXELSIZE);
    g.vt = ElementTypeOfDataType(g.dataType);
    return g;
}

// The mark moves upward only: with it at 7, writing frame 3 leaves 7 and writing frame 9 sets 9.
// The read and the write are two steps, so PutFrame, PutStrip and PutPixel call this while their
// DocLock is still in scope.
void RaiseLastFrameReady(CPellamDoc* doc, std::int32_t frame)
{
    if (Param(doc, DM_LASTFRAMERDY) < frame)
        doc->SetParam(DM_LASTFRAMERDY, frame);
}

// The document's mutex for the length of a transfer: the run thread stores
// frames under it, so a transfer never interleaves with a store.
class DocLock
{
public:
    explicit DocLock(CPellamDoc* doc) : m_mutex(doc->GetFileMutex())
    {
        // Held and owned are kept apart for this case: a document without a mutex may be used, but
        // the destructor then has nothing to release.
        if (!m_mutex) {
            m_held = true; // no mutex, nobody else can hold it
            return;
        }
        const auto r = win32::WaitForSingleObject(m_mutex, CDocFile::kMutexWaitMs);
        // An abandoned wait still hands the mutex to this thread, so it counts as held and must be
        // released like a normal one. On a timeout or a failed wait both flags stay false, and the
        // caller has to ask Held() before it touches the data.
        m_held = r == win32::WAIT_OBJECT_0 || r == win32::WAIT_ABANDONED;
        m_owned = m_held;
    }
    ~DocLock()
    {
        if (m_owned)
            win32::ReleaseMutex(m_mutex);
    }
    // A copy would release the same mutex a second time.
    DocLock(const DocLock&) = delete;
    DocLock& operator=(const DocLock&) = delete;
    bool Held() const { return m_held; }

private:
    win32::HANDLE m_mutex;
    bool m_held = false;
    bool m_owned = false;
};

// A busy document (acquisition storing for longer than the wait).
constexpr HRESULT kBusy = E_ABORT;

// Builds an x by strips array with both lower bounds 0, the shape CheckArray expects: strips is
// g.y for a frame and 1 for a strip, so a strip array has two dimensions as well. Null stands for
// an unusable geometry as well as for a failed allocation, and the callers answer E_OUTOFMEMORY
// for both.
std::unique_ptr<SafeArray> NewFrameArray(const Geometry& g, std::int32_t strips)
{
    if (g.vt == VT_EMPTY || g.x <= 0 || strips <= 0)
        return nullptr;
    const SafeArrayBound b[] = {{static_cast<std::uint32_t>(g.x), 0}, {static_cast<std::uint32_t>(strips), 0}};
    auto arr = SafeArray::Create(g.vt, b);
    // The fixed-size flag marks the array as one that must not be resized, so its bounds keep
    // matching the document's geometry.
    if (arr)
        arr->AddFeatures(FADF_FIXEDSIZE);
    return arr;
}

// Element type, dimensions and bounds of a frame (dims 2) or strip (dims 1) array.
HRESULT CheckArray(const Geometry& g, const SafeArray& arr, unsigned dims)
{
    // The comparison is exact. A document of X_UINT16 has vt VT_I2, so a VT_UI2 array is turned
    // down as a type mismatch although its elements have the same width.
    if (g.vt == VT_EMPTY || arr.ElementType() != g.vt)
        return DISP_E_TYPEMISMATCH;
    // The callers copy x * y * pixelSize bytes, or x * pixelSize for a strip, so elements narrower
    // than a pixel would let the copy run past the end of the array.
    if (arr.Dims() < dims || arr.ElementSize() < static_cast<std::uint32_t>(g.pixelSize))
        return E_INVALIDARG;
    std::int32_t lb1 = 0, ub1 = 0, lb2 = 0, ub2 = 0;
    if (FAILED(arr.GetLBound(1, lb1)) || FAILED(arr.GetUBound(1, ub1)) || FAILED(arr.GetLBound(2, lb2)) ||
        FAILED(arr.GetUBound(2, ub2)))
        return MEM_E_INVALID_SIZE;
    // For a document of 512 by 256 a frame array must have the bounds 0..511 and 0..255, and a
    // strip array 0..511 and 0..0. Partial arrays are refused here; AddFrame makes its own check
    // because it accepts them.
    const std::int32_t lastStrip = dims == 2 ? g.y - 1 : 0;
    if (lb1 != 0 || ub1 != g.x - 1 || lb2 != 0 || ub2 != lastStrip)
        return MEM_E_INVALID_SIZE;
    return S_OK;
}

// The array a VARIANT holds, directly or through a reference.
SafeArray* ArrayOf(const Variant& v)
{
    // A VARIANT may refer to another VARIANT, so the reference is followed until a value that is
    // not such a reference is reached.
    if (const Variant* target = v.RefVariant())
        return ArrayOf(*target);
    if (v.IsArray() && v.IsByRef()) {
        // An array passed by reference is held as the address of its owning pointer. What is
        // returned is borrowed: it stays with its owner, and it is null when that owner is empty.
        auto* p = static_cast<std::unique_ptr<SafeArray>*>(v.RefVal());
        return p ? p->get() : nullptr;
    }
    return v.IsArray() ? v.ArrayVal() : nullptr;
}

// Tells a VARIANT of array type whose array is null from one that holds no array at all; ArrayOf
// returns null for both. BufPtr needs the difference, because it accepts the first and refuses the
// second.
bool HoldsArray(const Variant& v)
{
    if (const Variant* target = v.RefVariant())
        return HoldsArray(*target);
    return v.IsArray();
}

} // namespace

VARTYPE ElementTypeOfDataType(std::int32_t dataType)
{
    for (const TypePair& p : kElementTypes)
        if (p.dataType == dataType)
            return p.vt;
    return VT_EMPTY;
}

std::int32_t DataTypeOfElementType(VARTYPE vt)
{
    for (const TypePair& p : kDataTypes)
        if (p.vt == vt)
            return p.dataType;
    return 0;
}

CDocFile::CDocFile() : DispatchImpl(LibraryInterface("IDocFile4"), kBindings) {}

// The watcher is registered with the address of m_doc, so it has to be removed before that
// member's storage goes away.
CDocFile::~CDocFile() { Detach(); }

std::span<const Guid> CDocFile::ErrorInfoInterfaces() const
{
    // The array is static because the returned span only points at it and is used after this
    // method has returned.
    static const Guid ids[] = {LibraryInterface("IDocFile")->iid, LibraryInterface("IDocFile2")->iid};
    return ids;
}

void CDocFile::Attach(CPellamDoc* doc)
{
    // The old document is let go first, so one watcher at most is registered for m_doc. Detach
    // also clears m_openedHere, so a caller that opened the document must set that flag after
    // Attach, as OpenWith does.
    Detach();
    m_doc = doc;
    if (m_doc)
        m_doc->AddWatcher(&m_doc, 0);
}

void CDocFile::Detach()
{
    // The address must be the one Attach registered, and the call goes through m_doc, so the
    // removal comes before m_doc is cleared. Without a document this method just resets the two
    // fields, which makes repeated calls harmless.
    if (m_doc)
        m_doc->RemoveWatcher(&m_doc, FALSE);
    m_doc = nullptr;
    m_openedHere = false;
}

void CDocFile::SetDoc(CPellamDoc* doc)
{
    const auto docs = OpenDataDocuments();
    // The pointer is looked up among the open data documents before it is used. A null or unlisted
    // one is ignored, and the present attachment stays. Since Attach clears m_openedHere, a
    // document set this way is not closed on the final release.
    if (!doc || std::find(docs.begin(), docs.end(), doc) == docs.end())
        return;
    Attach(doc);
}

void CDocFile::OnFinalRelease()
{
    // Only a document this object opened is given back, and closed only when
    // nobody else uses it, the program runs for clients alone, it is not the
    // run document and the run thread lets go of it in time.
    if (CPellamDoc* doc = m_doc; doc && m_openedHere) {
        // The count is read before it is lowered, and the old value decides below. With 3 users it
        // becomes 2 and the document stays open; with 1, or with no answer from the document (0),
        // the count is left alone and closing is considered.
        const std::int32_t inUse = Param(doc, DM_INUSE);
        if (inUse > 1)
            doc->SetParam(DM_INUSE, inUse - 1);
        // The object lets go before the document may close; from here on the local doc is used,
        // since m_doc is null and m_openedHere is false.
        Detach();
        IAutomationHost& host = AutomationHost::Get();
        const IRunState* run = DocHost::Get().RunState();
        const bool runDoc = run && run->IsRunActive() && run->RunDocument() == doc;
        if (inUse <= 1 && host.HasMainWindow() && !host.IsMainWindowVisible() && !runDoc) {
            bool free = false;
            {
                // The lock is a probe: getting it shows that nobody is in the middle of a
                // transfer. The inner scope releases the mutex before CloseDocument runs. If the
                // wait times out, the document stays open.
                DocLock lock(doc);
                free = lock.Held();
            }
            if (free)
                host.CloseDocument(doc);
        }
    }
    // Covers the paths that skipped the block above, such as a document attached with SetDoc.
    // After the Detach inside the block this one finds nothing left to do.
    Detach();
    DispatchImpl::OnFinalRelease();
}

// ---- parameters ----

HRESULT CDocFile::GetParamInto(std::int32_t id, std::int16_t& res, Variant* target, Variant& value)
{
    // Tries the three readers in turn, 32-bit integer, double, then text, and takes the first that
    // answers, so the parameter's own kind decides the type of the value. res ends as 1 after
    // delivery, as DOC_NO_PARAM with S_FALSE when no reader answers, and stays 0 when delivery
    // fails.
    res = 0;
    std::int32_t i = 0;
    double d = 0;
    char text[256] = {};
    if (m_doc->GetParam(id, i) == DOC_DONE) {
        value = Variant(i);
    } else if (m_doc->GetParamDouble(id, d) == DOC_DONE) {
        value = Variant(d);
    } else if (m_doc->GetParamString(id, text, sizeof text) == DOC_DONE) {
        // The length is bounded by the buffer, so text that fills all 256 bytes without a
        // terminator is still read within it.
        value = Variant(QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, sizeof text))));
    } else {
        res = DOC_NO_PARAM;
        return S_FALSE;
    }
    if (const HRESULT hr = DeliverParam(value, target); FAILED(hr)) return hr;
    res = 1;
    return S_OK;
}

ParamRead CDocFile::Reader()
{
    // The lambda holds this and reads m_doc when it is called, so it must be used during the call
    // that made it and while a document is attached.
    return [this](std::int32_t id, std::int16_t& res, Variant* target, Variant& value) {
        return GetParamInto(id, res, target, value);
    };
}

HRESULT CDocFile::GetParam(CallArgs& a)
{
    // Without a document an empty reader is passed, which leaves the answer for the detached case
    // to GetParamCall. SGetParam answers that case itself with S_FALSE.
    return GetParamCall(a, m_doc ? Reader() : ParamRead());
}

HRESULT CDocFile::SGetParam(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    std::int16_t res = 0;
    const HRESULT hr = ReadParamArgs(a, res, Reader());
    // S_FALSE passes SUCCEEDED too, so the caller gets the status in the second argument for a
    // parameter that was not found as well. After a real failure the argument keeps its old
    // content.
    if (SUCCEEDED(hr) && !a.IsMissing(1)) *InOut(a, 1) = Variant(res);
    return hr;
}

HRESULT CDocFile::SetParam(CallArgs& a)
{
    // The result starts as 0 and becomes 1 only on a path where the document accepted the value,
    // so each early return already reports that nothing was stored.
    a.Result() = Variant(std::int16_t{0});
    if (!m_doc)
        return S_FALSE;
    const std::int32_t id = a.I4(0);
    const Variant value = a[1].Deref();
    std::int32_t i = 0;
    HRESULT hr = value.ToI4(i);
    bool textOnly = false;
    // A type mismatch means the value is no number, so the two numeric attempts are skipped and it
    // goes straight to the text setter. Any other conversion failure ends the call.
    if (hr == DISP_E_TYPEMISMATCH)
        textOnly = true;
    else if (FAILED(hr))
        return hr;
    if (!textOnly) {
        // The integer setter is tried first, then the double, then the text: a number is offered
        // in the next form when the document does not take it in this one. A numeric value for a
        // text parameter thus ends up stored as its text.
        if (m_doc->SetParam(id, i) == DOC_DONE) {
            a.Result() = Variant(std::int16_t{1});
            return S_OK;
        }
        double d = 0;
        if (FAILED(hr = value.ToR8(d)))
            return hr;
        if (m_doc->SetParamDouble(id, d) == DOC_DONE) {
            a.Result() = Variant(std::int16_t{1});
            return S_OK;
        }
    }
    QString text;
    if (FAILED(hr = value.ToString(text)))
        return hr;
    const QByteArray bytes = text.toUtf8();
    if (m_doc->SetParamString(id, bytes.constData(), static_cast<std::uint16_t>(bytes.size())) != DOC_DONE)
        return S_FALSE;
    a.Result() = Variant(std::int16_t{1});
    return S_OK;
}

// ---- attaching ----

HRESULT CDocFile::OpenWith(const QString& name, const NewFileInfo* info, bool visible)
{
    CPellamDoc* doc = AutomationHost::Get().OpenDataDocument(name, info, visible);
    // The old document is released after the opening attempt, whether or not that succeeded. A
    // failed open therefore leaves the object without a document, and since S_OK is returned
    // either way, Open and OpenNew look at m_doc to learn the outcome.
    Detach();
    if (!doc)
        return S_OK;
    Attach(doc);
    // Set after Attach, which clears the flag through Detach. It is what lets OnFinalRelease lower
    // the use count or close the document.
    m_openedHere = true;
    return S_OK;
}

namespace {
// A hidden program asks nobody for a name, and a name it made up would land in its working
// folder (the root under bus activation): the step writes nothing and says why.
HRESULT NameNotGiven(CallArgs& a, const QString& member)
{
    const QString text =
        QStringLiteral("%1 needs a file name: a hidden program asks nobody for one and writes "
                       "nothing. Pass the full path.")
            .arg(member);
    qWarning("%s", qPrintable(text));
    return a.Fail(E_INVALIDARG, text);
}

// A save of a DocFile without a document answers S_FALSE as every detached call does; the
// caller learns why nothing was written.
HRESULT NoDocumentToSave(CallArgs& a, const QString& member)
{
    return a.Decline(QStringLiteral("%1 saved nothing: this DocFile holds no document (its Open failed or "
                                    "it was closed). Open or make one first.")
                         .arg(member));
}

// A document never saved writes under its title in its folder, which is the working folder
// unless the caller named another when it made the document.
bool UnnamedSaveLandsInWorkingFolder(CPellamDoc* doc)
{
    if (!doc->GetPathName().isEmpty()) return false;
    const QString title = doc->GetTitle();
    // An absolute title is taken as it is, otherwise the document's folder is put in front. With
    // the working folder /work, the title "a" in the folder /work gives true, while the title
    // /data/a gives false. A document that already has a path was answered false above.
    const QString full = QFileInfo(title).isAbsolute() ? title : QDir(doc->GetDirectory()).filePath(title);
    return QFileInfo(full).absolutePath() == QDir::currentPath();
}
} // namespace

HRESULT CDocFile::Open(CallArgs& a)
{
    a.Result() = Variant::Bool(false);
    std::int16_t x = 0, y = 0, z = 0;
    std::int32_t type = 0;
    QString newName;
    HRESULT hr = S_OK;
    // All the arguments are converted before anything is opened, so a bad one ends the call with
    // the present document still attached.
    if (FAILED(hr = a[1].ToI2(x)) || FAILED(hr = a[2].ToI2(y)) || FAILED(hr = a[3].ToI2(z)) ||
        FAILED(hr = a[4].ToI4(type)) || FAILED(hr = a[5].ToString(newName)))
        return hr;
    if (a.Str(0).trimmed().isEmpty() && newName.isEmpty() && fw::MessageBoxService::IsHiddenMode())
        return NameNotGiven(a, QStringLiteral("Open"));
    const CallRefusal refusal;
    // A zero among the sizes together with an empty new name means opening an existing file. Three
    // nonzero sizes, or a new name alone, send the description of a new file along.
    if ((x == 0 || y == 0 || z == 0) && newName.isEmpty()) {
        OpenWith(a.Str(0), nullptr, true);
    } else {
        NewFileInfo info;
        // The cast keeps the 16 bits of the argument, so a size of -25536 is passed on as 40000.
        info.xdim = static_cast<std::uint16_t>(x);
        info.ydim = static_cast<std::uint16_t>(y);
        info.frames = static_cast<std::uint16_t>(z);
        info.dataType = type;
        info.name = newName;
        OpenWith(a.Str(0), &info, true);
    }
    a.Result() = Variant::Bool(m_doc != nullptr);
    return m_doc ? S_OK : refusal.Refuse(a, QStringLiteral("%1 could not be opened.").arg(a.Str(0)));
}

HRESULT CDocFile::OpenNew(CallArgs& a)
{
    a.Result() = Variant::Bool(false);
    NewFileInfo info;
    bool visible = true;
    // The description object is optional. Without it the sizes stay 0 and the name stays empty, so
    // the call below opens the named file with a visible window.
    Dispatch* pInfo = a.IsMissing(1) ? nullptr : a.Object(1);
    std::int32_t x = 0, y = 0, z = 0;
    if (pInfo) {
        // Read in the documented order; the first failing read ends the call.
        static constexpr const char* kFields[] = {"X", "Y", "Z", "dataType", "Name", "bAppend", "bShowWindow"};
        Variant v[7];
        for (int i = 0; i < 7; ++i) {
            const HRESULT hr = pInfo->Get(QLatin1String(kFields[i]), v[i]);
            if (FAILED(hr))
                return hr;
        }
        v[0].ToI4(x);
        v[1].ToI4(y);
        v[2].ToI4(z);
        v[3].ToI4(info.dataType);
        v[4].ToString(info.name);
        v[5].ToBool(info.append);
        v[6].ToBool(visible);
        // A negative size would read as 0, which asks for the experiment's geometry instead.
        if (x < 0 || y < 0 || z < 0)
            return a.Fail(E_INVALIDARG, QStringLiteral("The sizes of a new data file must not be negative."));
        info.xdim = static_cast<std::uint32_t>(std::max(x, 0));
        info.ydim = static_cast<std::uint32_t>(std::max(y, 0));
        info.frames = static_cast<std::uint32_t>(std::max(z, 0));
    }
    // A description with a name is passed on even if a size is 0; one without a name needs all
    // three sizes to count. A failed open still answers S_OK here, with False as the result, where
    // Open turns it into a refusal.
    if ((!pInfo || x == 0 || y == 0 || z == 0) && info.name.isEmpty())
        OpenWith(a.Str(0), nullptr, visible);
    else
        OpenWith(a.Str(0), &info, visible);
    a.Result() = Variant::Bool(m_doc != nullptr);
    return S_OK;
}

HRESULT CDocFile::SetDocMember(CallArgs&)
{
    // A document's address cannot travel in 32 bits (nor between processes);
    // the program's own objects attach with SetDoc(CPellamDoc*).
    return S_OK;
}

// ---- windows and views ----

HRESULT CDocFile::WindowAt(int n, Variant& result)
{
    // The result is a null object from the start, so a caller that ignores S_FALSE finds Nothing
    // and not an empty value.
    result = Variant(static_cast<Dispatch*>(nullptr));
    if (!m_doc)
        return S_FALSE;
    const auto windows = AutomationHost::Get().WindowsOfDocument(m_doc);
    // n counts from 0, unlike the frame, strip and pixel numbers. GetWindow asks for window 0, and
    // a document without windows gives S_FALSE for any n.
    if (n < 0 || n >= static_cast<int>(windows.size()))
        return S_FALSE;
    ComPtr<Dispatch> window;
    const HRESULT hr = CreateDocWindowFor(windows[static_cast<std::size_t>(n)], window);
    if (FAILED(hr))
        return hr;
    if (!window)
        return E_NOINTERFACE;
    result = Variant(window.Get());
    return S_OK;
}

HRESULT CDocFile::GetWindow(CallArgs& a) { return WindowAt(0, a.Result()); }

HRESULT CDocFile::GetWindow2(CallArgs& a) { return WindowAt(a.I2(0), a.Result()); }

HRESULT CDocFile::Update(CallArgs&)
{
    // Messages are pumped even without a document, so a script may call Update just to let the
    // program work through its queue.
    if (m_doc)
        m_doc->UpdateAllViews(nullptr, -1);
    AutomationHost::Get().PumpMessagesAndIdle();
    return S_OK;
}

// ---- memory of the document ----

namespace {

// One frame, strip or pixel number of a call and the last one the document has.
struct Index
{
    const char* name;
    int position;
    std::int32_t value, last;
};

// S_OK when every number lies in its range; otherwise E_INVALIDARG naming the first that
// does not, the number given and the range, as a caller reads it.
HRESULT CheckIndexes(CallArgs& a, std::initializer_list<Index> indexes)
{
    // The order of the list decides which number is named when several are wrong. Asked for frame
    // 12 of 10, GetFrame answers: "GetFrame takes a frame (argument 1) from 1 to 10, not 12;
    // frames count from 1."
    for (const Index& i : indexes) {
        if (i.value >= 1 && i.value <= i.last) continue;
        const QString name = QLatin1String(i.name);
        const QString range = i.last < 1 ? QStringLiteral("(the document has none)")
                                         : QStringLiteral("from 1 to %1").arg(i.last);
        return a.Refuse(E_INVALIDARG,
                        QStringLiteral("%1 takes a %2 (argument %3) %4, not %5; %2s count from 1.")
                            .arg(QLatin1String(a.Member().name), name)
                            .arg(i.position)
                            .arg(range)
                            .arg(i.value));
    }
    return S_OK;
}

// Makes a view of the document's own memory, not a copy: a write through the array changes the
// document, and the array is usable only as long as that data stays in place. frame and strip
// count from 1 and must have passed CheckIndexes, since 0 would wrap in the unsigned arithmetic.
HRESULT ArrayOverDocument(CPellamDoc* doc, std::int32_t frame, std::int32_t strip, std::unique_ptr<SafeArray>& out)
{
    const Geometry g = GeometryOf(doc);
    uint8_t* data = doc->GetData();
    if (!data || g.vt == VT_EMPTY)
        return E_OUTOFMEMORY;
    // The array never reaches past the document's data: from the first pixel
    // of the frame (or strip) to the end of the data.
    const std::uint64_t frameBytes = std::uint64_t(g.x) * std::uint64_t(g.y) * std::uint64_t(g.pixelSize);
    // With 512 by 256 pixels of 2 bytes a frame takes 262144 bytes. Frame 3, strip 1 starts at
    // 524288, and strip 11 of that frame lies 10 * 1024 bytes further, at 534528. The 64-bit
    // products keep large files from overflowing.
    const std::uint64_t offset =
        frameBytes * std::uint64_t(frame - 1) + std::uint64_t(g.x) * std::uint64_t(g.pixelSize) * std::uint64_t(strip - 1);
    // From strip 1 the view spans this frame and all later ones: frame 3 of 10 gives a third
    // dimension of 8. From a later strip it ends with its own frame: strip 11 of 256 leaves 246
    // rows and a third dimension of 1.
    std::vector<SafeArrayBound> b;
    if (strip == 1)
        b = {{std::uint32_t(g.x), 0}, {std::uint32_t(g.y), 0}, {std::uint32_t(g.frames - frame + 1), 0}};
    else
        b = {{std::uint32_t(g.x), 0}, {std::uint32_t(g.y - strip + 1), 0}, {1u, 0}};
    out = SafeArray::CreateOver(g.vt, b, data + offset);
    return out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

HRESULT CDocFile::GetFramePointer(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    const std::int32_t frame = a.I2(0);
    if (const HRESULT hr = CheckIndexes(a, {{"frame", 1, frame, Param(m_doc, DM_FRAMECOUNT)}}); hr != S_OK)
        return hr;
    std::unique_ptr<SafeArray> arr;
    const HRESULT hr = ArrayOverDocument(m_doc, frame, 1, arr);
    if (SUCCEEDED(hr))
        a.Result() = Variant(std::move(arr));
    return hr;
}

HRESULT CDocFile::GetStripPointer(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    // The strip comes first here and the frame second, the reverse of GetStrip and PutStrip.
    const std::int32_t strip = a.I2(0), frame = a.I2(1);
    if (const HRESULT hr = CheckIndexes(a, {{"strip", 1, strip, Param(m_doc, DM_YDIM)},
                                            {"frame", 2, frame, Param(m_doc, DM_FRAMECOUNT)}});
        hr != S_OK)
        return hr;
    std::unique_ptr<SafeArray> arr;
    const HRESULT hr = ArrayOverDocument(m_doc, frame, strip, arr);
    if (SUCCEEDED(hr))
        a.Result() = Variant(std::move(arr));
    return hr;
}

HRESULT CDocFile::BufPtr(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    Variant* buf = InOut(a, 0);
    const SafeArray* given = ArrayOf(*buf);
    // The argument must already be of array type, though its array may be null. One flagged
    // FADF_AUTO lives on its creator's stack and cannot be replaced, so it is refused. On success
    // the caller's array gives way to a view from frame 1, strip 1.
    if (!HoldsArray(*buf) || (given && (given->Features() & FADF_AUTO)))
        return E_INVALIDARG;
    std::unique_ptr<SafeArray> arr;
    const HRESULT hr = ArrayOverDocument(m_doc, 1, 1, arr);
    if (FAILED(hr))
        return hr;
    *buf = Variant(std::move(arr));
    return S_OK;
}

HRESULT CDocFile::FreePointer(CallArgs& a)
{
    if (!m_doc || a.IsMissing(0))
        return S_FALSE;
    Variant* target = InOut(a, 0);
    if (!target->IsArray())
        return E_INVALIDARG;
    // A null array, as well as a missing argument or document, gives S_FALSE: there was nothing to
    // let go of.
    if (!target->ArrayVal())
        return S_FALSE;
    // The array lies over the document's memory (static): clearing never frees it.
    return target->Clear();
}

// ---- frames, strips, pixels ----

HRESULT CDocFile::AllocFrame(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    Variant* target = InOut(a, 0);
    // Only an empty variable is filled, so an array or value the caller already has is not
    // overwritten.
    if (!target->IsEmpty())
        return E_INVALIDARG;
    const Geometry g = GeometryOf(m_doc);
    auto arr = NewFrameArray(g, g.y);
    if (!arr)
        return E_OUTOFMEMORY;
    *target = Variant(std::move(arr));
    return S_OK;
}

HRESULT CDocFile::GetFrame(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    if (a.IsMissing(1))
        return S_FALSE;
    const std::int32_t frame = a.I4(0);
    const Geometry g = GeometryOf(m_doc);
    if (const HRESULT hr = CheckIndexes(a, {{"frame", 1, frame, g.frames}}); hr != S_OK) return hr;
    Variant* target = InOut(a, 1);
    if (!target->IsEmpty() && !target->IsArray())
        return E_INVALIDARG;
    // An empty variable or a null array gets a new frame array; an existing one is reused, which
    // lets a script read many frames into one buffer. Both go through CheckArray below, since a
    // reused array may have been made for another document.
    if (target->IsEmpty() || !target->ArrayVal()) {
        auto arr = NewFrameArray(g, g.y);
        if (!arr)
            return E_OUTOFMEMORY;
        *target = Variant(std::move(arr));
    }
    SafeArray& arr = *target->ArrayVal();
    if (const HRESULT hr = CheckArray(g, arr, 2); FAILED(hr))
        return hr;
    // Arguments, allocation and checks come before the lock, so the mutex is held for little more
    // than the copy. The frame pointer is fetched after it, because the run thread may be storing
    // until then.
    DocLock lock(m_doc);
    if (!lock.Held())
        return kBusy;
    CDataBlock* block = m_doc->GetFramePointer(static_cast<std::uint32_t>(frame), FALSE);
    if (!block || !block->data)
        return E_INVALIDARG;
    // The length comes from the document's geometry; CheckArray has shown that the array has
    // exactly x by y elements of at least pixelSize bytes.
    std::memcpy(arr.Data(), block->data, std::size_t(g.x) * std::size_t(g.y) * std::size_t(g.pixelSize));
    return S_OK;
}

HRESULT CDocFile::PutFrame(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    const std::int32_t frame = a.I4(0);
    const Geometry g = GeometryOf(m_doc);
    if (const HRESULT hr = CheckIndexes(a, {{"frame", 1, frame, g.frames}}); hr != S_OK) return hr;
    const SafeArray* arr = ArrayOf(a[1]);
    if (!arr)
        return E_INVALIDARG;
    if (const HRESULT hr = CheckArray(g, *arr, 2); FAILED(hr))
        return hr;
    // Writing through a read-only mapping would fault the program.
    if (m_doc->IsReadOnly())
        return E_ACCESSDENIED;
    DocLock lock(m_doc);
    if (!lock.Held())
        return kBusy;
    CDataBlock* block = m_doc->GetFramePointer(static_cast<std::uint32_t>(frame), FALSE);
    if (!block || !block->data)
        return E_INVALIDARG;
    std::memcpy(block->data, arr->Data(), std::size_t(g.x) * std::size_t(g.y) * std::size_t(g.pixelSize));
    // Done while the lock is held and after the copy, so the mark does not announce a frame whose
    // pixels are not yet there.
    RaiseLastFrameReady(m_doc, frame);
    return S_OK;
}

HRESULT CDocFile::GetStrip(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    if (a.IsMissing(2))
        return S_FALSE;
    const std::int32_t frame = a.I4(0), strip = a.I2(1);
    const Geometry g = GeometryOf(m_doc);
    if (const HRESULT hr = CheckIndexes(a, {{"frame", 1, frame, g.frames}, {"strip", 2, strip, g.y}});
        hr != S_OK)
        return hr;
    Variant* target = InOut(a, 2);
    if (!target->IsEmpty() && !target->IsArray())
        return E_INVALIDARG;
    if (target->IsEmpty() || !target->ArrayVal()) {
        // A strip is allocated as x by 1, which is the shape CheckArray asks for with dims 1.
        auto arr = NewFrameArray(g, 1);
        if (!arr)
            return E_OUTOFMEMORY;
        *target = Variant(std::move(arr));
    }
    SafeArray& arr = *target->ArrayVal();
    if (const HRESULT hr = CheckArray(g, arr, 1); FAILED(hr))
        return hr;
    DocLock lock(m_doc);
    if (!lock.Held())
        return kBusy;
    const uint8_t* src = m_doc->GetStripPointer(static_cast<std::uint32_t>(frame), strip);
    if (!src)
        return E_INVALIDARG;
    // One row of the frame is copied: 512 pixels of 2 bytes make 1024 bytes.
    std::memcpy(arr.Data(), src, std::size_t(g.x) * std::size_t(g.pixelSize));
    return S_OK;
}

HRESULT CDocFile::PutStrip(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    const std::int32_t frame = a.I4(0), strip = a.I2(1);
    const Geometry g = GeometryOf(m_doc);
    if (const HRESULT hr = CheckIndexes(a, {{"frame", 1, frame, g.frames}, {"strip", 2, strip, g.y}});
        hr != S_OK)
        return hr;
    const SafeArray* arr = ArrayOf(a[2]);
    if (!arr)
        return E_INVALIDARG;
    if (const HRESULT hr = CheckArray(g, *arr, 1); FAILED(hr))
        return hr;
    if (m_doc->IsReadOnly())
        return E_ACCESSDENIED;
    DocLock lock(m_doc);
    if (!lock.Held())
        return kBusy;
    uint8_t* dst = m_doc->GetStripPointer(static_cast<std::uint32_t>(frame), strip);
    if (!dst)
        return E_INVALIDARG;
    std::memcpy(dst, arr->Data(), std::size_t(g.x) * std::size_t(g.pixelSize));
    // One written strip is enough to mark the whole frame as ready.
    RaiseLastFrameReady(m_doc, frame);
    return S_OK;
}

HRESULT CDocFile::GetPixel(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    const std::int32_t frame = a.I4(0), strip = a.I2(1), pixel = a.I2(2);
    const Geometry g = GeometryOf(m_doc);
    if (const HRESULT hr = CheckIndexes(
            a, {{"frame", 1, frame, g.frames}, {"strip", 2, strip, g.y}, {"pixel", 3, pixel, g.x}});
        hr != S_OK)
        return hr;
    DocLock lock(m_doc);
    if (!lock.Held())
        return kBusy;
    CDataBlock* block = m_doc->GetFramePointer(static_cast<std::uint32_t>(frame), FALSE);
    if (!block)
        return E_INVALIDARG;
    // The pixel goes before the strip, the reverse of the argument order of this call, and both
    // are passed on counting from 1.
    a.Result() = Variant(::GetPixel(block, pixel, strip));
    return S_OK;
}

HRESULT CDocFile::PutPixel(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    const std::int32_t frame = a.I4(0), strip = a.I2(1), pixel = a.I2(2);
    const Geometry g = GeometryOf(m_doc);
    if (const HRESULT hr = CheckIndexes(
            a, {{"frame", 1, frame, g.frames}, {"strip", 2, strip, g.y}, {"pixel", 3, pixel, g.x}});
        hr != S_OK)
        return hr;
    double value = 0;
    // The value is converted before the lock is taken, so a value that is no number fails without
    // waiting for a busy document.
    if (const HRESULT hr = a[3].ToR8(value); FAILED(hr))
        return hr;
    if (m_doc->IsReadOnly())
        return E_ACCESSDENIED;
    DocLock lock(m_doc);
    if (!lock.Held())
        return kBusy;
    CDataBlock* block = m_doc->GetFramePointer(static_cast<std::uint32_t>(frame), FALSE);
    if (!block)
        return E_INVALIDARG;
    ::SetPixel(block, pixel, strip, value);
    RaiseLastFrameReady(m_doc, frame);
    return S_OK;
}

HRESULT CDocFile::AddFrame(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    const std::int32_t frame = a.I2(0);
    const Geometry g = GeometryOf(m_doc);
    if (const HRESULT hr = CheckIndexes(a, {{"frame", 1, frame, g.frames}}); hr != S_OK) return hr;
    const SafeArray* arr = ArrayOf(a[1]);
    if (!arr)
        return E_INVALIDARG;
    // The checks of CheckArray are repeated without its demand for full-frame bounds, since a
    // partial array is allowed here.
    if (g.vt == VT_EMPTY || arr->ElementType() != g.vt)
        return DISP_E_TYPEMISMATCH;
    if (arr->Dims() < 2 || arr->ElementSize() < static_cast<std::uint32_t>(g.pixelSize))
        return E_INVALIDARG;
    // The array may cover part of the frame: its lower bounds place it.
    std::int32_t lb1 = 0, ub1 = 0, lb2 = 0, ub2 = 0;
    // These bounds are positions in the frame counted from 0. For 512 by 256 pixels, 10..19 by
    // 3..4 adds a block 10 pixels wide to rows 3 and 4; reaching 512 or 256, starting below 0 or
    // being empty is refused.
    arr->GetLBound(1, lb1);
    arr->GetUBound(1, ub1);
    arr->GetLBound(2, lb2);
    arr->GetUBound(2, ub2);
    if (lb1 < 0 || lb2 < 0 || ub1 > g.x - 1 || ub2 > g.y - 1 || ub1 < lb1 || ub2 < lb2)
        return MEM_E_INVALID_SIZE;
    if (m_doc->IsReadOnly())
        return E_ACCESSDENIED;
    DocLock lock(m_doc);
    if (!lock.Held())
        return kBusy;
    CDataBlock* block = m_doc->GetFramePointer(static_cast<std::uint32_t>(frame), FALSE);
    if (!block || !block->data)
        return E_INVALIDARG;
    const std::int32_t rowPixels = ub1 - lb1 + 1;
    // The array's rows follow each other at its own width, not at the frame's. A block 10 pixels
    // wide with 2-byte elements steps by 20 bytes, while the frame of 512 pixels steps by 1024.
    const std::size_t arrayRowBytes = std::size_t(rowPixels) * arr->ElementSize();
    // The array's rows are first input, the frame's rows second input and
    // destination. The array's elements have the document's layout (the
    // element check above), so both inputs carry the document's pixel type:
    // a VT_I2 array over unsigned 16-bit data is read unsigned.
    QVDP_HANDLE h = QVDP_Create(IMAGE_MATH);
    if (!h)
        return E_OUTOFMEMORY;
    QVDP_SetLongParam(h, IF1_DATATYPE, g.dataType);
    QVDP_SetLongParam(h, IF2_DATATYPE, g.dataType);
    QVDP_SetLongParam(h, DEST_DATATYPE, g.dataType);
    QVDP_SetLongParam(h, IMAGEMATH_CONSTANT_FLAG, 0);
    // Each QVDP_Process call adds one row, since source and destination have different distances
    // between rows. The settings up to the loop hold for all rows; just the three pointers change.
    QVDP_SetLongParam(h, XPIXELS, rowPixels);
    QVDP_SetLongParam(h, YPIXELS, 1);
    QVDP_SetLongParam(h, IMAGEMATH_OPERATION, IMAGEMATH_ADDITION);
    auto* src = static_cast<std::uint8_t*>(arr->Data());
    for (std::int32_t row = 0; row <= ub2 - lb2; ++row) {
        // With lb1 = 10, lb2 = 3, 512 pixels per row and 2 bytes per pixel, row 0 goes to byte (3
        // * 512 + 10) * 2 = 3092 of the frame, and row 1 to 4116.
        std::uint8_t* dst = block->data + (std::size_t(lb2 + row) * std::size_t(g.x) + std::size_t(lb1)) *
                                              std::size_t(g.pixelSize);
        QVDP_SetLongParam(h, IF1_INPUT_PTR, reinterpret_cast<QVDP_LONG>(src + std::size_t(row) * arrayRowBytes));
        QVDP_SetLongParam(h, IF2_INPUT_PTR, reinterpret_cast<QVDP_LONG>(dst));
        QVDP_SetLongParam(h, DEST_PTR, reinterpret_cast<QVDP_LONG>(dst));
        QVDP_Process(h, nullptr);
    }
    QVDP_Destroy(h);
    // The mark is set here when it reads 0; any other value is left as it is, even if this frame
    // is a later one.
    if (Param(m_doc, DM_LASTFRAMERDY) == 0)
        m_doc->SetParam(DM_LASTFRAMERDY, frame);
    return S_OK;
}

// ---- save, close, title ----

HRESULT CDocFile::Save(CallArgs& a)
{
    a.Result() = Variant(std::int16_t{0});
    if (!m_doc)
        return NoDocumentToSave(a, QStringLiteral("Save"));
    // The title stands in for the path of a document not saved yet. The check below stops that
    // fallback in a hidden program if the file would land in the working folder.
    const QString path = m_doc->GetPathName().isEmpty() ? m_doc->GetTitle() : m_doc->GetPathName();
    if (fw::MessageBoxService::IsHiddenMode() && UnnamedSaveLandsInWorkingFolder(m_doc))
        return NameNotGiven(a, QStringLiteral("Save"));
    const CallRefusal refusal;
    const bool saved = m_doc->DoSave(path, TRUE) != FALSE;
    // A 16-bit number that is -1 for success, the value of a VARIANT true, and 0 for failure.
    // SaveAs returns a real Boolean.
    a.Result() = Variant(std::int16_t(saved ? -1 : 0));
    return saved ? S_OK : refusal.Refuse(a, QStringLiteral("%1 could not be saved.").arg(path));
}

HRESULT CDocFile::Close(CallArgs& a)
{
    a.Result() = Variant(std::int16_t{0});
    if (!m_doc)
        return S_FALSE;
    // The pointer is copied because Detach clears m_doc, and CloseDocument still needs it.
    CPellamDoc* doc = m_doc;
    // The run's document closes only with the run: a close now would count off the run's
    // use of it and leave this object without the document that stays open.
    if (const IRunState* run = DocHost::Get().RunState();
        run && run->IsRunActive() && run->RunDocument() == doc) {
        const QString title =
            doc->GetTitle().isEmpty() ? QFileInfo(doc->GetPathName()).fileName() : doc->GetTitle();
        return a.Refuse(E_FAIL,
                        QStringLiteral("%1 is in use by a running acquisition and stays open: stop the run "
                                       "before closing it.")
                            .arg(title));
    }
    // Detaching first removes the watcher while the document still exists; after CloseDocument the
    // pointer must not be used. The document closes here whether or not this object opened it.
    Detach();
    AutomationHost::Get().CloseDocument(doc);
    a.Result() = Variant(std::int16_t{1});
    return S_OK;
}

HRESULT CDocFile::SaveAs(CallArgs& a)
{
    a.Result() = Variant::Bool(false);
    const std::int32_t type = a.I4(1);
    if (!m_doc) return NoDocumentToSave(a, QStringLiteral("SaveAs"));
    // The type is checked before the name, so an unknown type is declined without any file being
    // touched.
    if (!FileFormat::Find(type))
        return a.Decline(QStringLiteral("SaveAs takes a file type (argument 2, nType) from %1 to %2, not %3.")
                             .arg(dt_KXD)
                             .arg(dt_ASCII)
                             .arg(type));
    const QString name = a.Str(0);
    if (name.isEmpty() && fw::MessageBoxService::IsHiddenMode() && UnnamedSaveLandsInWorkingFolder(m_doc))
        return NameNotGiven(a, QStringLiteral("SaveAs"));
    const CallRefusal refusal;
    // An unchanged type is an ordinary save: an empty name falls back to the document's path, then
    // to its title. Another type goes to that type's converter, which gets the name just as given,
    // even when it is empty.
    if (type == Param(m_doc, DM_DOCTYPE)) {
        QString path = name;
        if (path.isEmpty())
            path = m_doc->GetPathName().isEmpty() ? m_doc->GetTitle() : m_doc->GetPathName();
        const bool saved = m_doc->DoSave(path, TRUE) != FALSE;
        a.Result() = Variant::Bool(saved);
        return saved ? S_OK : refusal.Refuse(a, QStringLiteral("%1 could not be saved.").arg(path));
    }
    bool saved = false;
    // If the document has no converter for the type, saved stays false and the call ends in the
    // refusal below.
    if (DocConverter convert = m_doc->GetConverter(type)) saved = convert(m_doc, name) != FALSE;
    a.Result() = Variant::Bool(saved);
    m_doc->SetParam(DM_STOREFLAGSAVE, 1);
    return saved ? S_OK : refusal.Refuse(a, QStringLiteral("%1 could not be saved.").arg(name));
}

HRESULT CDocFile::GetTitle(CallArgs& a)
{
    // The two Title accessors answer E_POINTER without a document, where most methods here answer
    // S_FALSE.
    if (!m_doc)
        return E_POINTER;
    char text[260] = {};
    m_doc->GetParamString(DM_FILETITLE, text, sizeof text);
    a.Result() = Variant(QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, sizeof text))));
    return S_OK;
}

HRESULT CDocFile::PutTitle(CallArgs& a)
{
    if (!m_doc)
        return E_POINTER;
    const QByteArray bytes = a.Str(0).toUtf8();
    m_doc->SetParamString(DM_FILETITLE, bytes.constData(), static_cast<std::uint16_t>(bytes.size()));
    return S_OK;
}

// ---- calibration: the calibration object is not built yet ----

HRESULT CDocFile::GetCalibration(CallArgs& a)
{
    a.Result() = Variant(static_cast<Dispatch*>(nullptr));
    if (!m_doc)
        return S_FALSE;
    // The record is local to this call, so the object has to keep its own copy. Changes a script
    // makes to that object reach the document when it is handed to SetCalibration.
    CalibRecord record;
    m_doc->ReadCalibration(record);
    a.Result() = Variant(static_cast<Dispatch*>(CreateCalibObjFrom(record).Get()));
    return S_OK;
}

HRESULT CDocFile::SetCalibration(CallArgs& a)
{
    if (!m_doc)
        return S_FALSE;
    // The cast gives null for a missing object as well as for one of another class, so both end in
    // the same refusal.
    auto* calib = dynamic_cast<CCalibObj*>(a.Object(0));
    if (!calib) return a.RefuseObject(E_INVALIDARG, 0); // only our own objects carry a whole record
    // The new record starts from the document's, so its binning table stays.
    CalibRecord record;
    m_doc->ReadCalibration(record);
    calib->CopyOut(record);
    // The fit is attempted only when polynomUnit is above 1, and on the merged record, so it has
    // to follow CopyOut.
    const bool fitted = record.polynomUnit > 1 && record.Calibrate(false);
    record.valid = 1;
    // The record is stored and the views are told whether or not the fit worked; S_FALSE tells the
    // caller that it was stored without one.
    m_doc->WriteCalibration(record);
    m_doc->UpdateAllViews(nullptr, -2);
    return fitted ? S_OK : S_FALSE;
}

} // namespace automation
