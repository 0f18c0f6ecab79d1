// What the experiment setup sheet needs of the main window and the document
// manager: the window that owns it and receives its run commands, greying and
// restoring the main window while the sheet is in use, the second camera line's
// switch, the active pulser's exposure record and the data-file filters. The
// application installs its implementation at start-up (tests install their own).
// User-interface thread.
#pragma once

#include "experiment/NonGatedExposure.h"
#include "platform/framework/dialogs/FileDialog.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

class CDrawObject;
class QWidget;

namespace fw {
class CWnd;
}

class IExpSetupHost
{
public:
    virtual ~IExpSetupHost() = default;
    // The main window (the sheet's parent and the target of Acquire and Focus); may be null.
    virtual fw::CWnd* MainWindow() = 0;
    // False greys every menu-bar item, both toolbars and the Focus command, updates the
    // active document's views and redraws; true gives all of it back.
    virtual void EnableMainWindow(bool enable) = 0;
    // True when the program runs hidden under automation (no window may show).
    virtual bool IsHidden() = 0;
    // True when the cameras are reached through the second camera line's library.
    virtual bool IsZenluxMode() = 0;
    // Fills the record with the active pulser's exposure preferences; false (record
    // untouched) when no pulser is active.
    virtual bool ReadActivePulserRecord(NonGatedExposure* record) = 0;
    // One filter per data-file type, the default type's extension (".kxd") and its
    // filter index (from 1).
    virtual std::vector<fw::CFileDialog::Filter> DataFileFilters(QString* defaultExtension,
                                                                 int* defaultIndex) = 0;

    // The status bar's correction panes read the settings again.
    virtual void UpdateCorrectionStatus() {}

    // The photon-estimation sheet, modal as "Photon Estimation Setup"; false without one.
    virtual bool HasPhotonEstimationSetup() { return false; }
    virtual void OpenPhotonEstimationSetup(fw::CWnd*) {}

    // ---- the data windows, as the ROI pages see them (a host without them has none) ----
    struct DataWindowInfo
    {
        int32_t width = 0;       // the data's size in pixels
        int32_t height = 0;
        int32_t pictureType = 0; // the window's display picture type
        bool roiBoxOn = false;
        double left = 0, top = 0, right = 0, bottom = 0; // the ROI box, data units
    };
    // The active data window's widget (the page keeps it by a guarded reference), or null.
    virtual QWidget* ActiveDataWindow() { return nullptr; }
    // False when the widget is no data window (any more).
    virtual bool DescribeDataWindow(QWidget*, DataWindowInfo*) { return false; }
    // Switches the window's own ROI box off.
    virtual void SetRoiBoxOff(QWidget*) {}
    // Removes every drawing of the window's panes and redraws its document's views.
    virtual void RemoveDrawings(QWidget*) {}
    // Draws a rectangle (pixels, inclusive) into the image pane; false when it could not.
    virtual bool DrawRectangle(QWidget*, const QRect&, uint32_t) { return false; }
    // Has the image pane drawn again after drawings were added.
    virtual void RedrawDrawings(QWidget*) {}

    // ---- what Easy Bin needs besides ----
    // True while the widget is a data window.
    virtual bool IsDataWindow(QWidget*) { return false; }
    // A rectangle object added to the image pane, for the caller to place; null when none.
    virtual CDrawObject* AddImageRectangle(QWidget*) { return nullptr; }
    // Removes an object added so and has the image pane painted again.
    virtual void RemoveImageObject(QWidget*, CDrawObject*) {}
    // Has the image pane painted again.
    virtual void InvalidateImagePane(QWidget*) {}
    // Acquire into the experiment's run document, as the main frame's Acquire does.
    virtual void Acquire() {}
};

// The installed host, or null.
IExpSetupHost* GetExpSetupHost();
void SetExpSetupHost(IExpSetupHost* host);
