// What the automation objects ask of the application shell: the open
// documents in template order, opening data documents by name or from a
// description, closing them, the main window and the list of data windows.
// The application installs its host at start-up; until then a host over the
// framework's document manager answers. User-interface thread.
#pragma once

#include "platform/com/Dispatch.h"

#include <QString>
#include <cstdint>
#include <vector>

class CDispInfo;
class CDisplayDib;
class CPellamDoc;
class QWidget;
struct NewFileInfo;

namespace fw {
class CDocument;
}

namespace automation {

// One data window as the DocWindow objects reach it. The window owns itself;
// objects register a link (the address of their pointer) and the window sets
// every registered link to null when it is destroyed.
// Display parameters by DI_PARAM id (a window's display state, or the
// program's display defaults): getters answer true when the id has a value of
// that kind; setters answer 1 when they took the value.
class IDisplayParams
{
public:
    virtual ~IDisplayParams() = default;
    virtual bool GetDIParam(std::int32_t id, std::int32_t& value) = 0;
    virtual bool GetDIDoubleParam(std::int32_t id, double& value) = 0;
    virtual bool GetDIStringParam(std::int32_t id, QString& value) = 0;
    virtual int SetDIParam(std::int32_t id, std::int32_t value) = 0;
    virtual int SetDIDoubleParam(std::int32_t id, double value) = 0;
    virtual int SetDIStringParam(std::int32_t id, const QString& value) = 0;
    // The display state behind the parameters (cursor, calibration, display
    // bitmap); null when there is none.
    virtual CDispInfo* DisplayState() { return nullptr; }
};

class IDataWindow : public IDisplayParams
{
public:
    virtual void AddObjectLink(IDataWindow** link) = 0;
    virtual void RemoveObjectLink(IDataWindow** link) = 0;

    // The data document shown; null when the window shows none.
    virtual CPellamDoc* GetDocument() = 0;

    // Rectangle in MDI-client coordinates.
    virtual void GetPosition(int& top, int& left, int& bottom, int& right) = 0;
    // Moves, sizes, shows and raises the window.
    virtual void SetPosition(int top, int left, int bottom, int right) = 0;
    // Another window on the same document with that picture type; null when none opened.
    virtual IDataWindow* CloneWindow(int pictureType) = 0;
    // Redraws every view of the window's document with the hint.
    virtual void UpdateAllViews(std::intptr_t hint) = 0;
    // Destroys the window (the links are cleared on the way).
    virtual void Close() = 0;
    // Posts a command to the window (zoom commands).
    virtual void PostCommand(unsigned id) = 0;
    // Activates the window among the MDI children, then sends the main window the command.
    virtual void ActivateAndSendMainCommand(unsigned id) = 0;
    virtual bool IsVisible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsFloating() = 0;
    virtual void SetFloating(bool floating) = 0;
    virtual std::int32_t WindowHandle() = 0;
    virtual QString Title() = 0;
    virtual void SetTitle(const QString& title) = 0;
    virtual void ScrollTo(int x, int y) = 0;
    // Foreground, top, focus.
    virtual void Activate() = 0;
    // The cursor moved to window coordinates, drawn before and after.
    virtual void MoveCursor(double x, double y) = 0;
    // The window's ROI rectangle (the main view's tracker follows).
    virtual void SetROIPos(double top, double left, double bottom, double right) = 0;
    // The zero-based position in the program's list of data windows.
    virtual std::int32_t IndexOfDataWindow() = 0;

    // ---- reached by the cursor and colour-table objects ----
    // The colour-bar pane's own bitmap; null without one.
    virtual CDisplayDib* ColorBarDib() { return nullptr; }
    // The frame window, in which palettes are realised; null when it has none.
    virtual QWidget* FrameWidget() { return nullptr; }
    // Invalidates (erasing) the view of splitter pane 0-11 (2 colour bar, 5 image).
    virtual void InvalidatePane(int) {}
    // Sends the main window WM_CURSOR_MOVED with this window.
    virtual void NotifyCursorMoved() {}
};

class IAutomationHost
{
public:
    virtual ~IAutomationHost() = default;

