// The minimum set-up wizard and the add/remove page in the program with the
// simulated camera: the wizard's pages and jumps, what Cancel leaves behind, adding
// a controller on a free card and removing controllers.
#include "experiment/ExpSettings.h"
#include "experiment/FactoryIni.h"
#include "hardware/CardDetection.h"
#include "hardware/setup/ConfigDiskDlg.h"
#include "hardware/setup/PpHWSetAddRemove.h"
#include "hardware/setup/PpHwWizPages.h"
#include "hardware/setup/PsHWSetupWizard.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/win32/Paths.h"
#include "tests/hardware/setup/HwSetupFixture.h"
#include "ui/InputHelpers.h"

#include <QDir>
#include <array>
#include <dlfcn.h>

namespace {

// Fixture for tests that run the wizard from a script. A test first queues the script with Drive
// or OnWizard and then does what opens the wizard, because that call blocks until the wizard has
// ended. The script runs from a timer inside the wizard's own loop. Drive collects the ids of the
// pages it met in pages, which the test compares once the sheet has closed.
class HwSetupWizard : public HwSetupSheet
{
protected:
    void TearDown() override
    {
        // A test may end with the other camera line bound or with controller 1 gone, so both are
        // put right while the program still runs, ahead of the base teardown.
        FirstLineOnOne();
        HwSetupSheet::TearDown();
    }
    // The first camera line with controller 1 alone and current, as a test starts.
    void FirstLineOnOne()
    {
        // The family is changed between the unload and the load, so that the controller manager is
        // loaded under family 0. On the first line already, resetting the table is enough.
        if (app->IsZenluxMode()) {
            UnloadControllerManager();
            app->SetHardwareFamily(0);
            LoadControllerManager();
        }
        OnlyControllerOne();
    }
    static fw::UINT PageId(CPsHWSetupWizard& w) { return w.GetActivePage()->GetTemplateId(); }
    // Acts on the next wizard that runs. A sheet without controller asks for the
    // configuration disk first: "Continue" with the "NO" preset, then the wizard runs.
    void OnWizard(std::function<void(CPsHWSetupWizard*)> act, int tries = 20)
    {
        // Each try posts a new zero timer instead of waiting in a loop, so the program can handle
        // events and open the wizard in between. With tries at 20 the wizard is looked for 21
        // times before the assertion fails. act is captured by value because OnWizard returns long
        // before it is called.
        QTimer::singleShot(0, [this, act, tries] {
            CPsHWSetupWizard* w = CPsHWSetupWizard::Running();
            if (!w && tries > 0) {
                // A disk dialog that is not yet in its modal loop is left for a later try; the
                // command goes to one that can be ended.
                if (CConfigDiskDlg* disk = CConfigDiskDlg::Running(); disk && disk->IsInModalLoop())
                    disk->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, fw::BN_CLICKED), 0);
                // The count goes down after answering the disk dialog too, so the wait stays
                // bounded whatever comes up.
                OnWizard(act, tries - 1);
                return;
            }
            ASSERT_NE(w, nullptr);
            act(w);
        });
    }
    // Drives the next wizard that runs through presses ("next", "back", "finish",
    // "cancel"), noting the page shown before each press.
    void Drive(std::vector<std::string> presses)
    {
        // The list is copied into the lambda, as Drive returns before the wizard exists. The page
        // is noted before the press, so {"next", "next", "finish"} on the usual path gives 886,
        // 884, 885, and a press that did not leave its page would show the same id twice.
        OnWizard([this, presses](CPsHWSetupWizard* w) {
            for (const std::string& p : presses) {
                pages.push_back(PageId(*w));
                // Any word but the three named ones falls through to cancel, so a mistyped press
                // ends the wizard.
                const fw::UINT id = p == "next" ? fw::ID_WIZNEXT : p == "back" ? fw::ID_WIZBACK
                                  : p == "finish" ? fw::ID_WIZFINISH : fw::IDCANCEL;
                // Cancel goes in as a command and has no result to check. It ends the wizard, so
                // it belongs last in a list.
                if (id == fw::IDCANCEL)
                    w->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
                else
                    EXPECT_TRUE(w->PressButton(id)) << p;
            }
        });
    }
    // Reads the card numbers from the item data, not the item texts. The same combo box serves
    // both modes of the page: free cards when adding, occupied cards when removing.
    static std::vector<int> Cards(CppHWSetAddRemove* page)
    {
        std::vector<int> out;
        fw::CComboBox box = page->ComboBox(5598);
        for (int i = 0; i < box.GetCount(); ++i)
            out.push_back(static_cast<int>(box.GetItemData(i)));
        return out;
    }
    // Grows over all runs within one test; a test that compares it after each of several runs has
    // to clear it in between.
    std::vector<fw::UINT> pages;
};

// Goes back once from the second page and once from the third, which is why the expected list is
// longer than the wizard: 886 next, 884 back, 886 next, 884 next, 885 back, 884 next, 885 finish.
TEST_F(HwSetupWizard, AddOnAFreeCardRunsTheWizardAndTheControllerSitsAtTheCardsNumber)
{
    SetInterfaceCardCount(2);
    ControllerFunctionTable* first = GetCurrentController();
    ASSERT_NE(first, nullptr);
    // The lambda gathers its findings by name and the test compares them as one map after the
    // sheet has closed, so a failure prints all the values together.
    std::map<std::string, int32_t> seen;
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    QTimer::singleShot(0, [&] {
        seen["last tab"] = sheet.PageTitles().last() == QStringLiteral("Add/Remove Controller");
        CppHWSetAddRemove* page = sheet.AddRemovePage();
        ASSERT_TRUE(sheet.SetActivePage(page));
        seen["add lists"] = Cards(page) == std::vector<int>{2};
        // The answer and the presses both have to be waiting before the click, because the message
        // two lines down returns only when the wizard is done.
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        Drive({"next", "back", "next", "next", "back", "next", "finish"});
        // 223 is the page's action button: it adds in add mode and removes in remove mode.
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(223, fw::BN_CLICKED), 0);
        ControllerFunctionTable* added = hw::ControllerAt(2);
        seen["added"] = added != nullptr;
        seen["sheet number"] = sheet.ControllerNumber();
        seen["sheet holds it"] = sheet.Controller() == added && added;
        seen["current"] = GetCurrentControllerNumber();
        ParamInfo info{};
        // A failed query gives -1, which cannot be taken for a card number.
        seen["on card 2"] = added && added->GetParamInfo(added, EXP_PCI_CARDS, &info) ? int(info.current) : -1;
        seen["added count"] = sheet.AddedControllers();
        // With two cards and a controller on each, there is nothing left to add: the list is empty
        // and the button is disabled.
        seen["add lists none"] = Cards(page).empty() && !page->GetControl(223)->isEnabled();
        // 695 switches the page to remove mode, where the same list now holds the two occupied
        // cards.
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(695, fw::BN_CLICKED), 0);
        seen["remove lists both"] = Cards(page) == std::vector<int>{1, 2};
        seen["remove preselects the sheet's"] = page->SelectedCard();
        // The pointer taken at the start still sits at number 1, so adding the second controller
        // did not recreate the first.
        seen["first kept"] = hw::ControllerAt(1) == first;
        sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
    });
    sheet.DoModal();
    EXPECT_EQ(pages, (std::vector<fw::UINT>{886, 884, 886, 884, 885, 884, 885}));
    const std::map<std::string, int32_t> expected = {
        {"last tab", 1},         {"add lists", 1},     {"added", 1},        {"sheet number", 2},
        {"sheet holds it", 1},   {"current", 2},       {"on card 2", 2},    {"added count", 1},
        {"add lists none", 1},   {"remove lists both", 1}, {"remove preselects the sheet's", 2}, {"first kept", 1}};
    EXPECT_EQ(seen, expected);
}

