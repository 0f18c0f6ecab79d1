// CPellam32App ("Pellam32.Pellam32App"): the program's main window for
// clients and macros (visibility, quit, rectangle, status and progress bars,
// info box, open documents, file dialogs, factory defaults) and the one list
// of notification sinks that hear of new and closed data windows. Instances
// keep no state of their own. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

#include <vector>

namespace automation {

class IDataWindow;

class CPellam32App : public com::DispatchImpl<CPellam32App>
{
public:
    CPellam32App();

    static constexpr const char* kVersion = "2.5.8.1";
    static constexpr const char* kFlavor = "Lumetra/32";

    com::HRESULT ShowDemoBox(com::CallArgs& a);
    com::HRESULT GetAppWnd(com::CallArgs& a);
    com::HRESULT GetAppRectangle(com::CallArgs& a);
    com::HRESULT GetAppRect(com::CallArgs& a);
    com::HRESULT CountOpenDocs(com::CallArgs& a);
    com::HRESULT CloseOpenDocs(com::CallArgs& a);
    com::HRESULT InfoBox(com::CallArgs& a);
    com::HRESULT StatusBar(com::CallArgs& a);
    com::HRESULT RectTop(com::CallArgs& a);
    com::HRESULT RectLeft(com::CallArgs& a);
    com::HRESULT RectBottom(com::CallArgs& a);
    com::HRESULT RectRight(com::CallArgs& a);
    com::HRESULT Version(com::CallArgs& a);
    com::HRESULT Flavor(com::CallArgs& a);
    com::HRESULT Hide(com::CallArgs& a);
    com::HRESULT StatusBarMsg(com::CallArgs& a);
    com::HRESULT ShowProgress(com::CallArgs& a);
    com::HRESULT Quit(com::CallArgs& a);
    com::HRESULT GetVisible(com::CallArgs& a);
    com::HRESULT PutVisible(com::CallArgs& a);
    com::HRESULT ShowFileOpen(com::CallArgs& a);
    com::HRESULT ShowFileSaveAs(com::CallArgs& a);
    com::HRESULT SetNotify(com::CallArgs& a);
    com::HRESULT SaveAll(com::CallArgs& a);
    com::HRESULT LoadFactoryDefaults(com::CallArgs& a);
    com::HRESULT SGetAppRect(com::CallArgs& a);
    com::HRESULT SCloseOpenDocs(com::CallArgs& a);

    // put_Visible's work, also for the second start of the program.
    static void SetVisible(bool visible);
    // Closes the documents after the save prompts; the number closed and whether none is left.
    static void CloseOpenDocuments(std::int16_t& closed, bool& success);

    // Called by the data window once it is set up / while it closes.
    static void NotifyNewWindow(IDataWindow* window);
    static void NotifyClosedWindow(std::int32_t index);
    // The installed sinks (tests, diagnostics).
    static std::size_t SinkCount();
    static void ClearSinks();

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;
};

} // namespace automation
