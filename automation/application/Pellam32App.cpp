// The application object over the shell interface, and the notification sinks.
#include "automation/application/Pellam32App.h"

#include "automation/CallRefusal.h"
#include "automation/documents/DocWindow.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "platform/framework/dialogs/MessageBox.h"

#include <iterator>

namespace automation {

using namespace com;

namespace {

// Answers the application object's calls, largely by passing them to AutomationHost and turning
// the outcome into a result. The instances hold no state, so any of them acts on the same program
// and the same sink list. SetNotify adds a client's object to that list, and NotifyNewWindow and
// NotifyClosedWindow reach it through CallSinks, which also drops sinks that no longer answer.
// Some members come in two forms, the one with a leading S writing to Variant arguments and the
// other to typed pointers.
constexpr MemberBinding<CPellam32App> kBindings[] = {
    {"ShowDemoBox", INVOKE_FUNC, &CPellam32App::ShowDemoBox},
    {"GetAppWnd", INVOKE_FUNC, &CPellam32App::GetAppWnd},
    {"GetAppRectangle", INVOKE_FUNC, &CPellam32App::GetAppRectangle},
    {"GetAppRect", INVOKE_FUNC, &CPellam32App::GetAppRect},
    {"CountOpenDocs", INVOKE_FUNC, &CPellam32App::CountOpenDocs},
    {"CloseOpenDocs", INVOKE_FUNC, &CPellam32App::CloseOpenDocs},
    {"InfoBox", INVOKE_FUNC, &CPellam32App::InfoBox},
    {"StatusBar", INVOKE_FUNC, &CPellam32App::StatusBar},
    {"rectTop", INVOKE_PROPERTYGET, &CPellam32App::RectTop},
    {"rectLeft", INVOKE_PROPERTYGET, &CPellam32App::RectLeft},
    {"rectBottom", INVOKE_PROPERTYGET, &CPellam32App::RectBottom},
    {"rectRight", INVOKE_PROPERTYGET, &CPellam32App::RectRight},
    {"Version", INVOKE_PROPERTYGET, &CPellam32App::Version},
    {"Flavor", INVOKE_PROPERTYGET, &CPellam32App::Flavor},
    {"Hide", INVOKE_FUNC, &CPellam32App::Hide},
    {"StatusBarMsg", INVOKE_FUNC, &CPellam32App::StatusBarMsg},
    {"ShowProgress", INVOKE_FUNC, &CPellam32App::ShowProgress},
    {"Quit", INVOKE_FUNC, &CPellam32App::Quit},
    {"Visible", INVOKE_PROPERTYGET, &CPellam32App::GetVisible},
    {"Visible", INVOKE_PROPERTYPUT, &CPellam32App::PutVisible},
    {"ShowFileOpen", INVOKE_FUNC, &CPellam32App::ShowFileOpen},
    {"ShowFileSaveAs", INVOKE_FUNC, &CPellam32App::ShowFileSaveAs},
    {"SetNotify", INVOKE_FUNC, &CPellam32App::SetNotify},
    {"SaveAll", INVOKE_FUNC, &CPellam32App::SaveAll},
    {"LoadFactoryDefaults", INVOKE_FUNC, &CPellam32App::LoadFactoryDefaults},
    {"SGetAppRect", INVOKE_FUNC, &CPellam32App::SGetAppRect},
    {"SCloseOpenDocs", INVOKE_FUNC, &CPellam32App::SCloseOpenDocs},
};

// Status-bar colours by number (red, green, blue).
constexpr std::uint8_t kStatusColours[][3] = {
    {0, 0, 0},     {255, 0, 0},  {0, 255, 0},     {0, 0, 255},     {0, 255, 255},   {255, 0, 255},
    {255, 255, 0}, {64, 64, 64}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255},
};

// The program's notification sinks, in installation order.
std::vector<ComPtr<Dispatch>>& Sinks()
{
    // One list for the whole process, made at first use. Its ComPtr entries keep a sink alive
    // after the client's SetNotify call has ended.
    static std::vector<ComPtr<Dispatch>> sinks;
    return sinks;
}

// Calls one member on every sink; a sink whose client has left the bus, or did
// not answer within the bridge's bounded time, is dropped.
void CallSinks(const QString& member, const Variant& argument)
{
    auto& sinks = Sinks();
    // The loop runs over a copy because the list can change meanwhile: the erase below shortens
    // it, and a called sink may come back through SetNotify. The copy also holds a reference to
    // the sink being called.
    const std::vector<ComPtr<Dispatch>> snapshot = sinks;
    for (const ComPtr<Dispatch>& sink : snapshot) {
        const HRESULT hr = sink->Call(member, {argument});
        // Other errors, such as one raised inside the sink's own handler, leave it installed. The
        // erase removes every entry for that sink, so one installed twice goes completely.
        if (hr == RPC_E_DISCONNECTED || hr == RPC_E_SERVER_UNAVAILABLE || hr == RPC_E_TIMEOUT)
            std::erase(sinks, sink);
    }
}

struct Rect
{
    // Members stand in the order top, left, bottom, right, as in the host call and in the answers
    // to clients, not in the left, top order of a Windows RECT.
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
};

Rect AppRect()
{
    Rect r;
    AutomationHost::Get().MainClientRect(r.top, r.left, r.bottom, r.right);
    return r;
}

} // namespace