// Enter on the wizard's last page is Finish: the new controller is kept, not discarded.
TEST_F(HwSetupWizard, EnterOnTheLastPageFinishes)
{
    SetInterfaceCardCount(2);
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    bool added = false;
    QTimer::singleShot(0, [&] {
        CppHWSetAddRemove* page = sheet.AddRemovePage();
        ASSERT_TRUE(sheet.SetActivePage(page));
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        // Written out instead of using Drive, because the last step is a key press and not a
        // wizard button.
        OnWizard([this](CPsHWSetupWizard* w) {
            EXPECT_TRUE(w->PressButton(fw::ID_WIZNEXT));
            EXPECT_TRUE(w->PressButton(fw::ID_WIZNEXT));
            pages.push_back(PageId(*w));
            QWidget* window = w->GetSafeHwnd();
            // The key goes to the widget that has the focus, as a user's would, and to the window
            // itself when none has it. What Return does there is then decided by the wizard's own
            // key handling.
            QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Return);
        });
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(223, fw::BN_CLICKED), 0);
        added = hw::ControllerAt(2) != nullptr;
        sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
    });
    sheet.DoModal();
    // The single entry is noted after two Nexts and shows that Return was pressed on the last
    // page, 885.
    EXPECT_EQ(pages, (std::vector<fw::UINT>{885}));
    EXPECT_TRUE(added) << "Enter on the last page discarded the new controller";
}

// One path for each page of the wizard: a list of length 1, 2 or 3 cancels on 886, 884 or 885.
// Whatever the wizard had built by then must be gone from the table, and the sheet must still hold
// the controller it started with.
TEST_F(HwSetupWizard, CancelOnEveryPageDestroysWhatItMadeAndKeepsTheSheetsController)
{
    SetInterfaceCardCount(2);
    ControllerFunctionTable* first = GetCurrentController();
    const std::vector<std::vector<std::string>> paths = {{"cancel"}, {"next", "cancel"}, {"next", "next", "cancel"}};
    for (const auto& path : paths) {
        // The length of the path names the failing round.
        SCOPED_TRACE(path.size());
        std::map<std::string, int32_t> seen;
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        QTimer::singleShot(0, [&] {
            CppHWSetAddRemove* page = sheet.AddRemovePage();
            ASSERT_TRUE(sheet.SetActivePage(page));
            fw::MessageBoxService::QueueAnswer(fw::IDYES);
            Drive(path);
            // Returns after the wizard has been cancelled, so the lines below see the final state.
            page->AddController();
            seen["nothing at 2"] = hw::ControllerAt(2) == nullptr;
            seen["sheet keeps 1"] = sheet.Controller() == first && sheet.ControllerNumber() == 1;
            // The wizard works on number 2; the program's current number has to be back at 1
            // afterwards.
            seen["current 1"] = GetCurrentControllerNumber();
            seen["count"] = sheet.AddedControllers();
            sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
        });
        sheet.DoModal();
        const std::map<std::string, int32_t> expected = {{"nothing at 2", 1}, {"sheet keeps 1", 1}, {"current 1", 1}, {"count", 0}};
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(HwSetupWizard, WithoutInterfaceCardsOnlyTheOfflineInterfaceIsOfferedAndTheSheetOpensOnTheNewController)
{
    SetInterfaceCardCount(0);
    // The number of first-line cards is a field of its own in the program and is set along with
    // the detected count.
    app->m_firstLineCards = 0;
    ASSERT_NE(GetCurrentController(), nullptr);
    // With no current controller, the sheet's constructor runs the wizard before it returns.
    DestroyController(GetCurrentController());
    ASSERT_EQ(GetCurrentController(), nullptr);
    std::vector<int> offered;
    // Queued ahead of Drive so that the interface list is read while the first page is still up,
    // before the presses move on.
    OnWizard([&](CPsHWSetupWizard* w) {
        auto* page = dynamic_cast<fw::CDialog*>(w->GetActivePage());
        fw::CComboBox box = page->ComboBox(564);
        for (int i = 0; i < box.GetCount(); ++i)
            offered.push_back(static_cast<int>(box.GetItemData(i)));
    });
    Drive({"next", "next", "finish"});
    // Both results are declared outside the block because the sheet is destroyed at its end, and
    // the last checks look at what remains after that.
    int result = 0;
    std::string caption;
    {
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        // Queued after the constructor, hence after the wizard has finished: the caption read here
        // already names the new controller.
        QTimer::singleShot(0, [&] {
            caption = sheet.Caption().toStdString();
            sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
        });
        result = sheet.DoModal();
    }
    EXPECT_EQ(offered, std::vector<int>{15});
    EXPECT_EQ(pages, (std::vector<fw::UINT>{886, 884, 885}));
    EXPECT_EQ(result, fw::IDOK);
    EXPECT_EQ(caption, "Hardware Setup: KX430");
    // The controller belongs to the table and not to the sheet, so it is still there when the
    // sheet is gone.
    ASSERT_NE(GetCurrentController(), nullptr);
}

TEST_F(HwSetupWizard, ACancelledWizardWithoutAControllerClosesTheSheetAtOnce)
{
    SetInterfaceCardCount(1);
    DestroyController(GetCurrentController());
    // Has to be queued before the sheet is declared, as the wizard runs inside the constructor.
    Drive({"next", "cancel"});
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    EXPECT_TRUE(sheet.HasNoController());
    // No timer is set to close the sheet, so DoModal can return here only if it gives up by
    // itself.
    EXPECT_EQ(sheet.DoModal(), fw::IDCANCEL);
    EXPECT_EQ(GetCurrentController(), nullptr);
    EXPECT_TRUE(IsCommandEnabled(32841));
}

TEST_F(HwSetupWizard, NextWithNothingSelectedSaysTheWizardCannotContinue)
{
    SetInterfaceCardCount(1);
    DestroyController(GetCurrentController());
    bool told = false, stayed = false;
    OnWizard([&](CPsHWSetupWizard* w) {
        auto* page = dynamic_cast<fw::CDialog*>(w->GetActivePage());
        // The page comes up with an interface preselected, which is why other tests can press Next
        // at once; -1 takes that selection away.
        page->ComboBox(564).SetCurSel(-1);
        // The search starts at this index, so a box shown earlier cannot count as the message.
        const std::size_t before = boxes.Log().size();
        // The result is not checked here because the press is expected to be refused; the page id
        // below shows that the wizard stayed on 886.
        w->PressButton(fw::ID_WIZNEXT);
        for (std::size_t i = before; i < boxes.Log().size(); ++i)
            told = told || boxes.Log()[i].text == QStringLiteral("The Wizard Can Not Continue Without a Valid Selection!");
        stayed = w->GetActivePage()->GetTemplateId() == 886;
        w->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
    });
    // The whole lambda above runs while this line constructs the sheet, so told and stayed are
    // final on the next line without a DoModal.
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    EXPECT_TRUE(told);
    EXPECT_TRUE(stayed);
}

TEST_F(HwSetupWizard, RemovingControllersMovesTheSheetToTheFirstCardLeftAndFinallyToNone)
{
    SetInterfaceCardCount(3);
    // CreateController works at the current number, so this puts the new one at 3. Number 2 stays
    // free, which gives the list a gap to get right: it must offer 2 for adding, and 1 and 3 for
    // removing.
    SetCurrentController(3);
    ASSERT_NE(CreateController(10), nullptr);
    // Back to 1 before the sheet is made, because the sheet opens on the current controller.
    SetCurrentController(1);
    std::map<std::string, int32_t> seen;
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    QTimer::singleShot(0, [&] {
        CppHWSetAddRemove* page = sheet.AddRemovePage();
        ASSERT_TRUE(sheet.SetActivePage(page));
        seen["add lists 2"] = Cards(page) == std::vector<int>{2};
        page->OnRemoveMode();
        seen["remove lists 1 and 3"] = Cards(page) == std::vector<int>{1, 3};
        seen["preselected"] = page->SelectedCard();
        // The first answer is No, which has to leave controller 1 in place; the same removal is
        // then repeated with Yes.
        fw::MessageBoxService::QueueAnswer(fw::IDNO);
        page->RemoveController();
        seen["no keeps 1"] = hw::ControllerAt(1) != nullptr;
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        page->RemoveController();
        seen["1 gone"] = hw::ControllerAt(1) == nullptr;
        // The sheet held the controller just removed, so it must move on to the lowest number
        // left, here 3, and not keep a pointer to the destroyed one.
        seen["sheet on 3"] = sheet.ControllerNumber() == 3 && sheet.Controller() == hw::ControllerAt(3);
        // Filled again before it is read, so that the selection is one of the cards now left.
        page->FillCardList();
        seen["now selected"] = page->SelectedCard();
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        page->RemoveController();
        seen["none left number"] = sheet.ControllerNumber();
        seen["none left controller"] = sheet.Controller() != nullptr;
        // The count is a balance that goes up with an addition and down with a removal: two
        // removals and no addition give -2.
        seen["count"] = sheet.AddedControllers();
        page->FillCardList();
        seen["remove disabled"] = !page->GetControl(223)->isEnabled();
        sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
    });
    sheet.DoModal();
    const std::map<std::string, int32_t> expected = {
        {"add lists 2", 1}, {"remove lists 1 and 3", 1}, {"preselected", 1}, {"no keeps 1", 1}, {"1 gone", 1},
        {"sheet on 3", 1},  {"now selected", 3},        {"none left number", 0}, {"none left controller", 0},
        {"count", -2},      {"remove disabled", 1}};
    EXPECT_EQ(seen, expected);
}

// Removes the last controller while the sheet stays open and then turns to the controller page,
// which cannot be shown without one. Finishing the wizard gives the sheet a new controller;
// cancelling it closes the sheet.
TEST_F(HwSetupWizard, TheControllerPageWithoutAControllerRunsTheWizardOrClosesTheSheet)
{
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish);
        SetInterfaceCardCount(2);
        SetCurrentController(1);
        // The sheet must open with a controller in both rounds, or its constructor would run the
        // wizard before the test is ready for it. The first round normally leaves one behind.
        if (!GetCurrentController())
            CreateController(10);
        std::map<std::string, int32_t> seen;
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        QTimer::singleShot(0, [&] {
            CppHWSetAddRemove* page = sheet.AddRemovePage();
            ASSERT_TRUE(sheet.SetActivePage(page));
            page->OnRemoveMode();
            fw::MessageBoxService::QueueAnswer(fw::IDYES);
            page->RemoveController();
            seen["none left"] = sheet.ControllerNumber() == 0 && !sheet.Controller();
            // Queued before the page change, because SetActivePage(0) is what runs the wizard
            // here.
            Drive(finish ? std::vector<std::string>{"next", "next", "finish"} : std::vector<std::string>{"cancel"});
            sheet.SetActivePage(0);
            // The new controller goes to number 1, although the sheet's own number had dropped to
            // 0 with the removal.
            seen["sheet holds the new one"] = sheet.Controller() && sheet.Controller() == hw::ControllerAt(1);
            seen["number"] = sheet.ControllerNumber();
            // In the cancel round the sheet is already closing by itself, so no OK is sent and
            // DoModal returns IDCANCEL.
            if (finish)
                sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
        });
        const int result = sheet.DoModal();
        const std::map<std::string, int32_t> expected = {
            {"none left", 1}, {"sheet holds the new one", finish}, {"number", finish ? 1 : 0}};
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(result, finish ? fw::IDOK : fw::IDCANCEL);
    }
}

} // namespace

