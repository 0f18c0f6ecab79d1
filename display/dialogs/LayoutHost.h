// What the display dialogs (the Display Layout sheet and its pages, Brightness/Contrast,
// the info box, the label dialog), the calibration dialogs and the file-information sheet
// need of the data windows and the main frame, declared here so that they never reach
// up into the application: the application installs the implementation at start-up. A
// window is named by its frame widget, which the dialogs guard; every call answers for a
// widget that is no longer a data window as for none. User-interface thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class CDispInfo;
class CDrawObject;
class CGrafState;
class CPellamDoc;
class QWidget;

namespace fw {
class CWnd;
}

class ILayoutHost
{
public:
    virtual ~ILayoutHost() = default;
    // The main frame's display defaults (null without a main frame).
    virtual CGrafState* Defaults() = 0;
    // The remembered index of the last layout page (-1: none).
    virtual int LastLayoutPage() = 0;
    virtual void SetLastLayoutPage(int index) = 0;
    // The active MDI child when it is a data window, else null.
    virtual QWidget* ActiveDataWindow() = 0;
    // The window's display state; null when the widget is not an existing data window.
    virtual CDispInfo* WindowDispInfo(QWidget* window) = 0;
    virtual QString WindowTitle(QWidget* window) = 0;
    // Sets one display parameter through the window (it shows or hides its panes).
    virtual void SetWindowParam(QWidget* window, int32_t id, int32_t value) = 0;
    virtual void SendWindowCommand(QWidget* window, unsigned id, unsigned code) = 0;
    virtual void PostWindowCommand(QWidget* window, unsigned id) = 0;
    // Applies a change of the fixed-zoom flag of state to the window.
    virtual void ApplySizeToPicture(QWidget* window, const CDispInfo& state) = 0;
    // Replaces the window by one of the picture type on the same document; the new one.
    virtual QWidget* ConvertWindow(QWidget* window, int pictureType, const CDispInfo& state) = 0;
    // Rebuilds the window's intensity table from its document and marks the picture stale.
    virtual void UpdateWindowLut(QWidget* window) = 0;
    virtual void RedrawWindow(QWidget* window) = 0;
    // The defaults keep the window's placement (save-window-position on).
    virtual void SaveWindowState(QWidget* window) = 0;
    // The main window, parent of the sheet.
    virtual fw::CWnd* MainWindow() = 0;

    // ---- what the display tools need besides ----
    // Every data window, in the order of the window list.
    virtual std::vector<QWidget*> DataWindows() { return {}; }
    // The data window a private message names by its frame (the message's lParam).
    virtual QWidget* WindowOfMessage(std::intptr_t) { return nullptr; }
    // The window's index in scripts' Winds(n); -1 for none.
    virtual int WindowIndex(QWidget*) { return -1; }
    virtual CPellamDoc* WindowDocument(QWidget*) { return nullptr; }
    // The window's brightness or contrast changed: its intensity table and picture follow.
    virtual void BrightnessOrContrastChanged(QWidget*) {}
    virtual void SetPaletteType(QWidget*, int) {}
    virtual void SetPaletteFunction(QWidget*, int) {}
    virtual void RemoveAllDrawObjects(QWidget*) {}
    // The keyboard goes to the window.
    virtual void FocusWindow(QWidget*) {}

    // ---- what the calibration and peak dialogs need besides ----
    // The window's document has all its views updated with the hint.
    virtual void UpdateAllViews(QWidget*, std::intptr_t) {}
    // A drawing object of the kind added to the window's visible pane paneId; null when none.
    virtual CDrawObject* AddDrawObject(QWidget*, int, int) { return nullptr; }
};

void SetLayoutHost(ILayoutHost* host);
ILayoutHost* GetLayoutHost();
// The host's display defaults; null without a host.
CGrafState* LayoutDefaults();
