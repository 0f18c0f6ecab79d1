// The main frame's side of the experiment setup sheet: its parent, greying the
// menus and toolbars while it is in use, the data-file filters of its file
// dialog, and the sheet's creation for scripts ("Pellam32.ExpSetupUI").
// User-interface thread.
#include "app/application/AppServices.h"
#include "app/application/PellamApp.h"
#include "app/application/PellamDocMgr.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/HardwareStartup.h"
#include "app/mainframe/MainFrame.h"
#include "automation/server/PellamObjectFactory.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "display/DrawObjects.h"
#include "documents/PellamDoc.h"
#include "experiment/setup/ExpSetupHost.h"
#include "experiment/setup/ppExpSetADC.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/CommandEnable.h"
#include "platform/com/Dispatch.h"
#include "platform/gdi/Color.h"
#include "processing/improc/psPhotonEstimation.h"
#include "ui/CommandIds.h"

#include <QAction>
#include <QMenuBar>
#include <QPointer>

namespace appsvc {

namespace {

constexpr fw::UINT kFocusCommand = cmd::Focus;

// Unlike a plain forwarder this host remembers things between calls: whether Focus was enabled
// when the sheet took over, and the rectangle drawn last with its window. The calls that use this
// memory therefore depend on their order.
class AppExpSetupHost : public IExpSetupHost
{
public:
    fw::CWnd* MainWindow() override { return MainFrame; }

    bool HasPhotonEstimationSetup() override { return true; }
    void OpenPhotonEstimationSetup(fw::CWnd* parent) override
    {
        // The sheet lives on the stack and DoModal() returns only when it is closed, so it needs
        // no owner beyond this function.
        CpsPhotonEstimation sheet(QStringLiteral("Photon Estimation Setup"), parent, 0);
        sheet.DoModal();
    }

    // Works as a pair: a call with false when the sheet opens, one with true when it closes. The
    // calls must alternate, because a second false in a row would record Focus as disabled by the
    // first one, and the later true would leave it off.
    void EnableMainWindow(bool enable) override
    {
        if (!MainFrame || !MainFrame->IsWindow()) return;
        // Only the top-level entries of the menu bar are switched; the commands inside the menus
        // keep their own states.
        if (QMenuBar* bar = MainFrame->GetMenuBar())
            for (QAction* item : bar->actions())
                item->setEnabled(enable);
        MainFrame->EnableMainToolBar(enable);
        MainFrame->EnableCustomToolBar(enable);
        if (!enable) {
            // The state is saved before it is changed. If Focus was already off, false is
            // remembered and the closing call leaves it off instead of enabling a command that was
            // not available before.
            m_focusWasEnabled = IsCommandEnabled(kFocusCommand);
            SetCommandEnable(kFocusCommand, FALSE);
        } else if (m_focusWasEnabled) {
            SetCommandEnable(kFocusCommand, TRUE);
        }
        // A null sender means that no view is left out of the update.
        if (auto* window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow()))
            if (CPellamDoc* doc = window->GetDataDocument()) doc->UpdateAllViews(nullptr, -2);
        if (QWidget* w = MainFrame->GetSafeHwnd()) w->update();
    }

    // True only while a hidden start is still in effect: the program was started hidden, the main
    // window exists and it is not visible now. Once automation shows the window the answer turns
    // false. No application or no window also gives false.
    bool IsHidden() override
    {
        CPellamApp* app = GetPellamApp();
        return app && app->StartedHidden() && MainFrame && MainFrame->GetSafeHwnd() &&
               !MainFrame->GetSafeHwnd()->isVisible();
    }

    bool IsZenluxMode() override
    {
        CPellamApp* app = GetPellamApp();
        return app && app->IsZenluxMode() != 0;
    }

    // This program drives no timing generator's exposure preferences yet.
    bool ReadActivePulserRecord(NonGatedExposure*) override { return false; }