namespace {

// Adds a controller on card 2, stops the program, empties the table and starts again. The second
// controller can then come only from the stored set-up, since the machine file written here lists
// a controller for number 1 alone.
TEST_F(HwSetupWizard, AControllerAddedThroughTheWizardIsThereAfterARestart)
{
    SetInterfaceCardCount(2);
    {
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        QTimer::singleShot(0, [&] {
            CppHWSetAddRemove* page = sheet.AddRemovePage();
            ASSERT_TRUE(sheet.SetActivePage(page));
            fw::MessageBoxService::QueueAnswer(fw::IDYES);
            Drive({"next", "next", "finish"});
            page->AddController();
            sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
        });
        ASSERT_EQ(sheet.DoModal(), fw::IDOK);
    }
    ASSERT_NE(hw::ControllerAt(2), nullptr);
    // The controller table lives in the process and not in the program object, so stopping alone
    // does not empty it; the loop further down does.
    Stop();
    // A new process on a machine with two cards starts with an empty table: only the
    // stored set-up brings the controllers back.
    const std::string ini = lumetra::test::MakeTempDir("twocards") + "/SimulatedHardware.ini";
    QFile f(QString::fromStdString(ini));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Card1]\n[Card2]\n[Controller1]\nType=10\n");
    // Closed by hand so that the text is on disk before the program reads the file.
    f.close();
    hw::SetSimulatedHardwareFile(ini);
    for (int n = 1; n <= 10; ++n)
        if (ControllerFunctionTable* c = hw::ControllerAt(n))
            DestroyController(c);
    SetCurrentController(1);
    Start();
    // The start has already read the file, so card detection can go back to its defaults before
    // the checks.
    hw::RestoreCardDetectionDefaults();
    ControllerFunctionTable* second = hw::ControllerAt(2);
    ASSERT_NE(hw::ControllerAt(1), nullptr);
    ASSERT_NE(second, nullptr);
    ParamInfo info{};
    ASSERT_TRUE(second->GetParamInfo(second, EXP_PCI_CARDS, &info));
    // The card number is checked as well as the pointer: a controller restored at number 2 but
    // bound to card 1 would pass the test above.
    EXPECT_EQ(info.current, 2.0);
}

} // namespace

