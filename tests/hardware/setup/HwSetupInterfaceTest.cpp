// The Interface page of the hardware set-up sheet in the program with the simulated
// camera: PCI cards and their addresses, moving a controller to another card, the
// card list's cases, and the port interfaces' DMA channel, address and port.
#include "hardware/setup/PpHWSetAddRemove.h"
#include "hardware/setup/PpHwInterface.h"
#include "hardware/setup/PsHWSetupWizard.h"
#include "hardware/setup/UsbDevicesDlg.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/hardware/setup/HwSetupFixture.h"
#include "ui/InputHelpers.h"

extern "C" {
// Only the type of this declaration is used: the address comes from hw::ManagerProc by name and is
// cast, which no compiler checks, so the signature has to match the simulator's function.
int32_t OstrelSim_GetCallLog(ControllerFunctionTable*, int32_t*, int32_t, int32_t);
}

namespace {

using GetLogFn = decltype(&OstrelSim_GetCallLog);

// The tests drive the page from inside the running modal sheet: OnPage opens it, Choose works a
// list as a user would, and the other helpers read back controls, parameters and message boxes.
// Results that need the sheet open are gathered in the body and mostly compared once it has
// closed.
class HwSetupInterface : public HwSetupSheet
{
protected:
    void TearDown() override
    {
        // The tests leave controllers at entries other than 1. Emptying the table first makes
        // OnlyControllerOne create a new controller of type 10 at entry 1; by itself it would keep
        // whatever sits there. Both run before the base class stops the program.
        EmptyTable();
        OnlyControllerOne();
        HwSetupSheet::TearDown();
    }
    // Runs body on the open sheet with the Interface page active, then OK or Cancel.
    void OnPage(const std::function<void(CpsHwSetup&, CppHwInterface*)>& body, bool ok = false)
    {
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        // The timer is queued before DoModal blocks and fires in the sheet's own event loop. An
        // ASSERT that fails in body returns from body alone, so the closing message is still sent.
        QTimer::singleShot(0, [&] {
            CppHwInterface* page = sheet.InterfacePage();
            ASSERT_TRUE(sheet.SetActivePage(page));
            body(sheet, page);
            sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(ok ? fw::IDOK : fw::IDCANCEL, 0), 0);
        });
        sheet.DoModal();
    }
    static void Choose(CppHwInterface* page, fw::UINT list, int32_t value)
    {
        // The item is found by its data, not its text or position, so a test names the card
        // number, address or interface itself. The change notification is then sent explicitly to
        // make the page act on the choice.
        ASSERT_TRUE(SelectComboItemByData(page->ComboBox(list), value)) << list << " " << value;
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(list, fw::CBN_SELCHANGE), 0);
    }
    static QStringList Texts(CppHwInterface* page, fw::UINT list)
    {
        QStringList out;
        fw::CComboBox box = page->ComboBox(list);
        for (int i = 0; i < box.GetCount(); ++i)
            out << box.GetLBText(i);
        return out;
    }
    static int32_t Selected(CppHwInterface* page, fw::UINT list)
    {
        fw::CComboBox box = page->ComboBox(list);
        // The check for a negative index comes first so that no item data is read without a
        // selection; -1 then stands for "nothing selected".
        return box.GetCurSel() < 0 ? -1 : static_cast<int32_t>(box.GetItemData(box.GetCurSel()));
    }
    // isHidden() tells whether the control itself was hidden, so a control that is out of sight
    // only because its parent is not visible still counts as shown.
    static bool Shown(CppHwInterface* page, fw::UINT id) { return !page->GetControl(id)->isHidden(); }
    static int32_t Param(ControllerFunctionTable* c, int32_t id)
    {
        ParamInfo info{};
        // Reads the current value through the parameter's info; -1 means that the controller does
        // not offer the parameter.
        return c->GetParamInfo(c, id, &info) ? static_cast<int32_t>(info.current) : -1;
    }
    // Callers pass the log's size from before the action, so a matching message from an earlier
    // step cannot satisfy the check.
    bool Told(const char* text, std::size_t from) const
    {
        for (std::size_t i = from; i < boxes.Log().size(); ++i)
            if (boxes.Log()[i].text.contains(QString::fromLatin1(text)))
                return true;
        return false;
    }
};