CPellam32App::CPellam32App() : DispatchImpl(LibraryInterface("IPellam32App2"), kBindings) {}

std::span<const Guid> CPellam32App::ErrorInfoInterfaces() const
{
    // Errors are reported under IPellam32App, although the members are described by IPellam32App2
    // in the constructor.
    static const Guid ids[] = {LibraryInterface("IPellam32App")->iid};
    return ids;
}

HRESULT CPellam32App::ShowDemoBox(CallArgs& a)
{
    AutomationHost::Get().ShowMessageBox(a.Str(0));
    return S_OK;
}

HRESULT CPellam32App::GetAppWnd(CallArgs& a)
{
    a.Result() = Variant(AutomationHost::Get().MainWindowHandle());
    return S_OK;
}

HRESULT CPellam32App::GetAppRectangle(CallArgs& a)
{
    // The array is delivered only through this argument, so without it there is nowhere to put the
    // answer.
    if (a.IsMissing(0))
        return E_POINTER;
    const Rect r = AppRect();
    // Four 32-bit integers with lower bound 0, so a script reads top as element 0 and right as
    // element 3. The pointer type below must match VT_I4.
    auto arr = SafeArray::CreateVector(VT_I4, 0, 4);
    auto* v = static_cast<std::int32_t*>(arr->Data());
    v[0] = r.top;
    v[1] = r.left;
    v[2] = r.bottom;
    v[3] = r.right;
    // A caller's variable passed by reference gets the array; otherwise the argument itself holds
    // it.
    Variant* target = a.OutVariant(0) ? a.OutVariant(0) : &a[0];
    target->Clear();
    *target = Variant(std::move(arr));
    a.Result() = Variant::Bool(false); // documented answer: FALSE although it worked
    return S_OK;
}

// Fills up to four typed pointers from a single reading of the rectangle. An argument that gives
// no such pointer is skipped and the others are still written.
HRESULT CPellam32App::GetAppRect(CallArgs& a)
{
    const Rect r = AppRect();
    const std::int32_t values[] = {r.top, r.left, r.bottom, r.right};
    for (std::size_t i = 0; i < 4; ++i)
        if (auto* p = a.OutPtr<std::int32_t>(i))
            *p = values[i];
    a.Result() = Variant::Bool(false);
    return S_OK;
}

// The same four values for callers that pass Variant variables: each one is replaced by a 32-bit
// integer, whatever it held before.
HRESULT CPellam32App::SGetAppRect(CallArgs& a)
{
    const Rect r = AppRect();
    const std::int32_t values[] = {r.top, r.left, r.bottom, r.right};
    for (std::size_t i = 0; i < 4; ++i)
        if (Variant* v = a.OutVariant(i))
            *v = Variant(values[i]);
    a.Result() = Variant::Bool(false);
    return S_OK;
}

// Each of these four properties reads the rectangle anew, so a window moved between two reads
// gives edges that do not belong together. The rectangle members above take one reading for all
// four.
HRESULT CPellam32App::RectTop(CallArgs& a) { a.Result() = Variant(AppRect().top); return S_OK; }
HRESULT CPellam32App::RectLeft(CallArgs& a) { a.Result() = Variant(AppRect().left); return S_OK; }
HRESULT CPellam32App::RectBottom(CallArgs& a) { a.Result() = Variant(AppRect().bottom); return S_OK; }
HRESULT CPellam32App::RectRight(CallArgs& a) { a.Result() = Variant(AppRect().right); return S_OK; }

HRESULT CPellam32App::CountOpenDocs(CallArgs& a)
{
    // Counts every open document, including a busy macro that CloseOpenDocuments leaves out of its
    // own count.
    a.Result() = Variant(static_cast<std::int32_t>(AutomationHost::Get().OpenDocuments().size()));
    return S_OK;
}

