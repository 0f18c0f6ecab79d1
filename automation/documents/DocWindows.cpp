// The data-window collection over the shell's list of data windows.
#include "automation/documents/DocWindows.h"

#include "automation/ObjectCollection.h"
#include "automation/documents/CalibObj.h"
#include "automation/documents/DocWindow.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamTypeLib.h"
#include "display/DispInfo.h"
#include "ui/CommandIds.h"

namespace automation {

using namespace com;

namespace {

// The parameter and calibration members here work on the display defaults and not on a particular
// window.
constexpr MemberBinding<CDocWindows> kBindings[] = {
    {"GetActive", INVOKE_FUNC, &CDocWindows::GetActive},
    {"GetAt", INVOKE_FUNC, &CDocWindows::GetAt},
    {"Count", INVOKE_PROPERTYGET, &CDocWindows::Count},
    {"CloseAll", INVOKE_FUNC, &CDocWindows::CloseAll},
    {"Tile", INVOKE_FUNC, &CDocWindows::Tile},
    {"Cascade", INVOKE_FUNC, &CDocWindows::Cascade},
    {"GetParam", INVOKE_FUNC, &CDocWindows::GetParam},
    {"SGetParam", INVOKE_FUNC, &CDocWindows::SGetParam},
    {"SetParam", INVOKE_FUNC, &CDocWindows::SetParam},
    {"GetCalibration", INVOKE_FUNC, &CDocWindows::GetCalibration},
    {"SetCalibration", INVOKE_FUNC, &CDocWindows::SetCalibration},
    {"Item", INVOKE_PROPERTYGET, &CDocWindows::Item},
    {"_NewEnum", INVOKE_PROPERTYGET, &CDocWindows::NewEnum},
};

// Serves GetAt, Item and the enumeration. The list is fetched on every call, so an index is only a
// position at that moment: after window 0 of three closes, the old index 2 gives DISP_E_BADINDEX.
HRESULT WindowAt(int index, ComPtr<Dispatch>& out)
{
    out = nullptr;
    const auto windows = AutomationHost::Get().DataWindows();
    if (index < 0 || index >= static_cast<int>(windows.size()))
        return DISP_E_BADINDEX;
    return CreateDocWindowFor(windows[static_cast<std::size_t>(index)], out);
}

} // namespace

CDocWindows::CDocWindows() : DispatchImpl(LibraryInterface("IDocWindows2"), kBindings) {}

std::span<const Guid> CDocWindows::ErrorInfoInterfaces() const
{
    // Errors are reported for IDocWindows, while dispatch uses IDocWindows2.
    static const Guid ids[] = {LibraryInterface("IDocWindows")->iid};
    return ids;
}

HRESULT CDocWindows::GetActive(CallArgs& a)
{
    // With no active data window the client gets this null object together with S_OK, so a script
    // must test the object and not the error.
    a.Result() = Variant(static_cast<Dispatch*>(nullptr));
    if (IDataWindow* w = AutomationHost::Get().ActiveDataWindow()) {
        ComPtr<Dispatch> object;
        if (const HRESULT hr = CreateDocWindowFor(w, object); FAILED(hr))
            return hr;
        a.Result() = Variant(object.Get());
    }
    return S_OK;
}

HRESULT CDocWindows::GetAt(CallArgs& a)
{
    return CollectionGetAt(a, &WindowAt);
}

HRESULT CDocWindows::Count(CallArgs& a)
{
    a.Result() = Variant(static_cast<std::int16_t>(AutomationHost::Get().DataWindows().size()));
    return S_OK;
}

HRESULT CDocWindows::CloseAll(CallArgs&)
{
    // The same call as in CDocFiles::CloseAll, so it closes documents and not just their windows.
    CloseAllDocumentsKeepingBusy();
    return S_OK;
}

HRESULT CDocWindows::Tile(CallArgs& a)
{
    // True tiles horizontally, false vertically.
    AutomationHost::Get().SendMainCommand(a.Bool(0) ? cmd::TileHorizontal : cmd::TileVertical);
    return S_OK;
}

HRESULT CDocWindows::Cascade(CallArgs&)
{
    AutomationHost::Get().SendMainCommand(cmd::Cascade);
    return S_OK;
}

HRESULT CDocWindows::GetParam(CallArgs& a)
{
    // The defaults are looked up on each call and may be absent, in which case an empty reader
    // goes to GetParamCall.
    IDisplayParams* defaults = AutomationHost::Get().DisplayDefaults();
    return GetParamCall(a, defaults ? DisplayParamReader(*defaults) : ParamRead());
}

HRESULT CDocWindows::SGetParam(CallArgs& a)
{
    IDisplayParams* defaults = AutomationHost::Get().DisplayDefaults();
    if (!defaults)
        return S_FALSE;
    std::int16_t res = 0;
    const HRESULT hr = ReadParamArgs(a, res, DisplayParamReader(*defaults));
    // Written even when hr is a failure: 1 for a value delivered, 5 for none found, 0 when the
    // delivery failed.
    if (!a.IsMissing(1)) *InOut(a, 1) = Variant(res);
    return hr;
}

HRESULT CDocWindows::SetParam(CallArgs& a)
{
    // The collection's result: 0 at the start, 1 when no setter took the value.
    a.Result() = Variant(std::int16_t{0});
    IDisplayParams* defaults = AutomationHost::Get().DisplayDefaults();
    if (!defaults)
        return S_FALSE;
    const HRESULT hr = SetDisplayParam(*defaults, a.I4(0), a[1].Deref());
    // The reverse of CDocWindow::SetParam, where 1 means accepted. A conversion failure also
    // leaves 0 here, so only the returned code separates it from success.
    if (hr == S_FALSE)
        a.Result() = Variant(std::int16_t{1});
    return hr;
}

HRESULT CDocWindows::GetCalibration(CallArgs& a)
{
    a.Result() = Variant(static_cast<Dispatch*>(nullptr));
    IDisplayParams* defaults = AutomationHost::Get().DisplayDefaults();
    // Missing defaults and defaults without a display state both end in S_FALSE. A window without
    // a display state answers E_NOTIMPL instead.
    CDispInfo* state = defaults ? defaults->DisplayState() : nullptr;
    if (!state)
        return S_FALSE;
    a.Result() = Variant(static_cast<Dispatch*>(CreateCalibObjFrom(state->Calibration()).Get()));
    return S_OK;
}

HRESULT CDocWindows::SetCalibration(CallArgs& a)
{
    IDisplayParams* defaults = AutomationHost::Get().DisplayDefaults();
    CDispInfo* state = defaults ? defaults->DisplayState() : nullptr;
    if (!state)
        return S_FALSE;
    // Changes the stored default calibration only. No view is refreshed here, unlike in the
    // window's own SetCalibration.
    const HRESULT hr = StoreCalibObjInto(a.Object(0), state->Calibration());
    return FAILED(hr) ? a.RefuseObject(hr, 0) : hr;
}

HRESULT CDocWindows::Item(CallArgs& a)
{
    // Hands over a 32-bit -1 as the special answer, where CDocFiles::Item passes an empty variant.
    return CollectionItem(a, &WindowAt, Variant(std::int32_t{-1}));
}

HRESULT CDocWindows::NewEnum(CallArgs& a)
{
    // The size is read once, but WindowAt looks at the current list for each index, so a window
    // closed in between can make the last index fail.
    return CollectionEnum(a, static_cast<int>(AutomationHost::Get().DataWindows().size()), &WindowAt);
}

} // namespace automation
