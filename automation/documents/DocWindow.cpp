// The data-window object over the data window's interface.
#include "automation/documents/DocWindow.h"

#include "automation/documents/CalibObj.h"
#include "automation/documents/ColorTable.h"
#include "automation/documents/CursorObj.h"
#include "automation/documents/DocFile.h"
#include "automation/documents/RoiRect.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamTypeLib.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "ui/CommandIds.h"

namespace automation {

using namespace com;

namespace {

// Commands of the data window and the main frame.
enum : unsigned
{
    // The three zoom commands go through Zoom and the six frame commands through Page, which
    // deliver them in different ways.
    ID_ZOOM_IN = cmd::ZoomIn,
    ID_ZOOM_OUT = cmd::ZoomOut,
    ID_UNDO_ALL_ZOOM = cmd::UnzoomAll,
    ID_FIRST_FRAME = cmd::FirstFrame,
    ID_SKIP_BACK = cmd::Back10Frames,
    ID_PREV_FRAME = cmd::PreviousFrame,
    ID_NEXT_FRAME = cmd::NextFrame,
    ID_SKIP_FORWARD = cmd::Forward10Frames,
    ID_LAST_FRAME = cmd::LastFrame,
};

// Visible, Floating and Title have a get row and a put row. The client name SetWindow leads to
// SetWindowMember, because the C++ SetWindow takes a window pointer that no client can supply.
constexpr MemberBinding<CDocWindow> kBindings[] = {
    {"GetParam", INVOKE_FUNC, &CDocWindow::GetParam},
    {"SGetParam", INVOKE_FUNC, &CDocWindow::SGetParam},
    {"SetParam", INVOKE_FUNC, &CDocWindow::SetParam},
    {"GetPosition", INVOKE_FUNC, &CDocWindow::GetPosition},
    {"SetPosition", INVOKE_FUNC, &CDocWindow::SetPosition},
    {"NewWindow", INVOKE_FUNC, &CDocWindow::NewWindow},
    {"SetWindow", INVOKE_FUNC, &CDocWindow::SetWindowMember},
    {"Update", INVOKE_FUNC, &CDocWindow::Update},
    {"GetDocument", INVOKE_FUNC, &CDocWindow::GetDocument},
    {"Close", INVOKE_FUNC, &CDocWindow::Close},
    {"SetROI", INVOKE_FUNC, &CDocWindow::SetROI},
    {"GetROI", INVOKE_FUNC, &CDocWindow::GetROI},
    {"GetCursor", INVOKE_FUNC, &CDocWindow::GetCursor},
    {"GetCalibration", INVOKE_FUNC, &CDocWindow::GetCalibration},
    {"SetCalibration", INVOKE_FUNC, &CDocWindow::SetCalibration},
    {"ColorTable", INVOKE_PROPERTYGET, &CDocWindow::GetColorTable},
    {"ZoomIn", INVOKE_FUNC, &CDocWindow::ZoomIn},
    {"ZoomOut", INVOKE_FUNC, &CDocWindow::ZoomOut},
    {"UnZoom", INVOKE_FUNC, &CDocWindow::UnZoom},
    {"Next", INVOKE_FUNC, &CDocWindow::Next},
    {"Prev", INVOKE_FUNC, &CDocWindow::Prev},
    {"First", INVOKE_FUNC, &CDocWindow::First},
    {"Last", INVOKE_FUNC, &CDocWindow::Last},
    {"NextSkip", INVOKE_FUNC, &CDocWindow::NextSkip},
    {"PrevSkip", INVOKE_FUNC, &CDocWindow::PrevSkip},
    {"Visible", INVOKE_PROPERTYGET, &CDocWindow::GetVisible},
    {"Visible", INVOKE_PROPERTYPUT, &CDocWindow::PutVisible},
    {"ScrollTo", INVOKE_FUNC, &CDocWindow::ScrollTo},
    {"MoveCursor", INVOKE_FUNC, &CDocWindow::MoveCursor},
    {"SetROIPos", INVOKE_FUNC, &CDocWindow::SetROIPos},
    {"Activate", INVOKE_FUNC, &CDocWindow::Activate},
    {"Floating", INVOKE_PROPERTYGET, &CDocWindow::GetFloating},
    {"Floating", INVOKE_PROPERTYPUT, &CDocWindow::PutFloating},
    {"GetHWnd", INVOKE_FUNC, &CDocWindow::GetHWnd},
    {"Title", INVOKE_PROPERTYGET, &CDocWindow::GetTitle},
    {"Title", INVOKE_PROPERTYPUT, &CDocWindow::PutTitle},
    {"index", INVOKE_PROPERTYGET, &CDocWindow::Index},
};

// Lets the program work through waiting messages before the client's next call. A handled message
// may destroy the window and clear m_window, so members call this last and do not touch the window
// afterwards.
void Pump() { AutomationHost::Get().PumpMessagesAndIdle(); }

} // namespace

// Asks the integer, double and string getters in that order, and the first one that knows the id
// fixes the type of the answer. The outcome is reported in res: 1 for delivered, 5 for no value
// found, 0 when handing the value over failed.
HRESULT GetDisplayParam(IDisplayParams& params, std::int32_t id, std::int16_t& res, Variant* target, Variant& value)
{
    res = 0;
    std::int32_t i = 0;
    double d = 0;
    QString text;
    if (params.GetDIParam(id, i))
        value = Variant(i);
    else if (params.GetDIDoubleParam(id, d))
        value = Variant(d);
    else if (params.GetDIStringParam(id, text) && !text.isEmpty())
        value = Variant(text.left(255));
    else {
        // An empty string also ends here, so a text parameter that holds nothing looks the same as
        // an unknown id. Longer texts are cut: 300 characters come back as the first 255.
        res = 5;
        return S_FALSE;
    }
    // On a failed delivery res is still 0, which keeps this case apart from both 1 and 5.
    if (const HRESULT hr = DeliverParam(value, target); FAILED(hr)) return hr;
    res = 1;
    return S_OK;
}

// Offers the value to the integer, double and string setters in turn until one answers exactly 1.
// A number can pass through all three, while a text such as "abc" that does not convert to an
// integer goes straight to the string setter.
HRESULT SetDisplayParam(IDisplayParams& params, std::int32_t id, const Variant& value)
{
    std::int32_t i = 0;
    HRESULT hr = value.ToI4(i);
    if (SUCCEEDED(hr)) {
        if (params.SetDIParam(id, i) == 1)
            return S_OK;
        // The integer setter did not take the id. The double is converted from the original value
        // and not from i, so a fraction such as 0.5 arrives intact.
        double d = 0;
        if (FAILED(hr = value.ToR8(d)))
            return hr;
        if (params.SetDIDoubleParam(id, d) == 1)
            return S_OK;
    } else if (hr != DISP_E_TYPEMISMATCH) {
        // Only a type mismatch means "not a number, try it as text". Any other conversion failure
        // ends the call before the double and string setters are tried.
        return hr;
    }
    QString text;
    if (FAILED(hr = value.ToString(text)))
        return hr;
    // S_FALSE, which is a success code, tells the caller that the value was readable but no setter
    // accepted it for this id.
    return params.SetDIStringParam(id, text) == 1 ? S_OK : S_FALSE;
}

ParamRead DisplayParamReader(IDisplayParams& params)
{
    // The reader captures params by reference, so it must not outlive them. The callers here build
    // it and use it up within one call.
    return [&params](std::int32_t id, std::int16_t& res, Variant* target, Variant& value) {
        return GetDisplayParam(params, id, res, target, value);
    };
}

CDocWindow::CDocWindow() : DispatchImpl(LibraryInterface("IDocWindow2"), kBindings) {}

// The window holds the address of m_window, so the link has to go before this object's memory
// does. Otherwise the window would later write into freed memory.
CDocWindow::~CDocWindow() { SetWindow(nullptr); }

std::span<const Guid> CDocWindow::ErrorInfoInterfaces() const
{
    // Error information is reported for IDocWindow, although the members are dispatched through
    // IDocWindow2.
    static const Guid ids[] = {LibraryInterface("IDocWindow")->iid};
    return ids;
}

// The link is the address of the m_window member itself, which lets the window set it to null. The
// old window must therefore be unlinked before the pointer is overwritten. Null just detaches, and
// passing the current window again leaves one link, not two.
void CDocWindow::SetWindow(IDataWindow* window)
{
    if (m_window)
        m_window->RemoveObjectLink(&m_window);
    m_window = window;
    if (m_window)
        m_window->AddObjectLink(&m_window);
}

HRESULT CDocWindow::GetParam(CallArgs& a)
{
    // With no window an empty reader is passed, and GetParamCall settles the answer.
    return GetParamCall(a, m_window ? DisplayParamReader(*m_window) : ParamRead());
}

HRESULT CDocWindow::SGetParam(CallArgs& a)
{
    // The status argument is optional. It is set to 0 before the window test, so a client that
    // passed it never reads an old value when no window is attached.
    if (!a.IsMissing(1))
        *InOut(a, 1) = Variant(std::int16_t{0});
    if (!m_window)
        return S_FALSE;
    std::int16_t res = 0;
    const HRESULT hr = ReadParamArgs(a, res, DisplayParamReader(*m_window));
    // Written whatever hr says, so the client sees the status of a failed read too.
    if (!a.IsMissing(1)) *InOut(a, 1) = Variant(res);
    return hr;
}

HRESULT CDocWindow::SetParam(CallArgs& a)
{
    a.Result() = Variant(std::int16_t{0});
    if (!m_window)
        return S_FALSE;
    // Deref follows a variable passed by reference to the value it holds.
    const HRESULT hr = SetDisplayParam(*m_window, a.I4(0), a[1].Deref());
    // S_FALSE from the setter reaches the client as a success with result 0, so a script has to
    // look at the result to learn that the value was refused.
    if (hr == S_OK)
        a.Result() = Variant(std::int16_t{1});
    return hr;
}

HRESULT CDocWindow::GetPosition(CallArgs& a)
{
    if (!m_window) {
        // All four outputs are emptied, so the client's variables do not keep an earlier position.
        for (std::size_t i = 0; i < 4; ++i)
            *InOut(a, i) = Variant();
        return S_OK;
    }
    int r[4] = {};
    m_window->GetPosition(r[0], r[1], r[2], r[3]);
    // Narrowed to 16 bits, the same width SetPosition reads its arguments in.
    for (std::size_t i = 0; i < 4; ++i)
        *InOut(a, i) = Variant(static_cast<std::int16_t>(r[i]));
    return S_OK;
}

HRESULT CDocWindow::SetPosition(CallArgs& a)
{
    if (m_window)
        m_window->SetPosition(a.I2(0), a.I2(1), a.I2(2), a.I2(3));
    Pump();
    return S_OK;
}

HRESULT CDocWindow::NewWindow(CallArgs& a)
{
    // A null object is the answer on every early return below, so only the last step has to
    // replace it.
    a.Result() = Variant(static_cast<Dispatch*>(nullptr));
    if (!m_window)
        return S_FALSE;
    IDataWindow* clone = m_window->CloneWindow(a.I4(0));
    if (!clone)
        return S_FALSE;
    ComPtr<Dispatch> object;
    if (const HRESULT hr = CreateDocWindowFor(clone, object); FAILED(hr))
        return hr;
    if (!object)
        return E_NOINTERFACE;
    a.Result() = Variant(object.Get());
    return S_OK;
}

HRESULT CDocWindow::SetWindowMember(CallArgs&)
{
    // A window's address cannot travel in 32 bits (nor between processes);
    // the program attaches with SetWindow(IDataWindow*).
    Pump();
    return S_OK;
}

HRESULT CDocWindow::Update(CallArgs&)
{
    if (m_window)
        m_window->UpdateAllViews(-2);
    return S_OK;
}

HRESULT CDocWindow::GetDocument(CallArgs& a)
{
    a.Result() = Variant(static_cast<Dispatch*>(nullptr));
    CPellamDoc* doc = m_window ? m_window->GetDocument() : nullptr;
    if (!doc)
        return S_FALSE;
    ComPtr<CDocFile> file(new CDocFile);
    // The new handle is tied to the document and not to this window object.
    file->SetDoc(doc);
    a.Result() = Variant(static_cast<Dispatch*>(file.Get()));
    return S_OK;
}

HRESULT CDocWindow::Close(CallArgs&)
{
    if (!m_window)
        return S_FALSE;
    IDataWindow* window = m_window;
    // The link is dropped and the pointer kept in a local first, because closing may destroy the
    // window. From here on this object answers "no window", whatever the window then does.
    SetWindow(nullptr);
    window->Close();
    return S_OK;
}

HRESULT CDocWindow::SetROI(CallArgs& a)
{
    if (!m_window)
        return S_FALSE;
    double top = 0, left = 0, bottom = 0, right = 0;
    std::int32_t xGroup = 1, yGroup = 1; // not used by a window
    QString why;
    // A specific reason from the reader becomes the error text. Without one, the refusal only
    // names argument 0.
    if (!ReadRoiObject(a.Object(0), top, left, bottom, right, xGroup, yGroup, &why))
        return why.isEmpty() ? a.RefuseObject(E_INVALIDARG, 0) : a.Refuse(E_INVALIDARG, why);
    m_window->SetROIPos(top, left, bottom, right);
    Pump();
    return S_OK;
}

HRESULT CDocWindow::GetROI(CallArgs& a)
{
    a.Result() = Variant(static_cast<Dispatch*>(nullptr));
    if (!m_window)
        return S_FALSE;
    // These starting values survive when there is neither a box nor a document, and then describe
    // an inverted, empty rectangle (bottom 0 above top 1). With a document of 512 by 256 and no
    // box, the answer is top 1, left 1, bottom 256, right 512.
    double top = 1, left = 1, bottom = 0, right = 0;
    std::int32_t boxOn = 0;
    CDispInfo* state = m_window->DisplayState();
    // The stored box counts only while the box parameter can be read and is nonzero. A box that is
    // switched off falls through to the document's size.
    if (state && m_window->GetDIParam(DI_BROIBOXON, boxOn) && boxOn) {
        const CDRect& box = state->Roi().box;
        top = box.top;
        left = box.left;
        bottom = box.bottom;
        right = box.right;
    } else if (CPellamDoc* doc = m_window->GetDocument()) {
        // No box shown: the whole data area.
        std::int32_t x = 0, y = 0;
        doc->GetParam(DM_XDIM, x);
        doc->GetParam(DM_YDIM, y);
        bottom = y;
        right = x;
    }
    ComPtr<CROIRect> roi(new CROIRect);
    roi->Set(top, left, bottom, right, 1, 1);
    a.Result() = Variant(static_cast<Dispatch*>(roi.Get()));
    return S_OK;
}

HRESULT CDocWindow::GetCursor(CallArgs& a)
{
    a.Result() = Variant(static_cast<Dispatch*>(nullptr));
    if (!m_window)
        return S_FALSE;
    ComPtr<CCursorObj> cursor(new CCursorObj);
    // The cursor object gets the window itself, so it does not depend on this object staying
    // attached.
    cursor->SetWindow(m_window);
    a.Result() = Variant(static_cast<Dispatch*>(cursor.Get()));
    return S_OK;
}

HRESULT CDocWindow::GetCalibration(CallArgs& a)
{
    a.Result() = Variant(static_cast<Dispatch*>(nullptr));
    if (!m_window)
        return S_FALSE;
    CDispInfo* state = m_window->DisplayState();
    if (!state)
        return E_NOTIMPL; // a window without a display state
    a.Result() = Variant(static_cast<Dispatch*>(CreateCalibObjFrom(state->Calibration()).Get()));
    return S_OK;
}

HRESULT CDocWindow::SetCalibration(CallArgs& a)
{
    if (!m_window)
        return S_FALSE;
    CDispInfo* state = m_window->DisplayState();
    if (!state)
        return E_NOTIMPL;
    // Writes straight into the window's live calibration, which is why the views are refreshed
    // afterwards. A refused object returns before that refresh.
    if (const HRESULT hr = StoreCalibObjInto(a.Object(0), state->Calibration()); FAILED(hr))
        return a.RefuseObject(hr, 0);
    m_window->UpdateAllViews(-2);
    return S_OK;
}

HRESULT CDocWindow::GetColorTable(CallArgs& a)
{
    // The colour table checks the window itself on every call.
    ComPtr<CPellamColorTable> table(new CPellamColorTable);
    table->SetWindow(this);
    a.Result() = Variant(static_cast<Dispatch*>(table.Get()));
    return S_OK;
}

// The command is only posted, so the pump is what lets it run before the client continues. With no
// window this still answers S_OK, unlike Page.
HRESULT CDocWindow::Zoom(unsigned command)
{
    if (m_window)
        m_window->PostCommand(command);
    Pump();
    return S_OK;
}

HRESULT CDocWindow::ZoomIn(CallArgs&) { return Zoom(ID_ZOOM_IN); }
HRESULT CDocWindow::ZoomOut(CallArgs&) { return Zoom(ID_ZOOM_OUT); }
HRESULT CDocWindow::UnZoom(CallArgs&) { return Zoom(ID_UNDO_ALL_ZOOM); }

// The command is sent through the main frame after activating the window, so no pump follows, and
// paging changes which window is active.
HRESULT CDocWindow::Page(unsigned command)
{
    if (!m_window)
        return S_FALSE;
    m_window->ActivateAndSendMainCommand(command);
    return S_OK;
}

HRESULT CDocWindow::Next(CallArgs&) { return Page(ID_NEXT_FRAME); }
HRESULT CDocWindow::Prev(CallArgs&) { return Page(ID_PREV_FRAME); }
HRESULT CDocWindow::First(CallArgs&) { return Page(ID_FIRST_FRAME); }
HRESULT CDocWindow::Last(CallArgs&) { return Page(ID_LAST_FRAME); }
HRESULT CDocWindow::NextSkip(CallArgs&) { return Page(ID_SKIP_FORWARD); }
HRESULT CDocWindow::PrevSkip(CallArgs&) { return Page(ID_SKIP_BACK); }

HRESULT CDocWindow::GetVisible(CallArgs& a)
{
    // A missing window reads as not visible and is no error.
    a.Result() = Variant::Bool(m_window && m_window->IsVisible());
    return S_OK;
}

HRESULT CDocWindow::PutVisible(CallArgs& a)
{
    // The new value of a property put is taken from the last argument, wherever that falls in the
    // list.
    if (m_window)
        m_window->SetVisible(a.Bool(a.Count() - 1));
    return S_OK;
}

HRESULT CDocWindow::ScrollTo(CallArgs& a)
{
    if (m_window) {
        m_window->ScrollTo(a.I4(0), a.I4(1));
        Pump();
    }
    return S_OK;
}

HRESULT CDocWindow::MoveCursor(CallArgs& a)
{
    if (m_window) {
        m_window->MoveCursor(a.R8(0), a.R8(1));
        Pump();
    }
    return S_OK;
}

HRESULT CDocWindow::SetROIPos(CallArgs& a)
{
    if (m_window) {
        m_window->SetROIPos(a.R8(0), a.R8(1), a.R8(2), a.R8(3));
        Pump();
    }
    return S_OK;
}

HRESULT CDocWindow::Activate(CallArgs& a)
{
    // False stands for "no window". True means that the request reached one, not that the window
    // is confirmed as active.
    a.Result() = Variant::Bool(false);
    if (!m_window)
        return S_OK;
    m_window->Activate();
    Pump();
    a.Result() = Variant::Bool(true);
    return S_OK;
}

HRESULT CDocWindow::GetFloating(CallArgs& a)
{
    a.Result() = Variant::Bool(m_window && m_window->IsFloating());
    return S_OK;
}

HRESULT CDocWindow::PutFloating(CallArgs& a)
{
    if (m_window)
        m_window->SetFloating(a.Bool(a.Count() - 1));
    return S_OK;
}

HRESULT CDocWindow::GetHWnd(CallArgs& a)
{
    // This member, Title and index give a real failure code without a window, so a script gets an
    // error where most other members answer S_OK or S_FALSE.
    if (!m_window)
        return E_POINTER;
    a.Result() = Variant(m_window->WindowHandle());
    return S_OK;
}

HRESULT CDocWindow::GetTitle(CallArgs& a)
{
    if (!m_window)
        return E_POINTER;
    a.Result() = Variant(m_window->Title());
    return S_OK;
}

HRESULT CDocWindow::PutTitle(CallArgs& a)
{
    if (!m_window)
        return E_POINTER;
    m_window->SetTitle(a.Str(a.Count() - 1));
    return S_OK;
}

HRESULT CDocWindow::Index(CallArgs& a)
{
    if (!m_window)
        return E_POINTER;
    a.Result() = Variant(m_window->IndexOfDataWindow());
    return S_OK;
}

// The common way to wrap a window, used by NewWindow and by the window collection. Each call makes
// a fresh object, so one window may have several, each with its own link. It does not test for
// null: a null window yields an unattached object.
HRESULT CreateDocWindowFor(IDataWindow* window, ComPtr<Dispatch>& out)
{
    ComPtr<CDocWindow> object(new CDocWindow);
    object->SetWindow(window);
    out = object;
    return S_OK;
}

} // namespace automation
