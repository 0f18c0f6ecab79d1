// CPrintWindow ("Pellam32.PrintWindow"): one print window as scripts and other
// programs drive it, a console of coloured lines over a print document it never
// owns (its pointer clears itself when the document goes). UI thread.
#pragma once

#include "platform/com/Dispatch.h"

#include <QString>

namespace documents {
class CPrintDoc;
class CPrintView;
} // namespace documents

namespace fw {
class CFrameWnd;
}

namespace automation {

class CPrintWindow : public com::DispatchImpl<CPrintWindow>
{
public:
    CPrintWindow();
    ~CPrintWindow() override;

    // Attaches the object to an open print document (the collection's GetAt).
    void Attach(documents::CPrintDoc* doc);
    documents::CPrintDoc* Document() const { return m_doc; }

    // The print-file template's title of a window opened here.
    static constexpr const char* kDefaultTitle = "Print Window";

    com::HRESULT Open(com::CallArgs& a);
    com::HRESULT Close(com::CallArgs& a);
    com::HRESULT SetPosition(com::CallArgs& a);
    com::HRESULT SetSize(com::CallArgs& a);
    com::HRESULT Print(com::CallArgs& a);
    com::HRESULT Clear(com::CallArgs& a);
    com::HRESULT SaveAs(com::CallArgs& a);
    com::HRESULT OpenFile(com::CallArgs& a);
    com::HRESULT GetHWnd(com::CallArgs& a);
    com::HRESULT SysCmd(com::CallArgs& a);
    com::HRESULT SetFont(com::CallArgs& a);
    com::HRESULT GetRichEditWnd(com::CallArgs& a);
    com::HRESULT GetTitle(com::CallArgs& a);
    com::HRESULT PutTitle(com::CallArgs& a);

    // The same operations for program code (the file-information sheet).
    com::HRESULT OpenWindow();
    // The print line: columns of blanks, line from 1, a colour reference (values with any
    // of the top eight bits set keep their low 16 bits) and the text.
    bool PrintLine(int column, int line, std::int32_t colour, const QString& text);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;

private:
    documents::CPrintView* View() const;
    fw::CFrameWnd* Frame() const;
    void Watch(documents::CPrintDoc* doc);

    documents::CPrintDoc* m_doc = nullptr;
};

// Registers the print window and its collection with the server module.
void RegisterPrintWindowClasses();

} // namespace automation
