// The print-window object over the print-file template and its views.
#include "automation/documents/PrintWindow.h"
#include "automation/CallRefusal.h"

#include "automation/documents/PrintWindows.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "documents/PrintDoc.h"
#include "documents/PrintView.h"
#include "platform/com/SafeArray.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/WinApp.h"

#include <array>

namespace automation {

using namespace com;
using documents::CPrintDoc;
using documents::CPrintView;

namespace {

// Lets a script drive one print window through a table that ties member names to methods. The one
// piece of state is m_doc, and View() and Frame() work out the window from it on each call. Every
// change of document goes through Watch(), which moves the document's registration along with the
// pointer. Print and Clear open a window when there is none, while the other members cope with its
// absence themselves, mostly by answering OLE_E_BLANK. Members that report success store False or
// an empty value first, so an early return leaves a defined result.
constexpr MemberBinding<CPrintWindow> kBindings[] = {
    {"Open", INVOKE_FUNC, &CPrintWindow::Open},
    {"Close", INVOKE_FUNC, &CPrintWindow::Close},
    {"SetPosition", INVOKE_FUNC, &CPrintWindow::SetPosition},
    {"SetSize", INVOKE_FUNC, &CPrintWindow::SetSize},
    {"Print", INVOKE_FUNC, &CPrintWindow::Print},
    {"Clear", INVOKE_FUNC, &CPrintWindow::Clear},
    {"SaveAs", INVOKE_FUNC, &CPrintWindow::SaveAs},
    {"OpenFile", INVOKE_FUNC, &CPrintWindow::OpenFile},
    {"GetHWnd", INVOKE_FUNC, &CPrintWindow::GetHWnd},
    {"SysCmd", INVOKE_FUNC, &CPrintWindow::SysCmd},
    {"SetFont", INVOKE_FUNC, &CPrintWindow::SetFont},
    {"GetRichEditWnd", INVOKE_FUNC, &CPrintWindow::GetRichEditWnd},
    {"Title", INVOKE_PROPERTYGET, &CPrintWindow::GetTitle},
    {"Title", INVOKE_PROPERTYPUT, &CPrintWindow::PutTitle},
};

// The template of print files ("Pellam.PrintFile").
fw::CDocTemplate* PrintTemplate()
{
    // Null when there is no application object, no document manager or no template with that id;
    // OpenWindow and OpenFile both test for it.
    fw::CWinApp* app = fw::AfxGetApp();
    if (!app || !app->GetDocManager())
        return nullptr;
    for (fw::CDocTemplate* t : app->GetDocManager()->GetTemplates()) {
        QString id;
        if (t->GetDocString(id, fw::CDocTemplate::regFileTypeId) &&
            id.compare(QLatin1String("Pellam.PrintFile"), Qt::CaseInsensitive) == 0)
            return t;
    }
    return nullptr;
}

} // namespace

CPrintWindow::CPrintWindow() : DispatchImpl(LibraryInterface("IPrintWindow"), kBindings) {}

CPrintWindow::~CPrintWindow()
{
    // The document holds the address of m_doc, not a copy of its value. Left registered, it would
    // later write into a destroyed object.
    if (m_doc)
        m_doc->RemoveWatcher(&m_doc);
}

std::span<const Guid> CPrintWindow::ErrorInfoInterfaces() const
{
    // The returned span only points at the array, so the array must be static to outlive the call.
    static const Guid ids[] = {LibraryInterface("IPrintWindow")->iid};
    return ids;
}

void CPrintWindow::Watch(CPrintDoc* doc)
{
    // The old document must be told before m_doc is overwritten, since afterwards nothing here
    // could reach it. Passing null just detaches.
    if (m_doc)
        m_doc->RemoveWatcher(&m_doc);
    m_doc = doc;
    if (m_doc)
        m_doc->AddWatcher(&m_doc);
}

void CPrintWindow::Attach(CPrintDoc* doc) { Watch(doc); }

CPrintView* CPrintWindow::View() const { return m_doc ? m_doc->GetView() : nullptr; }

fw::CFrameWnd* CPrintWindow::Frame() const
{
    CPrintView* view = View();
    return view ? view->GetParentFrame() : nullptr;
}

HRESULT CPrintWindow::OpenWindow()
{
    // One object holds one window, so opening again succeeds without making a second.
    if (m_doc)
        return S_OK;
    fw::CDocTemplate* print = PrintTemplate();
    auto* doc = print ? dynamic_cast<CPrintDoc*>(print->OpenDocumentFile(QString(), TRUE)) : nullptr;
    // S_FALSE is a success code that FAILED() does not catch, which is why Print and Clear compare
    // the result with S_OK.
    if (!doc)
        return S_FALSE;
    doc->SetTitle(QString::fromLatin1(kDefaultTitle));
    Watch(doc);
    return S_OK;
}

HRESULT CPrintWindow::Open(CallArgs&) { return OpenWindow(); }

HRESULT CPrintWindow::Close(CallArgs&)
{
    // The local copy is needed because Watch(nullptr) clears m_doc. Detaching comes first, as
    // closing may destroy the document. With nothing open, the call still succeeds.
    if (CPrintDoc* doc = m_doc) {
        Watch(nullptr);
        doc->OnCloseDocument();
    }
    return S_OK;
}

HRESULT CPrintWindow::SetPosition(CallArgs& a)
{
    a.Result() = Variant::Bool(false);
    fw::CFrameWnd* frame = Frame();
    if (!frame)
        return OLE_E_BLANK;
    // The rectangle is read only for its size, which a move has to pass on unchanged.
    const QRect r = frame->GetWindowRect();
    frame->MoveWindow(a.I4(0), a.I4(1), r.width(), r.height(), TRUE);
    a.Result() = Variant::Bool(true);
    return S_OK;
}

HRESULT CPrintWindow::SetSize(CallArgs& a)
{
    a.Result() = Variant::Bool(false);
    fw::CFrameWnd* frame = Frame();
    if (!frame)
        return OLE_E_BLANK;
    const int width = a.I4(0);
    const int height = a.I4(1);
    if (width < 0 || height < 0)
        return E_INVALIDARG;
    // About the centre: each side moves by half the change.
    const QRect r = frame->GetWindowRect();
    // pos() is relative to the parent widget, and r supplies only the old size. A 400 by 300
    // window at (100, 80) set to 600 by 200 moves to x = 100 - 200 / 2 = 0 and y = 80 + 100 / 2 =
    // 130. Odd changes are halved towards zero, so growing by 5 moves the corner by 2.
    QWidget* w = frame->GetSafeHwnd();
    const QPoint topLeft = w ? w->pos() : QPoint();
    frame->MoveWindow(topLeft.x() - (width - r.width()) / 2, topLeft.y() - (height - r.height()) / 2, width, height,
                      TRUE);
    a.Result() = Variant::Bool(true);
    return S_OK;
}

bool CPrintWindow::PrintLine(int column, int line, std::int32_t colour, const QString& text)
{
    CPrintView* view = View();
    if (!view)
        return false;
    // 0x00FF1234 passes unchanged, but 0x01FF1234 becomes 0x1234 and so loses its blue byte. A
    // colour of -1 ends as 0xFFFF, which is yellow, not white.
    std::uint32_t c = static_cast<std::uint32_t>(colour);
    if (c & 0xFF000000u)
        c &= 0xFFFFu;
    // The record lives on the stack and travels by address. That works because SendMessage returns
    // only after the message is handled; a posted message would find it gone.
    documents::PrintLineRecord record{column, line, static_cast<gdi::COLORREF>(c), text};
    return view->SendMessage(documents::WM_PRINTVIEW_WRITELINE, 0, reinterpret_cast<fw::LPARAM>(&record)) != 0;
}

HRESULT CPrintWindow::Print(CallArgs& a)
{
    a.Result() = Variant::Bool(false);
    // When no window can be opened, the S_FALSE from OpenWindow goes to the caller and the result
    // stays False.
    if (!m_doc)
        if (const HRESULT hr = OpenWindow(); hr != S_OK)
            return hr;
    // Scripts may pass the array by reference, so it is dereferenced before its type is tested.
    // Only a one-dimensional array of variants is taken, and a single string is a type mismatch.
    const Variant stuff = a[3].Deref();
    const SafeArray* array = stuff.IsArray() ? stuff.ArrayVal() : nullptr;
    if (!array || array->ElementType() != VT_VARIANT || array->Dims() != 1)
        return DISP_E_TYPEMISMATCH;
    std::int32_t lower = 0;
    std::int32_t upper = -1;
    if (const HRESULT hr = array->GetLBound(1, lower); FAILED(hr))
        return hr;
    if (const HRESULT hr = array->GetUBound(1, upper); FAILED(hr))
        return hr;
    QString text;
    // Both bounds are inclusive and the lower one need not be 0. An array with no elements skips
    // the loop and prints an empty text.
    for (std::int32_t i = lower; i <= upper; ++i) {
        Variant element;
        const std::array<std::int32_t, 1> index{i};
        // The whole text is built before anything is printed, so an element that cannot be read or
        // converted leaves the window's lines as they were.
        if (const HRESULT hr = array->GetElement(index, element); FAILED(hr))
            return hr;
        QString part;
        if (const HRESULT hr = element.Deref().ToString(part); FAILED(hr))
            return hr;
        text += part;
    }
    a.Result() = Variant::Bool(PrintLine(a.I2(0), a.I2(1), a.I4(2), text));
    return S_OK;
}

HRESULT CPrintWindow::Clear(CallArgs&)
{
    if (!m_doc)
        if (const HRESULT hr = OpenWindow(); hr != S_OK)
            return hr;
    // m_doc is set here: either it was already, or OpenWindow returned S_OK. The views are updated
    // after the contents go, and the null sender leaves none of them out.
    m_doc->DeleteContents();
    m_doc->UpdateAllViews(nullptr, 0, nullptr);
    return S_OK;
}

HRESULT CPrintWindow::SaveAs(CallArgs& a)
{
    a.Result() = Variant::Bool(false);
    if (!m_doc)
        return a.Refuse(OLE_E_BLANK,
                        QStringLiteral("SaveAs has no print window to save: OpenFile or Print first."));
    const QString name = a.Str(0);
    // An empty name would ask for one: nobody may be there to answer.
    if (name.isEmpty()) return a.Refuse(E_INVALIDARG, QStringLiteral("SaveAs needs a file name."));
    const CallRefusal refusal;
    const bool saved = m_doc->DoSave(name, TRUE) != FALSE;
    a.Result() = Variant::Bool(saved);
    return saved ? S_OK : refusal.Refuse(a, QStringLiteral("%1 could not be saved.").arg(name));
}

HRESULT CPrintWindow::OpenFile(CallArgs& a)
{
    a.Result() = Variant::Bool(false);
    // An object that already has a document keeps it: the named file is not opened, and the caller
    // sees S_OK with a False result.
    if (m_doc)
        return S_OK;
    fw::CDocTemplate* print = PrintTemplate();
    const QString name = a.Str(0);
    if (name.isEmpty()) return a.Decline(QStringLiteral("OpenFile needs a file name."));
    const CallRefusal refusal;
    auto* doc = print ? dynamic_cast<CPrintDoc*>(print->OpenDocumentFile(name, TRUE)) : nullptr;
    if (!doc) {
        const HRESULT hr = refusal.Refuse(a, QStringLiteral("%1 could not be opened.").arg(name));
        // Refuse may hand back S_OK; S_FALSE then keeps a failed open distinct from a successful
        // one.
        return hr == S_OK ? S_FALSE : hr;
    }
    Watch(doc);
    a.Result() = Variant::Bool(true);
    return S_OK;
}

HRESULT CPrintWindow::GetHWnd(CallArgs& a)
{
    fw::CFrameWnd* frame = Frame();
    // Without a window the answer is 0 with S_OK, so a script can test for a window without
    // raising an error.
    a.Result() = Variant(frame ? frame->GetWindowNumber() : std::int32_t{0});
    return S_OK;
}

HRESULT CPrintWindow::SysCmd(CallArgs& a)
{
    a.Result() = Variant(std::int32_t{0});
    fw::CFrameWnd* frame = Frame();
    if (!frame)
        return OLE_E_BLANK;
    // The second argument is optional and counts as 0 when left out. The reply is cut to 32 bits
    // for the script.
    const fw::LRESULT result = frame->SendMessage(fw::WM_SYSCOMMAND, static_cast<fw::WPARAM>(a.I4(0)),
                                                  static_cast<fw::LPARAM>(a.IsMissing(1) ? 0 : a.I4(1)));
    a.Result() = Variant(static_cast<std::int32_t>(result));
    return S_OK;
}

HRESULT CPrintWindow::SetFont(CallArgs& a)
{
    a.Result() = Variant::Bool(false);
    CPrintView* view = View();
    if (!view)
        return OLE_E_BLANK;
    const QString face = a.Str(0);
    const std::int32_t points = a.I4(1);
    // Unusable fonts are turned down quietly: the result is False but the call succeeds, unlike a
    // negative size in SetSize. Sizes from 1 to 1638 are accepted.
    if (face.isEmpty() || points <= 0 || points > 1638)
        return S_OK;
    view->SetDefaultFont(face, points);
    a.Result() = Variant::Bool(true);
    return S_OK;
}

HRESULT CPrintWindow::GetRichEditWnd(CallArgs& a)
{
    a.Result() = Variant(std::int32_t{0});
    CPrintView* view = View();
    if (!view)
        return OLE_E_BLANK;
    // The view is the rich-edit control itself.
    a.Result() = Variant(view->GetWindowNumber());
    return S_OK;
}

HRESULT CPrintWindow::GetTitle(CallArgs& a)
{
    a.Result() = Variant(QString());
    fw::CFrameWnd* frame = Frame();
    if (!frame)
        return OLE_E_BLANK;
    a.Result() = Variant(frame->GetWindowText());
    return S_OK;
}

HRESULT CPrintWindow::PutTitle(CallArgs& a)
{
    fw::CFrameWnd* frame = Frame();
    if (!frame)
        return OLE_E_BLANK;
    const QString title = a.Str(a.Count() - 1);
    // A frame can only be found through m_doc, so the pointer is not null here. The caption is set
    // as well because GetTitle reads the frame, not the document.
    m_doc->SetTitle(title);
    frame->SetWindowText(title);
    return S_OK;
}

void RegisterPrintWindowClasses()
{
    // Each creator makes a fresh object on every call, and a new print window starts without a
    // document.
    auto& module = PellamServerModule::Instance();
    module.SetClassCreator(QStringLiteral("PrintWindow"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CPrintWindow);
        return S_OK;
    });
    module.SetClassCreator(QStringLiteral("PrintWindows"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CPrintWindows);
        return S_OK;
    });
}

} // namespace automation
