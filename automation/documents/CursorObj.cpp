// The cursor object over the data window's display state.
#include "automation/documents/CursorObj.h"

#include "automation/server/AutomationHost.h"
#include "automation/server/PellamTypeLib.h"
#include "display/DispInfo.h"

namespace automation {

using namespace com;

namespace {

// Intensity has no put row: it is read at the cursor's place and cannot be assigned.
constexpr MemberBinding<CCursorObj> kBindings[] = {
    {"XPos", INVOKE_PROPERTYGET, &CCursorObj::GetXPos},
    {"XPos", INVOKE_PROPERTYPUT, &CCursorObj::PutXPos},
    {"YPos", INVOKE_PROPERTYGET, &CCursorObj::GetYPos},
    {"YPos", INVOKE_PROPERTYPUT, &CCursorObj::PutYPos},
    {"ZPos", INVOKE_PROPERTYGET, &CCursorObj::GetZPos},
    {"ZPos", INVOKE_PROPERTYPUT, &CCursorObj::PutZPos},
    {"Intensity", INVOKE_PROPERTYGET, &CCursorObj::GetIntensity},
};

// The cursor keeps the strip in indexY and the frame in indexZ; which of
// them is "Y" for a client depends on what the 3-D display plots.
int CursorY(const CDispInfo& s) { return s.m_plotFrame == 1 ? s.Cursor().indexY : s.Cursor().indexZ; }
// The counterpart of CursorY, and the two must stay mirrored. With strip 3 and frame 7,
// m_plotFrame 1 gives Y 3 and Z 7; any other value gives Y 7 and Z 3.
int CursorZ(const CDispInfo& s) { return s.m_plotFrame == 1 ? s.Cursor().indexZ : s.Cursor().indexY; }

} // namespace

CCursorObj::CCursorObj() : DispatchImpl(LibraryInterface("ICursorObj"), kBindings) {}

// The window holds the address of m_window, so the link has to be removed before this object's
// memory goes away.
CCursorObj::~CCursorObj() { SetWindow(nullptr); }

std::span<const Guid> CCursorObj::ErrorInfoInterfaces() const
{
    static const Guid ids[] = {LibraryInterface("ICursorObj")->iid};
    return ids;
}

void CCursorObj::SetWindow(IDataWindow* window)
{
    // The old window is told first, while m_window still points to it. The address of the member
    // is registered, not its value, which is how the window can clear it later.
    if (m_window)
        m_window->RemoveObjectLink(&m_window);
    m_window = window;
    if (m_window)
        m_window->AddObjectLink(&m_window);
}

// Null covers two cases, no window and a window without display state; the members answer both
// with S_FALSE.
CDispInfo* CCursorObj::State() const { return m_window ? m_window->DisplayState() : nullptr; }

HRESULT CCursorObj::GetXPos(CallArgs& a)
{
    CDispInfo* s = State();
    if (!s)
        return S_FALSE;
    a.Result() = Variant(static_cast<double>(s->GetCursorX()));
    return S_OK;
}

HRESULT CCursorObj::PutXPos(CallArgs& a)
{
    CDispInfo* s = State();
    if (!s)
        return S_FALSE;
    // The cast drops the fraction, so 12.9 moves the cursor to 12.
    s->SetCursorX(static_cast<int>(a.R8(a.Count() - 1)));
    s->SetBitmapStale(1);
    m_window->NotifyCursorMoved();
    // Pumping comes last because handlers run in it may close the window; neither s nor m_window
    // is used afterwards.
    AutomationHost::Get().PumpMessagesAndIdle();
    return S_OK;
}

HRESULT CCursorObj::GetYPos(CallArgs& a)
{
    CDispInfo* s = State();
    if (!s)
        return S_FALSE;
    a.Result() = Variant(static_cast<double>(CursorY(*s)));
    return S_OK;
}

HRESULT CCursorObj::PutYPos(CallArgs& a)
{
    CDispInfo* s = State();
    if (!s)
        return S_FALSE;
    s->SetCursorY(static_cast<int>(a.R8(a.Count() - 1)));
    // Marked before the notification, so a view that redraws in response already finds the bitmap
    // stale.
    s->SetBitmapStale(1);
    m_window->NotifyCursorMoved();
    AutomationHost::Get().PumpMessagesAndIdle();
    return S_OK;
}

HRESULT CCursorObj::GetZPos(CallArgs& a)
{
    CDispInfo* s = State();
    if (!s)
        return S_FALSE;
    a.Result() = Variant(static_cast<double>(CursorZ(*s)));
    return S_OK;
}

HRESULT CCursorObj::PutZPos(CallArgs& a)
{
    CDispInfo* s = State();
    if (!s)
        return S_FALSE;
    s->SetCursorZ(static_cast<int>(a.R8(a.Count() - 1)));
    // Another frame or strip changes the whole picture, not only the cursor.
    m_window->NotifyCursorMoved();
    // The state is fetched again along with the window test, since the pointer taken before the
    // notification may no longer be valid.
    if (!m_window || !(s = State()))
        return S_OK; // the window closed while the move was told
    s->SetBitmapStale(1);
    // Goes beyond the X and Y setters, which leave it at the notification: here all views are told
    // to update before messages are pumped.
    m_window->UpdateAllViews(-2);
    AutomationHost::Get().PumpMessagesAndIdle();
    return S_OK;
}

HRESULT CCursorObj::GetIntensity(CallArgs& a)
{
    CDispInfo* s = State();
    if (!s)
        return S_FALSE;
    a.Result() = Variant(s->GetCursorIntensity());
    return S_OK;
}

} // namespace automation