TEST_F(HwSetupInterface, APciControllerMovedToTheSecondCardSitsAtItsEntryIsVerifiedAndComesBackThere)
{
    TwoCardMachine();
    // Fetched after TwoCardMachine, which restarts the program and may leave an earlier pointer
    // stale.
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    const auto getLog = reinterpret_cast<GetLogFn>(hw::ManagerProc("OstrelSim_GetCallLog"));
    ASSERT_NE(getLog, nullptr);
    // Observations are collected as numbers, with true as 1, and compared in one go, so a failure
    // prints the whole picture and not just the first difference.
    std::map<std::string, int32_t> seen;
    OnPage(
        [&](CpsHwSetup& sheet, CppHwInterface* page) {
            seen["addresses"] = Texts(page, 574) == QStringList{QStringLiteral("0x0e000"), QStringLiteral("0x0e100")};
            seen["address list disabled"] = Shown(page, 574) && !page->GetControl(574)->isEnabled();
            seen["card kept while the addresses were read"] = Param(c, EXP_PCI_CARDS);
            seen["address selected"] = Selected(page, 574);
            seen["cards offered"] = Texts(page, 5598) == QStringList{QStringLiteral("1"), QStringLiteral("2")} &&
                                    Shown(page, 5598) && !Shown(page, 5600);
            // Choosing card 2 moves the same controller object from entry 1 to entry 2. The
            // current number, the sheet's number, the card and the selected address (0xE000 to
            // 0xE100) all have to follow.
            Choose(page, 5598, 2);
            seen["entry 2 holds it"] = hw::ControllerAt(2) == c && !hw::ControllerAt(1);
            seen["current"] = GetCurrentControllerNumber();
            seen["sheet number"] = sheet.ControllerNumber();
            seen["sheet's controller"] = sheet.Controller() == c;
            seen["on card"] = Param(c, EXP_PCI_CARDS);
            seen["address now"] = Selected(page, 574);
            // Leaving and coming back: the list keeps the card.
            sheet.SetActivePage(0);
            sheet.SetActivePage(page);
            seen["card shown again"] = Selected(page, 5598);
            seen["on card after leaving"] = Param(c, EXP_PCI_CARDS);
            getLog(c, nullptr, 0, 1);
        },
        true);
    std::vector<int32_t> calls(4096);
    // The call returns how many entries it filled, so the resize cuts the unused zeros off before
    // SetupExperiment is counted.
    calls.resize(static_cast<std::size_t>(getLog(c, calls.data(), 4096, 1)));
    seen["OK verified it"] = std::count(calls.begin(), calls.end(), OSTREL_SLOT_SetupExperiment) > 0;
    const std::map<std::string, int32_t> expected = {
        {"addresses", 1},     {"address list disabled", 1}, {"card kept while the addresses were read", 1},
        {"address selected", 0xE000}, {"cards offered", 1}, {"entry 2 holds it", 1}, {"current", 2},
        {"sheet number", 2},  {"sheet's controller", 1},    {"on card", 2}, {"address now", 0xE100},
        {"card shown again", 2}, {"on card after leaving", 2}, {"OK verified it", 1}};
    EXPECT_EQ(seen, expected);

    // Saved at exit under number 2: a restart finds it there, on card 2.
    Stop();
    // The table outlives the program in this process. Without emptying it the controller would
    // still be at entry 2, and finding it there would say nothing about the stored set-up.
    EmptyTable();
    Start();
    ControllerFunctionTable* back = hw::ControllerAt(2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Param(back, EXP_PCI_CARDS), 2);
    // The restart must not add a default controller at entry 1 beside the stored one.
    EXPECT_EQ(hw::ControllerAt(1), nullptr);
}

TEST_F(HwSetupInterface, CancelPutsAMovedControllerBackAtItsEntryAndCard)
{
    TwoCardMachine();
    ControllerFunctionTable* c = GetCurrentController();
    OnPage([&](CpsHwSetup&, CppHwInterface* page) {
        Choose(page, 5598, 2);
        ASSERT_EQ(hw::ControllerAt(2), c);
    });
    // The comparison is by pointer: Cancel moves the same controller back and does not create a
    // new one at entry 1.
    EXPECT_EQ(hw::ControllerAt(1), c);
    EXPECT_EQ(hw::ControllerAt(2), nullptr);
    EXPECT_EQ(GetCurrentControllerNumber(), 1);
    EXPECT_EQ(Param(c, EXP_PCI_CARDS), 1);
}

