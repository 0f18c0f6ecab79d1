// The "Hardware Setup" sheet: edits one controller of the table live, takes
// snapshots of its settings groups when it starts working on it, discards them
// on OK and restores them on Cancel. Also the automation object
// "Pellam32.HWSetupUI" with one method per recordable setting and "Download".
// User-interface thread only.
#pragma once

#include "libs/ostrel/OstrelApi.h"
#include "ui/CommandIds.h"
#include "ui/QVPropSheet.h"

#include <QPixmap>
#include <QString>
#include <memory>
#include <vector>

class CppHWSetControllerGeneric;
class CppHWSetControllerIvora;
class CppHwSetDisplay;
class CppHwCustChip;
class CppHwCustTiming;
class CppHWSetCleansSkips;
class CppHWSetAddRemove;
class CppHwInterface;

class CpsHwSetup : public ui::CQVPropSheet {
public:
    // The program's sheet (modal through DoModal).
    CpsHwSetup(const QString& caption, fw::CWnd* parent, fw::UINT firstPage);
    // The automation object: created modeless as a child of the main window.
    CpsHwSetup();
    ~CpsHwSetup() override;

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    static const com::InterfaceInfo& Interface();

    // The sheet's controller, re-taken from the table by number; null when none.
    ControllerFunctionTable* Controller() const;
    int ControllerNumber() const { return m_nControllerNumber; }
    int ControllerType() const { return m_nControllerType; }
    int CardCount() const { return m_nCardCount; }
    const QString& DetectorWord() const { return m_strDetectorWord; }
    const QString& ControllerName() const { return m_strControllerName; }
    const QString& Caption() const { return m_caption; }
    int AdcRate() const { return m_nAdcRate; }
    void SetAdcRate(int rate) { m_nAdcRate = rate; }
    int AdcType() const { return m_nAdcType; }
    void SetAdcType(int type) { m_nAdcType = type; }
    bool HasNoController() const { return m_bNoController; }
    CppHWSetControllerGeneric* ControllerPage() const { return m_controllerPage.get(); }
    CppHWSetControllerIvora* VideoPage() const { return m_videoPage.get(); }
    CppHwSetDisplay* DisplayPage() const { return m_displayPage.get(); }
    CppHwCustChip* CustomChipPage() const { return m_chipPage.get(); }
    CppHwCustTiming* CustomTimingPage() const { return m_timingPage.get(); }
    CppHWSetCleansSkips* CleansSkipsPage() const { return m_cleansPage.get(); }
    CppHWSetAddRemove* AddRemovePage() const { return m_addRemovePage.get(); }
    CppHwInterface* InterfacePage() const { return m_interfacePage.get(); }
    int AddedControllers() const { return m_nAddedControllers; }
    // Titles of the tabs present, in order (tests and diagnostics).
    QStringList PageTitles() const;

    void SelectController();
    // Without a controller: asks for the optional configuration disk and sets the
    // system up from it; TRUE when the current entry then holds a controller.
    bool UseConfigurationDisk();
    // Checks the disk's VIZOZER.INI whole, puts it in place of the user's factory file
    // and creates its controllers; FALSE (the old file kept, the user told why) else.
    static bool CopyConfigurationDiskIni(const QString& path);
    // Runs the minimum set-up wizard for number; TRUE when it set up a controller, which
    // the sheet then holds. A cancelled wizard leaves the sheet's controller and number.
    bool RunMinimumSetup(int number);
    // The add/remove page's steps: the number alone, the table's current controller as
    // the sheet's, and the count of controllers it added.
    void SetControllerNumberOnly(int number) { m_nControllerNumber = number; }
    void TakeCurrentController();
    void CountAddedController(int delta) { m_nAddedControllers += delta; }
    void BuildPages();
    // The title and the type's words for the controller the sheet holds now (after the
    // add/remove page gave it another); its pages follow on WM_HWSETUP_REBUILD_PAGES.
    void RetitleForController();
    void UpdateCustomPages();
    void GetCustomFlags(int& chip, int& timing) const;
    // Tab title of the cleans and skips page for this controller.
    static QString CleansSkipsTitle(ControllerFunctionTable* c);
    // The type to change to is m_nControllerType; FALSE when nothing was created.
    bool ChangeControllerType();
    bool ChangeControllerType(int type);
    void ReselectController();
    // The type the video page picked; the change runs on WM_HWSETUP_CHANGE_TYPE.
    void SetPendingType(int type) { m_nControllerType = type; }
    void SetControllerNumberFromPage(int number);
    // Puts the sheet's controller at table entry number (the entry of its card) and
    // makes that number current and the sheet's; FALSE when another controller sits there.
    bool MoveControllerTo(int number);
    // The controller the sheet holds now: none, or the one of its number.
    void RetakeController();
    void ClearController();
    static ControllerFunctionTable* FindControllerOnCard(int16_t number);
    void SetZenluxMode(int8_t mode);
    static bool VerifyController(ControllerFunctionTable* ctrl);
    static bool RestoreSettingsGroups(ControllerFunctionTable* ctrl);
    void Download();
    // Refuses with a message while a controller runs (operations that destroy,
    // create or re-bind controllers).
    static bool RefuseWhileRunning();