namespace {

// One wizard run: the interface the user takes, the choices on the pages that follow and
// the presses, with what the controller handed to the sheet then holds.
struct WizardRow
{
    // Shown with a failure to tell which row it came from.
    const char* name;
    int cards;
    int number; // 1: the sheet has no controller; 2: added on card 2
    // The item data of the interface list, and also what GetInterfaceCard returns for the finished
    // controller.
    int32_t iface;
    int32_t type;     // picked on the type page (0: the one the interface gave)
    // The address and interrupt pages are taken together: the interrupt is picked only when an
    // address is given.
    int32_t address;  // picked on the I/O address page (0: none)
    int32_t interrupt; // picked on the interrupt page (0: none)
    const char* dma;  // typed on the DMA page (null: none)
    // The page shown at each press, with the step back and the second visit included.
    std::vector<fw::UINT> pages;
    // The address comes from GetIoAddress and the other three from GetParamInfo; -1 is also what
    // the test reads when that query fails.
    int32_t card, ioAddress, irq, dmaChannel;
};

// Each row is one complete run, with one step back from the type page. For the fast ECP port the
// pages read 886, 888 for the address, 887 for the interrupt, 1131 for the DMA channel, 884, back
// to 1131, 884 again and 885. An interface that needs no address goes from 886 straight to 884.
TEST_F(HwSetupWizard, EachInterfaceTakesItsPagesBothWaysAndHandsOverItsCardAddressAndInterrupt)
{
    const WizardRow rows[] = {
        {"PCI on card 2", 2, 2, 20, 0, 0, 0, nullptr, {886, 884, 886, 884, 885}, 2, 0xE100, -1, -1},
        {"first-line PCI, type 2", 2, 1, 11, 2, 0, 0, nullptr, {886, 884, 886, 884, 885}, 1, 0xE000, 10, -1},
        {"no card", 0, 1, 15, 0, 0, 0, nullptr, {886, 884, 886, 884, 885}, 1, 0, -1, -1},
        {"fast ECP port", 1, 1, 17, 14, 0x280, 5, "2", {886, 888, 887, 1131, 884, 1131, 884, 885}, 1, 0x280, 5, 2},
        {"serial port", 0, 1, 22, 2, 0x340, 7, nullptr, {886, 888, 887, 884, 887, 884, 885}, 1, 0x340, 7, -1},
    };
    for (const WizardRow& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share the fixture's list, so each starts with an empty one.
        pages.clear();
        SetInterfaceCardCount(r.cards);
        app->m_firstLineCards = static_cast<int16_t>(r.cards);
        // A row for number 1 needs an empty slot, which makes the sheet run the wizard. A row for
        // number 2 keeps controller 1 and adds beside it.
        if (r.number == 1)
            DestroyController(hw::ControllerAt(1));
        // Selecting an item from code does not notify the page, so the change message a user's
        // choice would cause is sent by hand. Without it the wizard would go on with the old
        // value.
        auto choose = [](CPsHWSetupWizard* w, fw::UINT list, int32_t value) {
            auto* page = dynamic_cast<fw::CDialog*>(w->GetActivePage());
            ASSERT_TRUE(SelectComboItemByData(page->ComboBox(list), value)) << list << " " << value;
            page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(list, fw::CBN_SELCHANGE), 0);
        };
        auto press = [this](CPsHWSetupWizard* w, fw::UINT id) {
            pages.push_back(PageId(*w));
            EXPECT_TRUE(w->PressButton(id)) << id;
        };
        // Looks for the wizard once and does not retry, so it may be called only when the wizard
        // is already running. It uses the row and the two helpers by reference and has to finish
        // within this round of the loop.
        auto drive = [&] {
            CPsHWSetupWizard* w = CPsHWSetupWizard::Running();
            ASSERT_NE(w, nullptr);
            // The interface list offers the PCI interfaces or the offline one; the port
            // interfaces come to a wizard only through its choice.
            if (r.iface == 17 || r.iface == 22)
                w->InterfacePage()->OnChoice(r.iface);
            else
                choose(w, 564, r.iface);
            press(w, fw::ID_WIZNEXT);
            if (r.address) {
                choose(w, 574, r.address);
                press(w, fw::ID_WIZNEXT);
                choose(w, 565, r.interrupt);
                press(w, fw::ID_WIZNEXT);
            }
            if (r.dma) {
                // The channel is typed into a text field, unlike the other choices, so no
                // selection message follows.
                dynamic_cast<fw::CDialog*>(w->GetActivePage())->SetDlgItemText(451, QString::fromLatin1(r.dma));
                press(w, fw::ID_WIZNEXT);
            }
            // Back from the type page and on again; going back to the interface page
            // starts over, so the type is picked after.
            press(w, fw::ID_WIZBACK);
            press(w, fw::ID_WIZNEXT);
            // With 0 the type stays as the interface preset it, and the check below then expects
            // 10.
            if (r.type)
                choose(w, 376, r.type);
            press(w, fw::ID_WIZNEXT);
            press(w, fw::ID_WIZFINISH);
        };
        // Without a controller the sheet runs the wizard as it is made.
        if (r.number == 1)
            OnWizard([&](CPsHWSetupWizard*) { drive(); });
        // Kept outside the block so that the controller can be examined after the sheet is gone.
        ControllerFunctionTable* c = nullptr;
        {
            CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
            QTimer::singleShot(0, [&] {
                if (r.number == 2) {
                    CppHWSetAddRemove* page = sheet.AddRemovePage();
                    ASSERT_TRUE(sheet.SetActivePage(page));
                    fw::MessageBoxService::QueueAnswer(fw::IDYES);
                    // The wizard's loop runs this timer while AddController below is still waiting
                    // for the wizard to end.
                    QTimer::singleShot(0, drive);
                    page->AddController();
                }
                c = sheet.Controller();
                EXPECT_EQ(sheet.ControllerNumber(), r.number);
                sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
            });
            sheet.DoModal();
        }
        EXPECT_EQ(pages, r.pages);
        ASSERT_NE(c, nullptr);
        // The controller the sheet held must be the very one in the table after OK, not a copy or
        // a replacement.
        ASSERT_EQ(hw::ControllerAt(r.number), c);
        auto current = [c](int32_t id) {
            ParamInfo info{};
            return c->GetParamInfo(c, id, &info) ? static_cast<int32_t>(info.current) : -1;
        };
        EXPECT_EQ(c->GetInterfaceCard(c), r.iface);
        // A type picked on the page has to win over the interface's preset, as in the second row,
        // where 2 replaces 10.
        EXPECT_EQ(c->GetControllerType(c), r.type ? r.type : 10);
        EXPECT_EQ(current(EXP_PCI_CARDS), r.card);
        // A port's address is the one picked, such as 0x280. With a PCI interface it follows the
        // card: 0xE000 on card 1 and 0xE100 on card 2.
        EXPECT_EQ(c->GetIoAddress(c), r.ioAddress);
        EXPECT_EQ(current(EXP_INTERRUPT), r.irq);
        EXPECT_EQ(current(EXP_ECPDMA_CHANNEL), r.dmaChannel);
        // The next row starts on controller 1 alone.
        EmptyTable();
        OnlyControllerOne();
    }
}

} // namespace