TEST_F(HwSetupInterface, TheCardListOffersFreeCardsAndSaysWhenNoneIsLeft)
{
    TwoCardMachine();
    struct Row
    {
        const char* name;
        std::vector<int> others; // entries holding another controller
        int sheetOn;
        QStringList cards;
        bool list, text;
    };
    // In the last row controllers 2 and 3 both sit on card 2 and controller 1 on card 1, so the
    // sheet's controller 3 has no card to itself and the text replaces the list. In the second row
    // the only choice is the card already in use, so neither list nor text is shown.
    const Row rows[] = {{"one controller", {}, 1, {QStringLiteral("1"), QStringLiteral("2")}, true, false},
                        {"both cards taken", {2}, 1, {QStringLiteral("1")}, false, false},
                        {"on no card of its own", {2, 3}, 3, {}, false, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (int n : r.others) {
            SetCurrentController(n);
            ControllerFunctionTable* x = CreateController(10);
            // The card number is held at 2 because the machine has just two cards: entry 2 gets
            // card 2, and so does entry 3.
            x->SetInterfaceCard(x, 20, std::min(n, 2));
        }
        SetCurrentController(r.sheetOn);
        OnPage([&](CpsHwSetup& sheet, CppHwInterface* page) {
            EXPECT_EQ(Texts(page, 5598), r.cards);
            EXPECT_EQ(Shown(page, 5598), r.list);
            EXPECT_EQ(Shown(page, 2263), r.list);
            EXPECT_EQ(Shown(page, 5600), r.text);
            if (!r.others.empty()) {
                // A move never replaces another controller: the call returns false and the sheet's
                // controller stays at its entry.
                EXPECT_FALSE(sheet.MoveControllerTo(2)) << "entry 2 holds another controller";
                EXPECT_EQ(hw::EntryOf(sheet.Controller()), r.sheetOn);
            }
        });
        // Each row builds on controller 1 alone, so the controllers added for this one are
        // destroyed here.
        OnlyControllerOne();
    }
}

TEST_F(HwSetupInterface, OnOneCardTheCardGroupIsHidden)
{
    OnPage([&](CpsHwSetup&, CppHwInterface* page) {
        EXPECT_EQ(Texts(page, 574), QStringList{QStringLiteral("0x0e000")});
        for (fw::UINT id : {2263u, 5598u, 5600u, 451u, 1745u, 192u, 252u, 570u, 572u})
            EXPECT_FALSE(Shown(page, id)) << id;
    });
}

TEST_F(HwSetupInterface, ThePortInterfacesShowTheirGroupsClampTheDmaSpinAndKeepTheCommPort)
{
    ControllerFunctionTable* c = GetCurrentController();
    std::map<std::string, int32_t> seen;
    OnPage([&](CpsHwSetup& sheet, CppHwInterface* page) {
        // Interface 17 brings up the DMA controls and an enabled address list, while the port list
        // stays hidden.
        Choose(page, 564, 17);
        seen["dma shown"] = Shown(page, 451) && Shown(page, 1745) && Shown(page, 1743);
        seen["port hidden"] = !Shown(page, 192);
        seen["address choices"] = page->ComboBox(574).GetCount();
        seen["address enabled"] = page->GetControl(574)->isEnabled();
        seen["interrupt shown"] = Shown(page, 565);
        Choose(page, 574, 0x280);
        seen["address"] = c->GetIoAddress(c);
        Choose(page, 565, 5);
        seen["interrupt"] = c->GetInterrupt(c);
        seen["interrupt channel"] = c->GetInterruptChannel(c);
        page->SetDlgItemText(451, QStringLiteral("1"));
        seen["typed dma"] = Param(c, EXP_ECPDMA_CHANNEL);
        const std::size_t before = boxes.Log().size();
        page->SetDlgItemText(451, QStringLiteral("1x"));
        seen["text refused"] = Told("INVALID INPUT !", before);
        seen["dma after text"] = Param(c, EXP_ECPDMA_CHANNEL);
        // The channel is 1 here, so five steps up go 2, 3 and then stay at 3. The spin returns to
        // position 0 after a step, as it only gives the direction and the channel is kept in the
        // controller.
        for (int i = 0; i < 5; ++i)
            page->Stepper(1745)->Step(+1);
        seen["held at the maximum"] = Param(c, EXP_ECPDMA_CHANNEL);
        seen["spin back at 0"] = page->Stepper(1745)->GetPos32();
        // From 3, six steps down reach 0 after three and stay there.
        for (int i = 0; i < 6; ++i)
            page->Stepper(1745)->Step(-1);
        seen["held at the minimum"] = Param(c, EXP_ECPDMA_CHANNEL);

        Choose(page, 564, 22);
        seen["port shown"] = Shown(page, 192) && Shown(page, 1757) && Shown(page, 252);
        // "Find USB Devices..." runs the USB device list modally.
        QTimer::singleShot(0, [&] {
            // This runs inside the device list's own event loop, because the click below does not
            // return until the list closes. If another window is the active modal one, the cast
            // gives null and "usb list" is recorded as 0.
            auto* list = dynamic_cast<CUsbDevicesDlg*>(fw::CWnd::FromHandle(QApplication::activeModalWidget()));
            seen["usb list"] = list != nullptr;
            if (list)
                list->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
        });
        qobject_cast<QPushButton*>(page->GetControl(252))->click();
        seen["dma hidden"] = !Shown(page, 451);
        Choose(page, 192, 3);
        seen["port"] = Param(c, EXP_COM_PORT);
        seen["port forced"] = Param(c, EXP_FORCE_PP_INIT);
        // Leaving the page must keep both the port and interface 22; only Cancel brings interface
        // 20 back, which is checked after the sheet has closed.
        sheet.SetActivePage(0);
        seen["port after leaving"] = Param(c, EXP_COM_PORT);
        seen["interface after leaving"] = c->GetInterfaceCard(c);
    });
    const std::map<std::string, int32_t> expected = {
        {"dma shown", 1},         {"port hidden", 1},        {"address choices", 9}, {"address enabled", 1},
        {"interrupt shown", 1},   {"address", 0x280},        {"interrupt", 5},       {"interrupt channel", 5},
        {"typed dma", 1},         {"text refused", 1},       {"dma after text", 1},  {"held at the maximum", 3},
        {"spin back at 0", 0},    {"held at the minimum", 0}, {"port shown", 1},     {"dma hidden", 1},
        {"port", 3},              {"port forced", 3},        {"port after leaving", 3}, {"interface after leaving", 22},
        {"usb list", 1}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(c->GetInterfaceCard(c), 20) << "Cancel brings the interface back";
}

TEST_F(HwSetupInterface, TheRacksFurtherBoardsShowTheirAddresses)
{
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    // The type is changed before the sheet opens, so the page is already built for a type 8
    // controller when it is first activated.
    ASSERT_TRUE(sheet.SetControllerType(8));
    QStringList texts;
    QTimer::singleShot(0, [&] {
        CppHwInterface* page = sheet.InterfacePage();
        ASSERT_TRUE(sheet.SetActivePage(page));
        Choose(page, 564, 2);
        // The further boards follow the first in steps of 0x10: with 0x200 chosen here the three
        // texts read 200, 210 and 220.
        Choose(page, 574, 0x200);
        for (fw::UINT id : {568u, 570u, 572u})
            texts << (Shown(page, id) ? page->GetDlgItemText(id) : QStringLiteral("hidden"));
        sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
    });
    sheet.DoModal();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("200 H"), QStringLiteral("210 H"), QStringLiteral("220 H")}));
}

} // namespace