    // --- automation: one method per recordable action ---
    fw::BOOL SetControllerType(int32_t type);
    // Whether the controller library can create a controller of the type.
    static bool LibraryOffersType(int32_t type);
    void SetControllerNumber(int16_t number);
    void SetDisplay(int16_t value);

    // Display orientation: stored in the experiment settings, then the pictures redrawn
    // on the active page's picture control.
    void SetFlip(int16_t value, fw::UINT pictureId);
    void SetReverse(int16_t value, fw::UINT pictureId);
    void SetRotate(int16_t value, fw::UINT pictureId);
    void UpdateOrientationPicture(fw::UINT pictureId);
    void UpdateReferencePicture(fw::UINT pictureId);
    fw::UINT ReferenceBitmapId() const { return m_nReferenceBitmapId; }
    fw::UINT OrientationBitmapId() const { return m_nOrientationBitmapId; }
    int16_t GetDisplayValue() const;

    // The 48 settings of the macro map (action 48 is "Download").
    static constexpr int kActionCount = 49;
    // Value of an action as the recorder would write it; FALSE when it is not recorded.
    bool ActionValue(int action, int32_t& value, QString* comment = nullptr);
    void InvokeAction(int action, int32_t value);

    // Without a controller (the minimum set-up cancelled) the sheet ends at once with
    // Cancel, before it is shown.
    int DoModal() override;
    void OnSheetOK() override;
    void OnSheetCancel() override;

protected:
    fw::BOOL OnInitDialog() override;
    void PostNcDestroy() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    // m_strControllerName, m_strDetectorWord and the caption for m_nControllerType.
    void NameControllerType();
    // m_nControllerType and the orientation pictures from m_pController.
    void TakeControllerType();
    void Init();
    void Snapshot(ControllerFunctionTable* ctrl);
    void AddPageOf(ui::CQVPropPage* page, bool& present);
    void RemovePageOf(ui::CQVPropPage* page, bool& present);
    QString PlacementName() const;
    void StoreOrientation(int32_t id, int16_t value, fw::UINT pictureId);
    void ShowPicture(fw::UINT pictureId, const QPixmap& picture);

    int m_nLastPage = 0;
    int m_nCardCount = 0;
    QString m_strDetectorWord;
    fw::UINT m_nReferenceBitmapId = 198;
    fw::UINT m_nOrientationBitmapId = 198;
    QPixmap m_bmpReference;
    QPixmap m_bmpOrientation;
    bool m_bAddRemovePage = false;
    int m_nAddedControllers = 0;
    int m_nControllerNumber = 1;
    bool m_bNoController = false;
    bool m_bNewController = false;
    int m_nControllerType = 0;
    ControllerFunctionTable* m_pController = nullptr;
    int m_nAdcRate = 0;
    int m_nAdcType = 0;
    QString m_strControllerName;
    QString m_caption;
    bool m_customChipPresent = false;
    bool m_customTimingPresent = false;
    bool m_controllerPagePresent = false;
    bool m_displayPresent = false;
    bool m_cleansPresent = false;
    // Controllers with snapshots taken, by number, with the object they were taken of.
    std::vector<std::pair<int, ControllerFunctionTable*>> m_snapshots;

    std::unique_ptr<CppHWSetControllerIvora> m_videoPage;
    std::unique_ptr<CppHWSetControllerGeneric> m_controllerPage;
    std::unique_ptr<CppHwSetDisplay> m_displayPage;
    std::unique_ptr<CppHwCustChip> m_chipPage;
    std::unique_ptr<CppHwCustTiming> m_timingPage;
    std::unique_ptr<CppHWSetCleansSkips> m_cleansPage;
    std::unique_ptr<CppHWSetAddRemove> m_addRemovePage;
    bool m_addRemovePresent = false;
    std::unique_ptr<CppHwInterface> m_interfacePage;
    bool m_interfacePresent = false;
};

namespace hwsetup {
// Setup > Hardware...: the modal sheet on the current controller.
void RunHardwareSetup(fw::CWnd* parent);
// Private message of the video page: change the controller type.
constexpr fw::UINT WM_HWSETUP_CHANGE_TYPE = 0x8013;
// Private message: rebuild the pages for the controller the sheet now holds.
constexpr fw::UINT WM_HWSETUP_REBUILD_PAGES = 0x8014;
// The four commands the open sheet holds disabled.
constexpr fw::UINT kHeldCommands[] = {cmd::HardwareSetup, cmd::ExposureIntensity, cmd::ReadoutTime,
                                      cmd::OnlineExposure};
} // namespace hwsetup