// Compares the closable documents before and after. With five open, one of them a running macro,
// before is 4; if one then refuses to close, after is 1, so closed is 3 and success is false. With
// nothing closable from the start, closed is 0 and success is true.
void CPellam32App::CloseOpenDocuments(std::int16_t& closed, bool& success)
{
    IAutomationHost& host = AutomationHost::Get();
    // A running or recording macro stays open and is not counted.
    const auto closable = [&host] {
        std::size_t n = 0;
        for (fw::CDocument* d : host.OpenDocuments())
            n += host.IsBusyMacroDocument(d) ? 0 : 1;
        return n;
    };
    const std::size_t before = closable();
    // When SaveAllModified answers false, closing is skipped altogether and the documents stay
    // open.
    if (host.SaveAllModified())
        host.CloseAllDocuments(true);
    const std::size_t after = closable();
    // The counts are unsigned, so the smaller one is subtracted: if documents were opened
    // meanwhile and after exceeds before, closed is 0 and not a huge wrapped number.
    closed = static_cast<std::int16_t>(before - std::min(before, after));
    success = after == 0;
}

HRESULT CPellam32App::CloseOpenDocs(CallArgs& a)
{
    std::int16_t closed = 0;
    bool success = false;
    CloseOpenDocuments(closed, success);
    if (auto* p = a.OutPtr<std::int16_t>(0))
        *p = closed;
    a.Result() = Variant::Bool(success);
    return S_OK;
}

// Does the same work as CloseOpenDocs but stores the count in a Variant variable, and only if the
// caller passed one.
HRESULT CPellam32App::SCloseOpenDocs(CallArgs& a)
{
    std::int16_t closed = 0;
    bool success = false;
    CloseOpenDocuments(closed, success);
    if (Variant* v = a.OutVariant(0))
        *v = Variant(closed);
    a.Result() = Variant::Bool(success);
    return S_OK;
}

HRESULT CPellam32App::InfoBox(CallArgs& a)
{
    a.Result() = Variant::Bool(AutomationHost::Get().SetInfoBox(a.Bool(0)));
    return S_OK;
}

// Answers whether the bar was on before the call, so a macro can put it back later. FALSE also
// stands for a bar that could not be set.
HRESULT CPellam32App::StatusBar(CallArgs& a)
{
    bool wasOn = false;
    if (!AutomationHost::Get().SetStatusBarVisible(a.Bool(0), wasOn))
        wasOn = false;
    a.Result() = Variant::Bool(wasOn);
    return S_OK;
}

HRESULT CPellam32App::Version(CallArgs& a)
{
    a.Result() = Variant(QString::fromLatin1(kVersion));
    return S_OK;
}

HRESULT CPellam32App::Flavor(CallArgs& a)
{
    a.Result() = Variant(QString::fromLatin1(kFlavor));
    return S_OK;
}

void CPellam32App::SetVisible(bool visible)
{
    // Noted before the window is looked for, so the request is kept even when there is no main
    // window to show or hide.
    PellamServerModule::Instance().SetVisibilityRequest(visible ? 1 : 0);
    IAutomationHost& host = AutomationHost::Get();
    if (host.HasMainWindow())
        host.SetMainWindowVisible(visible);
}

HRESULT CPellam32App::Hide(CallArgs& a)
{
    // The argument means "hide", the opposite of what SetVisible takes: Hide(TRUE) calls
    // SetVisible(false).
    SetVisible(!a.Bool(0));
    return S_OK;
}

HRESULT CPellam32App::GetVisible(CallArgs& a)
{
    a.Result() = Variant::Bool(AutomationHost::Get().IsMainWindowVisible());
    return S_OK;
}

HRESULT CPellam32App::PutVisible(CallArgs& a)
{
    // A property assignment brings its new value as the last argument, hence the index from the
    // end.
    SetVisible(a.Bool(a.Count() - 1));
    return S_OK;
}

HRESULT CPellam32App::StatusBarMsg(CallArgs& a)
{
    const std::int16_t pane = a.I2(0), colour = a.I2(1);
    bool ok = false;
    // Checked before the table is indexed. The colours run from 0 to 10, so 1 is red (255, 0, 0),
    // while 11 or -1 leaves the bar alone and answers FALSE with S_OK.
    if (colour >= 0 && colour < std::ssize(kStatusColours) && pane >= 0) {
        const auto& c = kStatusColours[colour];
        ok = AutomationHost::Get().SetStatusBarPane(pane, c[0], c[1], c[2], a.Str(2));
    }
    a.Result() = Variant::Bool(ok);
    return S_OK;
}

HRESULT CPellam32App::ShowProgress(CallArgs& a)
{
    AutomationHost::Get().ShowProgress(a.I2(0));
    return S_OK;
}

HRESULT CPellam32App::Quit(CallArgs& a)
{
    // TRUE only when the window really closed (a cancelled save prompt keeps it).
    a.Result() = Variant::Bool(AutomationHost::Get().CloseMainWindow());
    return S_OK;
}