namespace {

TEST_F(HwSetupInterface, AfterTheSheetTookAnAddedControllerThePageShowsThatOne)
{
    TwoCardMachine();
    QString before, after;
    OnPage([&](CpsHwSetup& sheet, CppHwInterface* page) {
        before = page->GetDlgItemText(568);
        CppHWSetAddRemove* add = sheet.AddRemovePage();
        ASSERT_TRUE(sheet.SetActivePage(add));
        // The answer and the timer are both set up before AddController, which blocks while the
        // wizard runs. The timer then presses Next twice and Finish from inside the wizard.
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        QTimer::singleShot(0, [] {
            CPsHWSetupWizard* w = CPsHWSetupWizard::Running();
            ASSERT_NE(w, nullptr);
            for (fw::UINT id : {fw::ID_WIZNEXT, fw::ID_WIZNEXT, fw::ID_WIZFINISH})
                w->PressButton(id);
        });
        add->AddController();
        ASSERT_EQ(sheet.ControllerNumber(), 2);
        // The page was filled for the controller on card 1, so its text has to change from e000 to
        // e100 once the sheet holds controller 2.
        ASSERT_TRUE(sheet.SetActivePage(page));
        after = page->GetDlgItemText(568);
    });
    EXPECT_EQ(before, QStringLiteral("e000 H"));
    EXPECT_EQ(after, QStringLiteral("e100 H"));
}

} // namespace