namespace {

TEST_F(HwSetupWizard, OnTwoCardsSetupHardwareEndsWithAddRemoveAndAControllerAddedOnCardTwoSurvivesARestart)
{
    TwoCardMachine();
    QWidget* main = ActiveMainWindow();
    std::map<std::string, int32_t> seen;
    // Set before the keys are sent, as the menu command blocks in the sheet's loop. The delay
    // leaves time for the menu to open first; a timer that fired at once would find no sheet.
    QTimer::singleShot(100, [&] {
        // The program made this sheet, so the test has no object of its own and gets it from the
        // active modal window.
        auto* sheet = dynamic_cast<CpsHwSetup*>(fw::CWnd::FromHandle(QApplication::activeModalWidget()));
        ASSERT_NE(sheet, nullptr);
        seen["last tab"] = sheet->PageTitles().last() == QStringLiteral("Add/Remove Controller");
        CppHWSetAddRemove* page = sheet->AddRemovePage();
        ASSERT_TRUE(sheet->SetActivePage(page));
        seen["card offered"] = page->SelectedCard();
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        Drive({"next", "next", "finish"});
        // A real button click, so that the connection from the widget to the page's handler is
        // part of the test.
        qobject_cast<QPushButton*>(page->GetControl(223))->click();
        seen["added at 2"] = hw::ControllerAt(2) != nullptr && hw::ControllerAt(2) != hw::ControllerAt(1);
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
    });
    // Opens the sheet the way a user does: Alt+S for the menu, then H for the entry in it.
    QTest::keyClick(main, Qt::Key_S, Qt::AltModifier);
    Pump(20);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+S opened no menu";
    QTest::keyClick(menu, Qt::Key_H);
    Pump(50);
    EXPECT_EQ(pages, (std::vector<fw::UINT>{886, 884, 885}));
    const std::map<std::string, int32_t> expected = {{"last tab", 1}, {"card offered", 2}, {"added at 2", 1}};
    EXPECT_EQ(seen, expected);

    // Exit and start again on the same machine: both controllers are back, each on its card.
    Stop();
    // Emptied between stop and start, so that what the loop below finds was put there by the new
    // start.
    EmptyTable();
    Start();
    for (int n : {1, 2}) {
        ControllerFunctionTable* c = hw::ControllerAt(n);
        ASSERT_NE(c, nullptr) << n;
        ParamInfo info{};
        ASSERT_TRUE(c->GetParamInfo(c, EXP_PCI_CARDS, &info));
        EXPECT_EQ(info.current, double(n));
    }
}

// A KX410 added on the second card: the sheet, now on it, drops the KX430's Cleans/Skips
// page and takes its title, and stays on the Add/Remove page; removing it brings them back.
TEST_F(HwSetupWizard, AControllerAddedOrRemovedGivesTheSheetThePagesOfTheOneItThenHolds)
{
    Stop();
    {
        // The block ends the file's life, which flushes and closes it before the program starts
        // and reads it. The machine has type 10 on the first card and type 8 on the second.
        QFile f(QString::fromStdString(MachineFile()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Card1]\n[Card2]\n[Controller1]\nType=10\n[Controller2]\nType=8\nCard=2\n");
    }
    // A set-up stored by an earlier test would bring its controllers back at the start and leave
    // no free card for the wizard.
    ClearStoredSetup();
    EmptyTable();
    Start();
    QWidget* main = ActiveMainWindow();
    std::vector<std::string> seen;
    QTimer::singleShot(100, [&] {
        auto* sheet = dynamic_cast<CpsHwSetup*>(fw::CWnd::FromHandle(QApplication::activeModalWidget()));
        ASSERT_NE(sheet, nullptr);
        CppHWSetAddRemove* page = sheet->AddRemovePage();
        ASSERT_TRUE(sheet->SetActivePage(page));
        // Takes down window title, tab titles and active page as one string, divided by bars.
        // Pending events run first, so that changes still on their way are included.
        auto note = [&] {
            Pump(20);
            seen.push_back((sheet->GetSafeHwnd()->windowTitle() + QLatin1Char('|') +
                            sheet->PageTitles().join(QLatin1Char(',')) + QLatin1Char('|') +
                            sheet->GetActivePage()->GetCaption())
                               .toStdString());
        };
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        Drive({"next", "next", "finish"});
        qobject_cast<QPushButton*>(page->GetControl(223))->click();
        note();
        // Remove mode, card 2 (the sheet's): the sheet goes back to the KX430.
        qobject_cast<QAbstractButton*>(sheet->AddRemovePage()->GetControl(695))->click();
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        // From here on the page is asked for anew each time instead of through the pointer taken
        // earlier, because adding the controller has changed the sheet's set of pages.
        ASSERT_TRUE(SelectComboItemByData(sheet->AddRemovePage()->ComboBox(5598), 2));
        sheet->AddRemovePage()->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(5598, fw::CBN_SELCHANGE), 0);
        qobject_cast<QPushButton*>(sheet->AddRemovePage()->GetControl(223))->click();
        note();
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
    });
    QTest::keyClick(main, Qt::Key_S, Qt::AltModifier);
    Pump(20);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+S opened no menu";
    QTest::keyClick(menu, Qt::Key_H);
    Pump(50);
    // Besides the tabs and the title, the last field matters: the sheet must stay on the
    // Add/Remove page through both changes, although that page moves from fifth to fourth place
    // and back.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Hardware Setup: KX410|Controller/Detector,Display,Interface,Add/Remove Controller|"
                        "Add/Remove Controller",
                        "Hardware Setup: KX430|Controller/Camera,Display,Interface,Cleans/Skips,Add/Remove "
                        "Controller|Add/Remove Controller"}));
}

} // namespace

namespace {

// The machine stand-in, once the program loaded it, lives on in this process.
void ShutDownMachine()
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so the call never
    // loads it just to shut it down. The handle counts as a reference, which dlclose gives back at
    // the end.
    void* m = dlopen("libvmm.so", RTLD_NOW | RTLD_NOLOAD);
    if (!m)
        return;
    // The function is looked up by name, so the test needs no link to the library; if it is not
    // exported, the step is skipped.
    if (auto shutdown = reinterpret_cast<void (*)()>(dlsym(m, "VmmSim_Shutdown")))
        shutdown();
    dlclose(m);
}