    std::vector<fw::CFileDialog::Filter> DataFileFilters(QString* defaultExtension,
                                                         int* defaultIndex) override
    {
        std::vector<fw::CFileDialog::Filter> list;
        CPellamApp* app = GetPellamApp();
        auto* manager = app ? dynamic_cast<CPellamDocMgr*>(app->GetDocManager()) : nullptr;
        // The list stays empty and neither output is written, so callers should set their defaults
        // before the call.
        if (!manager) return list;
        int index = 1;
        QString extension;
        for (const QString& f : manager->BuildPromptFilters(nullptr, FALSE, &index, &extension)) {
            // The pattern is what stands in the last pair of brackets, so brackets in the
            // description do no harm. In "Data (old) (*.dat)" the last " (" is at 10, mid(12)
            // gives "*.dat)" and dropping one character leaves "*.dat". Text without " (" gets the
            // pattern "*". The whole text remains the label.
            const qsizetype open = f.lastIndexOf(QLatin1String(" ("));
            list.push_back({f, open >= 0 ? f.mid(open + 2).chopped(1) : QStringLiteral("*")});
        }
        if (defaultExtension) *defaultExtension = extension;
        if (defaultIndex) *defaultIndex = index;
        return list;
    }

    void UpdateCorrectionStatus() override
    {
        if (MainFrame) MainFrame->UpdateCorrectionStatus();
    }

    QWidget* ActiveDataWindow() override
    {
        auto* frame = MainFrame ? dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow()) : nullptr;
        return frame ? frame->GetSafeHwnd() : nullptr;
    }

    // Fills info for a data window that has both a display state and a document. All the checks
    // come before the first write, so on false info is unchanged.
    bool DescribeDataWindow(QWidget* window, DataWindowInfo* info) override
    {
        CSplitFrame* frame = FrameOf(window);
        CDispInfo* disp = frame ? frame->GetDispInfo() : nullptr;
        CPellamDoc* doc = frame ? frame->GetDataDocument() : nullptr;
        if (!disp || !doc || !info) return false;
        const auto size = doc->GetDimensions();
        info->width = size[0];
        info->height = size[1];
        // Starts at 0 because the result of the read is not checked; 0 is reported if the read
        // leaves it alone.
        int32_t type = 0;
        frame->GetDIParamValue(DI_PICTURE_TYPE, type);
        info->pictureType = type;
        info->roiBoxOn = disp->GetRoiBoxOn() != 0;
        // The box is copied whether or not it is switched on, so the caller must look at roiBoxOn
        // before using the coordinates.
        const CDRect& box = disp->Roi().box;
        info->left = box.left;
        info->top = box.top;
        info->right = box.right;
        info->bottom = box.bottom;
        return true;
    }

    void SetRoiBoxOff(QWidget* window) override
    {
        if (CSplitFrame* frame = FrameOf(window))
            if (CDispInfo* disp = frame->GetDispInfo()) disp->SetROIBoxOn(FALSE);
    }

    void RemoveDrawings(QWidget* window) override
    {
        CSplitFrame* frame = FrameOf(window);
        // Forgotten before the window is looked up, so it happens even when the window has closed.
        // Keeping it would leave a pointer to an object that is about to be removed.
        m_lastDrawn = nullptr;
        if (!frame) return;
        frame->RemoveAllDrawObjects();
        if (CPellamDoc* doc = frame->GetDataDocument()) doc->UpdateAllViews(nullptr, -2);
    }

    // Adds a rectangle to the data pane and remembers it for RedrawDrawings(); nothing is
    // repainted here. The frame holds the object, and this host only points to it.
    bool DrawRectangle(QWidget* window, const QRect& rect, uint32_t rgb) override
    {
        CSplitFrame* frame = FrameOf(window);
        auto* object = frame ? static_cast<CDrawObject*>(
                                   frame->AddDrawObject(CDrawObject::KIND_RECT, CSplitFrame::kDataPane))
                             : nullptr;
        if (!object) return false;
        object->SetPosition(CDPoint3(rect.x(), rect.y(), 0));
        // The extent is a size, not the opposite corner: QRect(10, 20, 30, 40) gives position 10,
        // 20 and extent 30, 40.
        object->SetExtent(CDPoint3(rect.width(), rect.height(), 0));
        // rgb has red in the third byte and blue in the lowest, the reverse of a COLORREF, so it
        // is taken apart and rebuilt. 0xFF8000 gives red 255, green 128, blue 0.
        object->SetColor(gdi::RGB(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF));
        m_lastDrawn = object;
        m_lastDrawnWindow = window;
        return true;
    }

