// CpsExpSet, the modeless experiment setup sheet: one transaction over the
// current controller and the experiment settings. Opening keeps copies of the
// controller's settings and the ROI list; its pages write their changes at once;
// OK, Acquire and Focus make them final (Download) and Acquire and Focus then post
// the main window's run command; Cancel returns to the copies and makes again what
// clients and macros set meanwhile. While it is in use the main window's menus and
// toolbars are greyed. User-interface thread.
#pragma once

#include "experiment/ExpSettings.h"
#include "experiment/NonGatedExposure.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "ui/CommandIds.h"
#include "ui/QVPropSheet.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CppExpSetMain;
class CppExpSetDataFile;
class CppExpSetLdSv;
class CppExpSetROI;
class CppExpSetCorrect;
class CppExpSetTiming;
class CppExpSetADC;
class CADLevel;
class CppExpSetProcess;

class CpsExpSet : public ui::CQVPropSheet
{
    DECLARE_DYNAMIC(CpsExpSet)
public:
    // Pages whose controls a loaded setup file makes stale.
    enum RefreshPage
    {
        kRefreshMain,
        kRefreshDataFile,
        kRefreshRoi,
        kRefreshCorrections,
        kRefreshAdc,
        kRefreshTiming,
        kRefreshClamping,
        kRefreshCount
    };
    // File kinds of BrowseOpenFile / BrowseSaveFile.
    enum FileKind
    {
        kDataFile = 1,
        kSetupFile = 7,
        kBlemishFile = 30
    };
    // Close results the sinks are told (also the sheet's command ids).
    static constexpr fw::UINT IDC_ACQUIRE = 3;
    static constexpr fw::UINT IDC_FOCUS = 4;
    static constexpr fw::UINT kAcquireCommand = cmd::Acquire;
    static constexpr fw::UINT kFocusCommand = cmd::Focus;

    // Prepares the controller and makes the pages; IsPrepared() tells whether it may open.
    CpsExpSet(const QString& caption = QStringLiteral("Experiment Setup"), fw::CWnd* parent = nullptr,
              fw::UINT firstPage = 0);
    ~CpsExpSet() override;

    // The main frame's command and the scripts' creation: a shown sheet (hidden when the
    // program runs hidden), or null after the controller's message. An open sheet is
    // brought to the front instead of a second one.
    static CpsExpSet* Open(fw::CWnd* parent);
    static CpsExpSet* OpenSheet() { return s_open; }

    bool IsPrepared() const { return m_controller != nullptr; }
    ControllerFunctionTable* Controller() const { return m_controller; }
    bool IsShortLayout() const { return m_shortLayout; }
    QString PlacementName() const;

    // The work of OK without closing (also the automation method); false, with nothing
    // done, when the ROI page refused what was typed.
    bool Download();

    // For the pages.
    bool UpdateFocusButton();
    void ReadBinnedSize();
    void GetPointCounts(int32_t* x, int32_t* y);
    bool BrowseOpenFile(int kind, QString& name, QString& folder, const QString& title);
    bool BrowseSaveFile(int kind, QString& name, QString& folder, const QString& title, bool overwritePrompt);
    // The whole path of the file last chosen through BrowseOpenFile / BrowseSaveFile.
    const QString& LastBrowsedPath() const { return m_lastBrowsedPath; }
    bool TakeRefresh(RefreshPage page);
    void SetAllRefresh();
    // The gating flag, and outside gate mode the exposure and timing record, as the
    // controller holds them now.
    void TakeGatingFromController();

    // A change a client or a macro makes to the settings while the sheet is open. Begin
    // takes the box the person is typing in, so the change comes after what was typed;
    // Made shows the values in force on the pages and keeps `again`, which Cancel runs
    // after putting back the values the sheet opened with: Cancel undoes the person's
    // edits only. Nothing happens while no sheet is open.
    static void BeginOutsideChange();
    static void OutsideChangeMade(std::function<void()> again);

    bool m_gatingAvailable = false;
    NonGatedExposure m_pulserRecord;
    NonGatedExposure m_nonGated;
    int32_t m_hwRoiAvailable = 0;
    int32_t m_hwBinningAvailable = 0;
    int32_t m_xPoints = 0;
    int32_t m_yPoints = 0;

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

    // Tests and scripts answer the sheet's file dialog: the chosen path (empty: cancelled).
    using BrowseHandler =
        std::function<QString(int kind, bool open, const QString& initial, const QString& title)>;
    static void SetBrowseHandler(BrowseHandler handler);

protected:
    fw::BOOL OnInitDialog() override;
    void OnSheetOK() override { CloseWith(fw::IDOK, 0); }
    void OnSheetCancel() override { CloseWith(fw::IDCANCEL, 0); }
    void OnDestroy() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

private:
    bool PrepareController();
    // False when the ROI page refused what was typed: the sheet stays open on that box.
    bool CheckRoiPage();
    void CreatePages();
    void EnableMainWindow(bool enable);
    void SaveImageSpectroMode();
    bool ApplyToController();
    void RestoreOnCancel();
    void CloseWith(int result, fw::UINT postCommand);
    bool BrowseFile(int kind, bool open, QString& name, QString& folder, const QString& title,
                    bool overwritePrompt);
    bool BrowseWithDialog(int kind, bool open, const QString& initial, const QString& title,
                          bool overwritePrompt, const std::vector<fw::CFileDialog::Filter>& filters,
                          const QString& extension, int index, QString& path);

    static CpsExpSet* s_open;
    ControllerFunctionTable* m_controller = nullptr;
    std::array<bool, kRefreshCount> m_refresh{};
    // The settings' values at open, put back by Cancel.
    std::optional<ExpStoredValues> m_savedValues;
    // What clients and macros set while the sheet is open, in order.
    std::vector<std::function<void()>> m_outsideChanges;
    QString m_lastBrowsedPath;
    bool m_shortLayout = false;
    bool m_mainWindowGreyed = false;
    bool m_destroying = false;
    std::unique_ptr<CppExpSetMain> m_mainPage;
    std::unique_ptr<CppExpSetDataFile> m_dataFilePage;
    std::unique_ptr<CppExpSetLdSv> m_loadSavePage;
    std::unique_ptr<CppExpSetROI> m_roiPage;
    std::unique_ptr<CppExpSetCorrect> m_correctPage;
    std::unique_ptr<CppExpSetTiming> m_timingPage;
    std::unique_ptr<CppExpSetADC> m_adcPage;
    std::unique_ptr<CADLevel> m_levelPage;
    std::unique_ptr<CppExpSetProcess> m_processPage;
    class ActivationWatch;
    ActivationWatch* m_watch = nullptr;
};