// A newcomer's road to the second line: "Use Zenlux" on the sheet, then the wizard on
// the second line's camera, which lists no detectors of its own.
TEST_F(HwSetupWizard, TheWizardOnTheSecondLineFinishesWithTheCamerasController)
{
    Stop();
    // The machine reads its boards from the configuration folder's file.
    const std::string ini = win32::ConfigFolder() + "SimulatedHardware.ini";
    {
        QFile f(QString::fromStdString(ini));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Card1]\nDevice=0x81E6\n");
    }
    const QString zenlux = QString::fromStdString(win32::DataFolder() + "zenlux.ini");
    {
        // Describes the one camera of the second line. Its 256 columns and 64 rows come back in
        // the region check further down.
        QFile f(zenlux);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Camera_1]\nName=ZX256\nColumns=256\nRows=64\nSeed=1\n");
    }
    hw::SetSimulatedHardwareFile(ini);
    ShutDownMachine(); // an earlier test's machine has no such board
    Start();
    SetInterfaceCardCount(1);
    // Boxes shown before this point do not belong to the run and are skipped below.
    const std::size_t shownBefore = boxes.Log().size();
    int result = 0;
    {
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        // The switch leaves no controller: the controller page's rebuild runs the wizard.
        Drive({"next", "next", "next", "finish"});
        // Queued after Drive, whose script keeps looking for the wizard in the meantime; this
        // lambda is what makes it appear.
        QTimer::singleShot(0, [&] {
            CppHWSetControllerGeneric* page = sheet.ControllerPage();
            fw::MessageBoxService::QueueAnswer(fw::IDYES);
            // CheckDlgButton changes the mark without telling the page, so the click message
            // follows by hand. The switch and the wizard both happen inside that message.
            page->CheckDlgButton(291, 1);
            page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(291, fw::BN_CLICKED), 0);
            // The sheet closes itself when the wizard ends without a controller, so OK is sent
            // only while its loop still runs.
            if (sheet.IsInModalLoop())
                sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
        });
        result = sheet.DoModal();
    }
    EXPECT_NE(app->IsZenluxMode(), 0);
    // Only the switch's question: the wizard finishes without a box. The camera's whole
    // sensor takes the place of the first line's region, so nothing is left to bring onto it.
    for (std::size_t i = shownBefore; i < boxes.Log().size(); ++i)
        if (!boxes.Log()[i].text.startsWith(QStringLiteral("Changing This Value")))
            ADD_FAILURE() << "box: " << boxes.Log()[i].text.toStdString();
    std::vector<std::array<int32_t, 6>> regions;
    std::array<int32_t, 6> r{};
    // Regions are numbered from 1 and GetRoi returns false past the last one, which ends the loop.
    // One region is expected: columns 1 to 256 and rows 1 to 64, both with a binning of 1.
    for (int32_t n = 1; appsvc::ExperimentSettings()->GetRoi(n, r.data()); ++n)
        regions.push_back(r);
    EXPECT_EQ(regions, (std::vector<std::array<int32_t, 6>>{{1, 256, 1, 1, 64, 1}}));
    // On this line page 3021 comes ahead of the three usual ones, which is why the script has one
    // more "next".
    EXPECT_EQ(pages, (std::vector<fw::UINT>{3021, 886, 884, 885}));
    EXPECT_EQ(result, fw::IDOK);
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetControllerType(c), 101);
    // The program stops before its files are removed, and the machine is shut down before the next
    // start. The stored set-up is cleared too, because it would otherwise lead the program back to
    // the second line.
    Stop();
    QFile::remove(zenlux);
    QFile::remove(QString::fromStdString(ini));
    ShutDownMachine();
    hw::RestoreCardDetectionDefaults();
    ClearStoredSetup();
    Start();
    EXPECT_EQ(app->IsZenluxMode(), 0);
}

// Answers the configuration-disk question and the wizard as they come up, on a timer
// that lives as long as the object.
class Responder
{
public:
    // Without a handler a disk dialog is counted but stays open, while a wizard is counted and
    // cancelled. A test that expects the disk question therefore has to set onDisk.
    std::function<void(CConfigDiskDlg*)> onDisk;
    std::function<void(CPsHWSetupWizard*)> onWizard;
    int disks = 0, wizards = 0;

    Responder()
    {
        // An interval of 0 fires whenever the running event loop is idle, and that includes the
        // nested loops of modal dialogs, where the answers are needed.
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (CConfigDiskDlg* d = CConfigDiskDlg::Running(); d && d->IsInModalLoop() && d != m_lastDisk) {
                // Remembered before the handler is called: a dialog may still be in its loop at
                // the next tick and must not be answered or counted twice.
                m_lastDisk = d;
                ++disks;
                if (onDisk)
                    onDisk(d);
            }
            if (CPsHWSetupWizard* w = CPsHWSetupWizard::Running(); w && w->IsInModalLoop() && w != m_lastWizard) {
                m_lastWizard = w;
                ++wizards;
                if (onWizard)
                    onWizard(w);
                else
                    w->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
    CConfigDiskDlg* m_lastDisk = nullptr;
    CPsHWSetupWizard* m_lastWizard = nullptr;
};

// Sends the message of a button press but does not change a check mark; for radio buttons and
// check boxes the caller sets that first.
void Click(fw::CDialog* dialog, fw::UINT id)
{
    dialog->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(id, fw::BN_CLICKED), 0);
}

QByteArray ReadAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    // The marker tells a file that cannot be opened from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteAll(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The shipped factory file with a second controller section of the same camera.
QByteArray TwoControllerIni()
{
    // Everything from the first controller section to the end of the shipped file is copied,
    // renumbered and appended. The search texts contain the file's exact column spacing, because
    // replace changes nothing, and says nothing, when it finds no match.
    QByteArray shipped = ReadAll(lumetra::test::SourceDir() + "/share/VIZOZER.INI");
    const int at = shipped.indexOf("[Controller 1]");
    QByteArray second = shipped.mid(at);
    second.replace("[Controller 1]", "[Controller 2]");
    second.replace("Controller=                    1", "Controller=                    2");
    shipped.replace("NumberOfControllers=           1", "NumberOfControllers=           2");
    return shipped + "\n" + second;
}

// A disk: a mounted volume in a mount table of the test's own, holding the file.
class ConfigDisk : public HwSetupWizard
{
protected:
    void SetUp() override
    {
        HwSetupWizard::SetUp();
        root = lumetra::test::MakeTempDir("disk");
        volume = root + "/media/CONFIG DISK";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(volume)));
        // A mount table writes a space in a path as \040, so the folder "CONFIG DISK" appears here
        // in that form and the dialog has to decode it. The line for / stands for the system's own
        // disk.
        WriteAll(root + "/mounts", QByteArray("/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 ") + root.c_str() +
                                       "/media/CONFIG\\040DISK vfat rw 0 0\n");
        CConfigDiskDlg::SetVolumeSource(QString::fromStdString(root + "/mounts"), QString::fromStdString(root));
        // The user's copy gets an extra line at its end, so that it can be told from both the
        // shipped file and the one on the disk.
        userFile = GetFactoryIniFileName(true).toStdString();
        WriteAll(userFile, ReadAll(lumetra::test::SourceDir() + "/share/VIZOZER.INI") + "; the user's own copy\n");
    }
    void TearDown() override
    {
        // The volume source is static and outlives the test, so it is reset here and later tests
        // do not read the temporary mount table.
        CConfigDiskDlg::SetVolumeSource({}, {});
        std::remove(userFile.c_str());
        HwSetupWizard::TearDown();
    }
    // "YES", the volume the list offers first, "Continue".
    static void UseTheDisk(CConfigDiskDlg* d)
    {
        // The mark is set first and the click sent after it, since neither does the other's work;
        // the click then shows the list of volumes.
        d->CheckDlgButton(CConfigDiskDlg::IDC_YES, 1);
        Click(d, CConfigDiskDlg::IDC_YES);
        Click(d, CConfigDiskDlg::IDC_CONTINUE);
    }
    std::string root, volume, userFile;
};