    bool IsDataWindow(QWidget* window) override { return FrameOf(window) != nullptr; }
    // Unlike DrawRectangle() this neither places the rectangle nor remembers it. The caller keeps
    // the pointer, sets it up and gives it back through RemoveImageObject(). Null means that the
    // window is no data window or took no object.
    CDrawObject* AddImageRectangle(QWidget* window) override
    {
        CSplitFrame* frame = FrameOf(window);
        return frame ? static_cast<CDrawObject*>(frame->AddDrawObject(CDrawObject::KIND_RECT, CSplitFrame::kDataPane))
                     : nullptr;
    }
    void RemoveImageObject(QWidget* window, CDrawObject* object) override
    {
        if (CSplitFrame* frame = FrameOf(window); frame && object) {
            frame->RemoveDrawObject(object, CSplitFrame::kDataPane);
            // Repainted after the removal; the other way round would ask for a pane that still
            // contains the object.
            frame->InvalidatePane(CSplitFrame::kDataPane);
        }
    }
    void InvalidateImagePane(QWidget* window) override
    {
        if (CSplitFrame* frame = FrameOf(window)) frame->InvalidatePane(CSplitFrame::kDataPane);
    }
    void Acquire() override { RunAcquire(nullptr); }

    void RedrawDrawings(QWidget* window) override
    {
        // The object drawn last is used only while its window is the one it was drawn in.
        if (m_lastDrawn && m_lastDrawnWindow == window && FrameOf(window)) m_lastDrawn->InvalidateOwner();
        // Cleared after use, so a second call does nothing until DrawRectangle() has drawn again.
        m_lastDrawn = nullptr;
    }

private:
    // The data window whose widget this is; null for a window closed meanwhile.
    static CSplitFrame* FrameOf(QWidget* window)
    {
        // The permanent lookup finds only windows the framework already knows and makes no
        // temporary wrapper. The cast then turns windows of other classes into null, which is what
        // IsDataWindow() relies on.
        return window ? dynamic_cast<CSplitFrame*>(fw::CWnd::FromHandlePermanent(window)) : nullptr;
    }

    // Meaningful only between EnableMainWindow(false) and the matching call with true.
    bool m_focusWasEnabled = false;
    CDrawObject* m_lastDrawn = nullptr;
    // A QPointer becomes null when its widget is destroyed, so a closed window can no longer match
    // the one passed to RedrawDrawings() and the stale object pointer is not touched.
    QPointer<QWidget> m_lastDrawnWindow;
};

AppExpSetupHost g_host;

} // namespace

void InstallExpSetupHost()
{
    SetExpSetupHost(&g_host);
    automation::PellamObjectFactory::SetProgramCreator(
        QStringLiteral("Pellam32.ExpSetupUI"), [](com::ComPtr<com::Dispatch>& out) -> com::HRESULT {
            // Open() may return null; the script then gets a failed creation instead of an empty
            // object.
            CpsExpSet* sheet = CpsExpSet::Open(nullptr);
            if (!sheet) return com::E_FAIL;
            sheet->SetOwnedByClient();
            out = com::ComPtr<com::Dispatch>(sheet);
            return com::S_OK;
        });
    // The clamping levels alone: they work on the current controller.
    automation::PellamObjectFactory::SetProgramCreator(
        QStringLiteral("Pellam32.ADLevel"), [](com::ComPtr<com::Dispatch>& out) -> com::HRESULT {
            auto* page = new CADLevel;
            // Set before the page is handed out, so the client never holds it in the state of a
            // page that belongs to a sheet.
            page->SetStandalone(true);
            out = com::ComPtr<com::Dispatch>(page);
            return com::S_OK;
        });
}

void RemoveExpSetupHost()
{
    // The creators go first, so no new sheet can be made by a script once the host it depends on
    // is gone. A null creator takes the class out of use.
    automation::PellamObjectFactory::SetProgramCreator(QStringLiteral("Pellam32.ExpSetupUI"), nullptr);
    automation::PellamObjectFactory::SetProgramCreator(QStringLiteral("Pellam32.ADLevel"), nullptr);
    SetExpSetupHost(nullptr);
}

} // namespace appsvc