namespace {
// Cancelled: S_FALSE, and a hidden program says that nobody could choose.
HRESULT NoFileChosen(CallArgs& a)
{
    // S_FALSE is a success code, so a cancelled dialog raises no error in the client; the empty
    // string already set as the result tells it.
    if (!fw::MessageBoxService::IsHiddenMode()) return S_FALSE;
    return a.Decline(
        QStringLiteral("No file was chosen: a hidden program shows no file dialog. Pass the path "
                       "instead."));
}
} // namespace

HRESULT CPellam32App::ShowFileOpen(CallArgs& a)
{
    // name goes both ways: it carries the caller's proposal into the prompt and comes back with
    // the chosen name.
    QString name = a.Str(0);
    // Set before the prompt, so a cancelled dialog answers an empty string and not the proposed
    // name.
    a.Result() = Variant(QString());
    if (!AutomationHost::Get().PromptFileName(name, true)) return NoFileChosen(a);
    a.Result() = Variant(name);
    return S_OK;
}

HRESULT CPellam32App::ShowFileSaveAs(CallArgs& a)
{
    QString name = a.Str(0);
    a.Result() = Variant(QString());
    if (!AutomationHost::Get().PromptFileName(name, false)) return NoFileChosen(a);
    a.Result() = Variant(name);
    return S_OK;
}

HRESULT CPellam32App::SetNotify(CallArgs& a)
{
    // Accepts an object as a sink only after three steps: it must be an object at all, offer
    // Dispatch, and then either support IQVNotify or, lacking type information, know the member
    // ClosedWindow. A failure at any step answers E_NOINTERFACE and leaves the list unchanged.
    const Variant v = a[0].Deref();
    Unknown* object = v.UnknownVal();
    if (!object)
        return E_NOINTERFACE;
    auto* sink = dynamic_cast<Dispatch*>(object);
    if (!sink)
        return E_NOINTERFACE;
    // A sink of this process says so by its interface; a peer's sink by its members.
    bool isSink = sink->SupportsInterface(LibraryInterface("IQVNotify")->iid);
    // An object that has type information but not the interface is refused without being asked for
    // names.
    if (!isSink && !sink->TypeInfo()) {
        const QString names[] = {QStringLiteral("ClosedWindow")};
        DISPID id = DISPID_UNKNOWN;
        isSink = SUCCEEDED(sink->GetIDsOfNames(names, std::span<DISPID>(&id, 1)));
    }
    if (!isSink)
        return E_NOINTERFACE;
    // Entries are not compared with those already there, so a sink installed twice is called twice
    // for each event.
    Sinks().push_back(ComPtr<Dispatch>(sink));
    return S_OK;
}

HRESULT CPellam32App::SaveAll(CallArgs&)
{
    AutomationHost::Get().SaveAllModified();
    return S_OK;
}

// The CallRefusal must be built before the load: its constructor notes how many messages there
// were, and only later ones are told to the caller. Built after a failed load, it would miss the
// very messages that explain the failure.
HRESULT CPellam32App::LoadFactoryDefaults(CallArgs& a)
{
    // A caller that loaded nothing learns it with the reason: the defaults it relies on are not in place.
    const CallRefusal refusal;
    const QString ini = a.Str(0);
    if (AutomationHost::Get().LoadFactoryDefaults(ini)) return S_OK;
    // The text given here is used only when no message was recorded during the call. For a command
    // of the user in a visible program, Refuse answers S_OK even though the load failed.
    return refusal.Refuse(
        a, ini.isEmpty() ? QStringLiteral("The factory defaults could not be loaded from the controller.")
                         : QStringLiteral("The factory defaults could not be loaded from %1.").arg(ini));
}

void CPellam32App::NotifyNewWindow(IDataWindow* window)
{
    // With nobody listening, no window object is made.
    if (Sinks().empty())
        return;
    ComPtr<Dispatch> object;
    // A window that cannot be wrapped is passed over in silence, since a sink could do nothing
    // with a null object.
    if (FAILED(CreateDocWindowFor(window, object)) || !object)
        return;
    CallSinks(QStringLiteral("NewWindow"), Variant(object.Get()));
}

// Sends only the window's index, not an object as NewWindow does, because the window is on its way
// out.
void CPellam32App::NotifyClosedWindow(std::int32_t index) { CallSinks(QStringLiteral("ClosedWindow"), Variant(index)); }

std::size_t CPellam32App::SinkCount() { return Sinks().size(); }

// Also releases the list's references, so a sink that nobody else holds ends here.
void CPellam32App::ClearSinks() { Sinks().clear(); }

} // namespace automation