TEST_F(ConfigDisk, AGoodFileCreatesItsControllersAndReplacesTheUsersFileWithoutTheWizard)
{
    SetInterfaceCardCount(2);
    DestroyController(GetCurrentController());
    const QByteArray disk = TwoControllerIni();
    // Written in mixed case: the file has to be found on the disk whatever the case of its name.
    WriteAll(volume + "/Vizozer.Ini", disk);
    // Has to exist before the sheet, because the disk question comes up inside the sheet's
    // constructor.
    Responder answer;
    answer.onDisk = UseTheDisk;
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    EXPECT_EQ(answer.disks, 1);
    // A good file makes the controllers itself, so the wizard must not come up at all.
    EXPECT_EQ(answer.wizards, 0);
    EXPECT_FALSE(sheet.HasNoController());
    ASSERT_NE(hw::ControllerAt(1), nullptr);
    ASSERT_NE(hw::ControllerAt(2), nullptr);
    EXPECT_EQ(sheet.Controller(), hw::ControllerAt(1));
    EXPECT_EQ(sheet.ControllerNumber(), 1);
    // Compared byte for byte with the disk's file, so the user's extra line must be gone as well.
    EXPECT_EQ(ReadAll(userFile), disk);
    EXPECT_EQ(sheet.Caption(), QStringLiteral("Hardware Setup: KX430"));
}

TEST_F(ConfigDisk, AMissingOrBrokenFileKeepsTheUsersFileSaysWhyAndRunsTheWizard)
{
    struct Case
    {
        const char* name;
        const char* file; // null: no file on the disk
        QByteArray content;
        const char* told;
    };
    // The broken contents are all made from this good file. The first cut falls inside the first
    // controller section. The second falls inside the last one, so the first section is whole and
    // the file must still be refused as a whole. The last case merely renames the version key.
    const QByteArray good = TwoControllerIni();
    const std::vector<Case> cases = {
        {"missing", nullptr, {}, "No VIZOZER.INI Found On The Configuration Disk"},
        {"truncated", "VIZOZER.INI", good.left(good.indexOf("DefaultADCrate")), "Incomplete Or Invalid"},
        {"second section cut", "vizozer.ini", good.left(good.lastIndexOf("UserDefinedChip")), "Incomplete Or Invalid"},
        {"no version", "VIZOZER.INI", QByteArray(good).replace("INI_Version", "Version"), "Incomplete Or Invalid"},
    };
    const QByteArray before = ReadAll(userFile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The volume is made anew in each round, since the file names differ in case and an
        // earlier round's file would otherwise still be found.
        QDir(QString::fromStdString(volume)).removeRecursively();
        QDir().mkpath(QString::fromStdString(volume));
        if (c.file)
            WriteAll(volume + "/" + c.file, c.content);
        DestroyController(GetCurrentController());
        ASSERT_EQ(GetCurrentController(), nullptr);
        // Two of the rounds expect the same text as the one before, so an old box in the log would
        // make them pass.
        fw::MessageBoxService::ClearLog();
        // onWizard is left unset, so the wizard is cancelled and the sheet ends up without a
        // controller.
        Responder answer;
        answer.onDisk = UseTheDisk;
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        EXPECT_EQ(answer.wizards, 1) << "the wizard follows";
        EXPECT_TRUE(sheet.HasNoController());
        EXPECT_EQ(ReadAll(userFile), before) << "the user's file changed";
        bool told = false;
        for (const auto& b : boxes.Log())
            told = told || b.text.contains(QLatin1String(c.told));
        EXPECT_TRUE(told);
        // Refusing the second section must not leave a controller made from the first one behind.
        EXPECT_EQ(GetCurrentController(), nullptr);
    }
}

TEST_F(ConfigDisk, TheDialogListsTheMountedVolumesAndReportsTheLastChoice)
{
    // Five entries of which two remain: proc is no disk, the volume under home is not in a place
    // where media are mounted, and the last line repeats a volume already listed. The order of the
    // table is kept.
    WriteAll(root + "/mounts",
             QByteArray("proc /proc proc rw 0 0\n/dev/sdc1 ") + root.c_str() + "/mnt ext4 rw 0 0\n/dev/sdb1 " +
                 root.c_str() + "/media/CONFIG\\040DISK vfat rw 0 0\n/dev/sdd1 " + root.c_str() +
                 "/home/x ext4 rw 0 0\n/dev/sdb1 " + root.c_str() + "/media/CONFIG\\040DISK vfat rw 0 0\n");
    const QStringList volumes = CConfigDiskDlg::Volumes();
    EXPECT_EQ(volumes, (QStringList{QString::fromStdString(root + "/mnt"), QString::fromStdString(volume)}));

    // Both variables start with values the dialog must overwrite: the path as soon as it is
    // constructed, with the first volume, and the flag when it closes.
    bool useDisk = true;
    QString path = QStringLiteral("untouched");
    std::map<std::string, std::string> seen;
    {
        CConfigDiskDlg dialog(&useDisk, &path, MainFrame);
        QTimer::singleShot(0, [&] {
            seen["preset"] = path.toStdString();
            seen["no checked"] = std::to_string(dialog.IsDlgButtonChecked(CConfigDiskDlg::IDC_NO));
            seen["list hidden"] = std::to_string(dialog.GetControl(CConfigDiskDlg::IDC_DRIVES)->isHidden());
            Click(&dialog, CConfigDiskDlg::IDC_YES);
            seen["list shown"] = std::to_string(!dialog.GetControl(CConfigDiskDlg::IDC_DRIVES)->isHidden());
            // Takes the second volume and then goes back to NO. The path must still report that
            // volume, with the flag saying that it is not to be used.
            dialog.SelectControlItem(CConfigDiskDlg::IDC_DRIVES, 1);
            Click(&dialog, CConfigDiskDlg::IDC_NO);
            // Return continues as "Continue" does.
            dialog.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
        });
        dialog.DoModal();
    }
    const std::map<std::string, std::string> expected = {
        {"preset", root + "/mnt/"}, {"no checked", "1"}, {"list hidden", "1"}, {"list shown", "1"}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(useDisk);
    EXPECT_EQ(path.toStdString(), volume + "/");

    // A mount table that does not exist gives an empty list and not an error.
    CConfigDiskDlg::SetVolumeSource(QString::fromStdString(root + "/none"), QString::fromStdString(root));
    EXPECT_TRUE(CConfigDiskDlg::Volumes().isEmpty());
}

TEST_F(ConfigDisk, BrowsingFindsTheFileInAnyFolder)
{
    const std::string elsewhere = lumetra::test::MakeTempDir("copied");
    WriteAll(elsewhere + "/VIZOZER.INI", TwoControllerIni());
    bool useDisk = false;
    QString path;
    {
        CConfigDiskDlg dialog(&useDisk, &path, MainFrame);
        QTimer::singleShot(0, [&] {
            Click(&dialog, CConfigDiskDlg::IDC_YES);
            // Queued inside the first lambda and before the browse click, because that click
            // blocks in the file dialog until this one has pressed its OK.
            QTimer::singleShot(0, [&] {
                fw::CFileDialog* browse = CConfigDiskDlg::RunningBrowse();
                ASSERT_NE(browse, nullptr);
                browse->SetFileNameText(QString::fromStdString(elsewhere + "/VIZOZER.INI"));
                browse->PressOK();
            });
            Click(&dialog, CConfigDiskDlg::IDC_BROWSE);
            Click(&dialog, CConfigDiskDlg::IDC_CONTINUE);
        });
        dialog.DoModal();
    }
    EXPECT_TRUE(useDisk);
    // What comes back is the folder with a slash at its end, not the chosen file.
    EXPECT_EQ(path.toStdString(), elsewhere + "/");
}

} // namespace