    // Every open document (data, text, print, macro): templates in
    // registration order, each template's documents in its order.
    virtual std::vector<fw::CDocument*> OpenDocuments() const;
    // Opens the named file (info null) or creates a new document from info,
    // with a window shown when makeVisible; keeps the in-use count. Null when
    // nothing came back (the shell has told the user why).
    virtual CPellamDoc* OpenDataDocument(const QString& name, const NewFileInfo* info, bool makeVisible);
    // Closes one document and its windows without asking.
    virtual void CloseDocument(fw::CDocument* doc);
    // The standard save prompts for every modified document; false when cancelled.
    virtual bool SaveAllModified();
    // Closes every document without asking.
    virtual void CloseAllDocuments(bool endSession);
    // A document that must outlive a close-all: the macro document of a running macro.
    virtual bool IsBusyMacroDocument(fw::CDocument* doc) const;
    virtual bool HasMainWindow() const;
    virtual bool IsMainWindowVisible() const;
    // Dispatches waiting messages, then runs the idle work.
    virtual void PumpMessagesAndIdle();
    // The document manager's default data-file type (docType 1, 2 or 3).
    virtual int DefaultDataFileType() const { return 1; }

    // ---- the main frame, as the application object drives it ----
    virtual std::int32_t MainWindowHandle() const { return 0; }
    // The main window's client area in screen coordinates; zeros without a window.
    virtual void MainClientRect(std::int32_t& top, std::int32_t& left, std::int32_t& bottom, std::int32_t& right) const
    {
        top = left = bottom = right = 0;
    }
    // Shows (normal, owned pop-ups too, raised, message boxes allowed) or hides
    // the application (message boxes suppressed).
    virtual void SetMainWindowVisible(bool visible);
    // A message box with OK, then the main window active again.
    virtual void ShowMessageBox(const QString& text);
    // Opens or closes the info box; whether it was open.
    virtual bool SetInfoBox(bool on);
    // Shows or hides the status bar at once; false when there is none (wasOn untouched).
    virtual bool SetStatusBarVisible(bool on, bool& wasOn);
    // Pane text in an owner-drawn colour; false when the pane does not exist.
    virtual bool SetStatusBarPane(int pane, std::uint8_t red, std::uint8_t green, std::uint8_t blue, const QString& text);
    // 0 removes the progress bar, else creates it when absent and sets its position.
    virtual void ShowProgress(int percent);
    // The normal close of the main window (save prompts included); true when it closed.
    virtual bool CloseMainWindow();
    // The file dialog with the templates' filters; false when cancelled.
    virtual bool PromptFileName(QString& name, bool openDialog);
    // Factory defaults from the named INI file, or from the current controller's NVRAM when empty;
    // false when nothing was loaded.
    virtual bool LoadFactoryDefaults(const QString& iniFile);

    // The program's data windows in their list order; the active one (null when
    // the active MDI child shows no data).
    virtual std::vector<IDataWindow*> DataWindows() const { return {}; }
    virtual IDataWindow* ActiveDataWindow() const { return nullptr; }
    // The program's display defaults; null without a main frame.
    virtual IDisplayParams* DisplayDefaults() const { return nullptr; }
    // Sends the main window a command (tiling, cascading).
    virtual void SendMainCommand(unsigned) {}
    // The windows of one document in the order of its views.
    virtual std::vector<IDataWindow*> WindowsOfDocument(CPellamDoc* doc) const;
};

class AutomationHost
{
public:
    // The installed host; the framework host when none is installed.
    static IAutomationHost& Get();
    // Installs a host the caller keeps alive; null restores the default. Returns the previous one.
    static IAutomationHost* Install(IAutomationHost* host);
};

// The program's data documents (native, TIFF, 8-bit TIFF) in collection order.
std::vector<CPellamDoc*> OpenDataDocuments();

// Closes every open document except the macro document of a running macro and
// the run document of an active acquisition; nothing is asked.
void CloseAllDocumentsKeepingBusy();

} // namespace automation