namespace {

// A machine with a card of each camera line: the wizard asks which line is used.
class CameraLine : public HwSetupWizard
{
protected:
    void SetUp() override
    {
        HwSetupWizard::SetUp();
        // The base class has already started the program on its own machine. It is stopped and the
        // machine shut down before the files are written, so that the new start reads them.
        Stop();
        ShutDownMachine();
        // The machine and the card count both read it: the second line's board sits on the machine.
        WriteAll(win32::ConfigFolder() + "SimulatedHardware.ini", "[Card1]\n[Card2]\nDevice=0x81E6\n");
        WriteAll(win32::DataFolder() + "zenlux.ini", "[Camera_1]\nName=ZX256\nColumns=256\nRows=64\nChip=ZX256A\nSeed=1\n");
        Start();
    }
    void TearDown() override
    {
        // Back to the first line, whose controller the next test starts on.
        FirstLineOnOne();
        // The files go in step with their readers: the first line is bound again before the camera
        // file is removed, and the machine is shut down before its own file goes.
        std::remove((win32::DataFolder() + "zenlux.ini").c_str());
        HwSetupWizard::TearDown();
        ShutDownMachine();
        std::remove((win32::ConfigFolder() + "SimulatedHardware.ini").c_str());
    }
    // The machine stand-in lives in the process: a new one reads the machine file again,
    // as a new program would.
    static void ShutDownMachine()
    {
        // Inside this fixture and its tests, this function hides the one of the same name outside
        // the class. It too acts only on a library that is already loaded.
        if (void* machine = dlopen("libvmm.so", RTLD_NOW | RTLD_NOLOAD)) {
            if (auto shutdown = reinterpret_cast<void (*)()>(dlsym(machine, "VmmSim_Shutdown")))
                shutdown();
            dlclose(machine);
        }
    }
    // Reads the item data of a list on the page now shown, so it has to be called before the
    // wizard moves on.
    static std::vector<int> Items(CPsHWSetupWizard* w, fw::UINT combo)
    {
        std::vector<int> out;
        fw::CComboBox box = dynamic_cast<fw::CDialog*>(w->GetActivePage())->ComboBox(combo);
        for (int i = 0; i < box.GetCount(); ++i)
            out.push_back(static_cast<int>(box.GetItemData(i)));
        return out;
    }
};

TEST_F(CameraLine, YesBindsTheSecondLineAndOffersOnlyItsInterfaceAndCameras)
{
    // The test means something only if the second line's card is detected while the program is
    // still on the first line.
    ASSERT_EQ(app->m_secondLineCards, 1);
    ASSERT_EQ(app->IsZenluxMode(), 0);
    DestroyController(GetCurrentController());
    std::map<std::string, int32_t> seen;
    std::vector<int> interfaces, types;
    Responder answer;
    // Continues without touching the NO preset, so the wizard follows the question.
    answer.onDisk = [](CConfigDiskDlg* d) { Click(d, CConfigDiskDlg::IDC_CONTINUE); };
    answer.onWizard = [&](CPsHWSetupWizard* w) {
        auto* line = dynamic_cast<fw::CDialog*>(w->GetActivePage());
        seen["first page"] = static_cast<int32_t>(w->GetActivePage()->GetTemplateId());
        seen["no checked"] = line->IsDlgButtonChecked(1310);
        seen["yes checked"] = line->IsDlgButtonChecked(5809);
        // Setting one radio button from code does not clear the other, so both are set before the
        // click is sent.
        line->CheckDlgButton(1310, 0);
        line->CheckDlgButton(5809, 1);
        Click(line, 5809);
        // The line changes at the click itself and not at Next, so the pages after it are already
        // filled for the second line.
        seen["second line"] = app->IsZenluxMode();
        EXPECT_TRUE(w->PressButton(fw::ID_WIZNEXT));
        interfaces = Items(w, 564);
        EXPECT_TRUE(w->PressButton(fw::ID_WIZNEXT));
        seen["type page"] = static_cast<int32_t>(w->GetActivePage()->GetTemplateId());
        types = Items(w, 376);
        EXPECT_TRUE(w->PressButton(fw::ID_WIZNEXT));
        seen["detector page"] = static_cast<int32_t>(w->GetActivePage()->GetTemplateId());
        // When Finish is refused, the boxes' texts are reported as the reason and the wizard is
        // cancelled; otherwise the sheet's constructor would never return.
        if (!w->PressButton(fw::ID_WIZFINISH)) {
            for (const auto& b : boxes.Log())
                ADD_FAILURE() << "no finish: " << b.text.toStdString();
            w->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
        }
    };
    // The question, the wizard and the handlers above all run inside this constructor, so the
    // checks can follow without a DoModal.
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    const std::map<std::string, int32_t> expected = {
        {"first page", 3021}, {"no checked", 1}, {"yes checked", 0},
        {"second line", 1},   {"type page", 884}, {"detector page", 885}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(interfaces, std::vector<int>{20});
    EXPECT_EQ(types, std::vector<int>{101});
    ControllerFunctionTable* made = GetCurrentController();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetControllerType(made), 101);
    EXPECT_EQ(sheet.Controller(), made);
    EXPECT_FALSE(sheet.HasNoController());
}

TEST_F(CameraLine, CancelAfterTheSwitchLeavesTheSheetOnWhatTheTableHolds)
{
    // From "Add Controller" on the second card: the sheet holds controller 1 when the
    // wizard starts; the switch unloads it.
    SetInterfaceCardCount(2);
    // The number of pages passed before Cancel: 0 cancels on the page that asks for the line,
    // right after the switch.
    const std::vector<int> nextsBeforeCancel = {0, 1, 2};
    for (int nexts : nextsBeforeCancel) {
        SCOPED_TRACE(nexts);
        // The round before left the second line bound and the table empty, so each round first
        // goes back to controller 1 on the first line.
        FirstLineOnOne();
        std::map<std::string, int32_t> seen;
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        QTimer::singleShot(0, [&] {
            // Lives inside the lambda, which does not return until AddController has, so its timer
            // is there for as long as the wizard runs.
            Responder answer;
            answer.onWizard = [&](CPsHWSetupWizard* w) {
                auto* line = dynamic_cast<fw::CDialog*>(w->GetActivePage());
                line->CheckDlgButton(5809, 1);
                Click(line, 5809);
                for (int i = 0; i < nexts; ++i)
                    w->PressButton(fw::ID_WIZNEXT);
                w->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
            };
            CppHWSetAddRemove* page = sheet.AddRemovePage();
            ASSERT_TRUE(sheet.SetActivePage(page));
            fw::MessageBoxService::QueueAnswer(fw::IDYES);
            page->AddController();
            seen["wizards"] = answer.wizards;
            seen["sheet number"] = sheet.ControllerNumber();
            // Cancelling does not undo the switch. Controller 1 went with the first line, so the
            // sheet keeps the number 1 but must hold no pointer, in line with the empty table.
            seen["sheet controller"] = sheet.Controller() != nullptr;
            seen["table empty"] = GetControllerCount() == 0;
            seen["second line"] = app->IsZenluxMode();
            sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
        });
        sheet.DoModal();
        const std::map<std::string, int32_t> expected = {{"wizards", 1},      {"sheet number", 1}, {"sheet controller", 0},
                                                         {"table empty", 1},  {"second line", 1}};
        EXPECT_EQ(seen, expected);
    }
}

} // namespace
