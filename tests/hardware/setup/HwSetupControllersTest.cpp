// Each controller of a set-up with two and three cards keeps its own: through a start
// with its card missing, through restarts and through a change of the controller the
// sheet shows. Driven through Setup > Hardware in the program on the simulated machine.
#include "acquisition/RunState.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/setup/ConfigDiskDlg.h"
#include "hardware/setup/PpHWSetAddRemove.h"
#include "hardware/setup/PpHWSetCleansSkips.h"
#include "hardware/setup/PpHwInterface.h"
#include "hardware/setup/PpHwSetDisplay.h"
#include "hardware/setup/PsHWSetupWizard.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/hardware/setup/HwSetupFixture.h"
#include "ui/CommandIds.h"
#include "ui/InputHelpers.h"
#include "ui/MessageReporter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

class HwSetupControllers : public HwSetupSheet
{
protected:
    void TearDown() override
    {
        HwSetupSheet::TearDown();
        OnlyControllerOne();
    }
    void Machine(const char* text)
    {
        QFile f(QString::fromStdString(MachineFile()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Exit, then a start on the machine the file describes now.
    void Restart()
    {
        Stop();
        EmptyTable();
        Start();
    }
    // A start by an automation client ("/Automation"): hidden, no box for anybody.
    void StartHidden()
    {
        ui::ResetRecorderStateForTests();
        SetInterfaceCardCount(0);
        InstallMainFrameHooks();
        app = std::make_unique<CPellamApp>();
        app->SetCommandLine({QStringLiteral("/Automation")});
        ASSERT_TRUE(app->InitInstance());
        Pump(50);
    }
    void StopHidden()
    {
        Stop();
        SetMessageCategoryMask(1, FALSE);
        fw::MessageBoxService::SetHiddenMode(false);
    }
    // Setup > Hardware from the main window's menu; body runs on the open sheet, then OK.
    void OnSheet(const std::function<void(CpsHwSetup&)>& body)
    {
        QWidget* main = ActiveMainWindow();
        bool seen = false;
        // Waits for the sheet however long the menu takes to open it.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            auto* sheet = w ? dynamic_cast<CpsHwSetup*>(fw::CWnd::FromHandlePermanent(w)) : nullptr;
            if (!sheet) return;
            poll.stop();
            seen = true;
            body(*sheet);
            sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
        });
        poll.start();
        QTest::keyClick(main, Qt::Key_S, Qt::AltModifier);
        Pump(20);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "Alt+S opened no menu";
        QTest::keyClick(menu, Qt::Key_H);
        Pump(50);
        EXPECT_TRUE(seen) << "Hardware Setup did not open";
    }
    // Next, Next, Finish on the wizard once its own loop runs.
    static void DriveWizard(int tries)
    {
        CPsHWSetupWizard* w = CPsHWSetupWizard::Running();
        if (!w && tries > 0) {
            QTimer::singleShot(10, [tries] { DriveWizard(tries - 1); });
            return;
        }
        ASSERT_NE(w, nullptr);
        for (fw::UINT press : {fw::ID_WIZNEXT, fw::ID_WIZNEXT, fw::ID_WIZFINISH})
            EXPECT_TRUE(w->PressButton(press));
    }
    // "Add Controller" on the Add/Remove page for the card: the wizard with its defaults
    // (the machine's controller of that number), Next, Next, Finish.
    static void AddOnCard(CpsHwSetup& sheet, int card)
    {
        CppHWSetAddRemove* page = sheet.AddRemovePage();
        ASSERT_TRUE(sheet.SetActivePage(page));
        ASSERT_TRUE(SelectComboItemByData(page->ComboBox(5598), card)) << card;
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(5598, fw::CBN_SELCHANGE), 0);
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        QTimer::singleShot(0, [] { DriveWizard(500); });
        qobject_cast<QPushButton*>(page->GetControl(223))->click();
        Pump(20);
        ASSERT_NE(hw::ControllerAt(card), nullptr) << "no controller added on card " << card;
    }
    // The number of cleans typed on the Cleans/Skips page of the sheet's controller.
    static void TypeCleans(CpsHwSetup& sheet, int cleans)
    {
        CppHWSetCleansSkips* page = sheet.CleansSkipsPage();
        ASSERT_TRUE(sheet.SetActivePage(page));
        auto* box = qobject_cast<QLineEdit*>(page->GetControl(617));
        ASSERT_NE(box, nullptr);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::number(cleans));
        QTest::keyClick(box, Qt::Key_Tab);
        Pump(2);
    }
    static int32_t Cleans(int number)
    {
        ControllerFunctionTable* c = hw::ControllerAt(number);
        return c ? c->GetNumberOfCleans(c) : -1;
    }
    static int32_t Type(int number)
    {
        ControllerFunctionTable* c = hw::ControllerAt(number);
        return c ? c->GetControllerType(c) : 0;
    }
    std::vector<fw::MessageBoxRecord> BoxesSince(std::size_t from) const
    {
        const auto log = boxes.Log();
        return {log.begin() + std::ptrdiff_t(std::min(from, log.size())), log.end()};
    }
    static std::string Texts(const std::vector<fw::MessageBoxRecord>& records)
    {
        std::string out;
        for (const auto& r : records)
            out += r.text.toStdString() + "\n";
        return out;
    }
    // Acquisition > Acquire until the run ends: the run file's orientation and size.
    std::array<int32_t, 3> Acquire()
    {
        const std::size_t before = boxes.Log().size();
        // The command starts the run before it returns; its document stays the run's until closed.
        MainFrame->SendMessage(fw::WM_COMMAND, cmd::Acquire, 0);
        EXPECT_TRUE(lumetra::test::PumpUntil(
            [] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 30000));
        Pump(20);
        CPellamDoc* document = GetRunState().document;
        EXPECT_NE(document, nullptr) << Texts(BoxesSince(before));
        std::array<int32_t, 3> out{-1, -1, -1};
        if (document) {
            document->GetParam(DM_GEOMETRIC, out[0]);
            document->GetParam(DM_XDIM, out[1]);
            document->GetParam(DM_YDIM, out[2]);
        }
        app->CloseAllDocuments(TRUE); // the next run in a window of its own
        Pump(20);
        return out;
    }
    static constexpr const char* kThreeCards =
        "[Card1]\n[Card2]\n[Card3]\n[Controller1]\nType=10\n"
        "[Controller2]\nType=8\nCard=2\n[Controller3]\nType=5\nCard=3\n";
    // KX430 on card 1 (11 cleans), KX410 on card 2, Brisa on card 3 (5 cleans), made as the
    // technician makes them; the set-up stored at exit.
    void ThreeControllers()
    {
        Stop();
        Machine(kThreeCards);
        ClearStoredSetup();
        EmptyTable();
        Start();
        ASSERT_EQ(GetInterfaceCardCount(), 3);
        OnSheet([](CpsHwSetup& sheet) {
            TypeCleans(sheet, 11);
            AddOnCard(sheet, 2);
            AddOnCard(sheet, 3);
            TypeCleans(sheet, 5);
        });
        ASSERT_EQ((std::vector<int32_t>{Type(1), Type(2), Type(3)}), (std::vector<int32_t>{10, 8, 5}));
        ASSERT_EQ(Cleans(1), 11);
        ASSERT_EQ(Cleans(3), 5);
    }
};

// Card 3 taken out three ways; each start names the Brisa once, runs without it, and keeps
// its stored controller, which comes back with its values once the card is in again.
TEST_F(HwSetupControllers, AControllerWhoseCardIsMissingIsNamedLeftOutKeptAndBackWithItsCard)
{
    ThreeControllers();
    Restart();
    // The Brisa's key and the count of keys, as the full machine stores them.
    auto brisa = [] {
        auto stored = StoredSetup();
        const std::string key = "\\" + hw::HardwareControllerKeyName(3);
        std::erase_if(stored, [&](const auto& v) { return v.first.rfind(key, 0) != 0; });
        stored["count"] = StoredSetup()["\\" + hw::HardwareValueName(1194)];
        return stored;
    };
    const auto storedBrisa = brisa();
    ASSERT_EQ(storedBrisa.at("count"), std::vector<uint8_t>{3});
    ASSERT_GT(storedBrisa.size(), 20u);

    struct Case
    {
        const char* name;
        const char* machine;
        std::vector<int> named; // the controllers the start names
    };
    const Case cases[] = {
        {"section removed", "[Card1]\n[Card2]\n[Controller1]\nType=10\n[Controller2]\nType=8\nCard=2\n", {3}},
        {"another device",
         "[Card1]\n[Card2]\n[Card3]\nDevice=0x1234\n[Controller1]\nType=10\n"
         "[Controller2]\nType=8\nCard=2\n",
         {3}},
        {"garbled file", "\x01\x02garbage]]\n==\n", {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine(c.machine);
        for (int start = 0; start < (&c == cases ? 2 : 1); ++start) {
            Stop();
            EmptyTable();
            const std::size_t before = boxes.Log().size();
            const std::uint64_t masked = MaskedMessageCount();
            // The first case's second start is an automation client's: it shows no box and
            // keeps the naming for the client.
            const bool hidden = &c == cases && start == 1;
            hidden ? StartHidden() : Start();
            const auto told = BoxesSince(before);
            std::string text;
            if (hidden) {
                EXPECT_TRUE(told.empty()) << Texts(told);
                const QStringList kept = MaskedMessagesSince(masked);
                ASSERT_EQ(kept.size(), 1) << kept.join(QLatin1Char('\n')).toStdString();
                text = kept[0].toStdString();
            } else {
                ASSERT_EQ(told.size(), 1u) << Texts(told);
                text = told[0].text.toStdString();
            }
            for (int n : c.named)
                EXPECT_NE(text.find(std::to_string(n) + " (" + (n == 2 ? "KX410" : "Brisa") +
                                    " on PCI card " + std::to_string(n) + ")"),
                          std::string::npos)
                    << text;
            // Left out: no entry, not current, not offered by the sheet's number list.
            for (int n : c.named)
                EXPECT_EQ(hw::ControllerAt(n), nullptr) << n;
            EXPECT_EQ(GetCurrentControllerNumber(), 1);
            EXPECT_EQ(Cleans(1), 11);
        }
        // Starts and exits later the Brisa is still stored as it was.
        &c == cases ? StopHidden() : Stop();
        EXPECT_EQ(brisa(), storedBrisa);
        EmptyTable();
        Start();
    }

    // The card is back: a quiet start with the Brisa and its cleans.
    Machine(kThreeCards);
    Stop();
    EmptyTable();
    const std::size_t before = boxes.Log().size();
    Start();
    EXPECT_TRUE(BoxesSince(before).empty()) << Texts(BoxesSince(before));
    EXPECT_EQ((std::vector<int32_t>{Type(1), Type(2), Type(3)}), (std::vector<int32_t>{10, 8, 5}));
    EXPECT_EQ(Cleans(1), 11);
    EXPECT_EQ(Cleans(3), 5);
}

void StepTo(CpsHwSetup& sheet, int number);

// Card 1, then card 2, taken out of the three-card machine while the user works on its
// controller: the machine numbers the cards after it one lower, yet each controller is
// matched to its own card by the card's address. The one box names the controller whose card
// is out; the others come up on their own cards with their own set-ups and run their own
// sensors; with the card back every controller, and the user's current one, is as stored.
TEST_F(HwSetupControllers, EachControllerRunsOnItsOwnCardWhicheverCardIsOut)
{
    ThreeControllers();
    const std::map<int, std::array<int32_t, 3>> sensors = {{1, {0, 1024, 1024}}, {2, {0, 1024, 256}}};
    struct Case
    {
        int out;
        const char* machine;
        const char* name;
        int standIn; // the controller the start makes current in its place
    };
    const Case cases[] = {
        {1, "[Card2]\n[Card3]\n[Controller2]\nType=8\nCard=2\n[Controller3]\nType=5\nCard=3\n", "KX430", 2},
        {2, "[Card1]\n[Card3]\n[Controller1]\nType=10\n[Controller3]\nType=5\nCard=3\n", "KX410", 3},
    };
    auto address = [](int number) {
        ControllerFunctionTable* c = hw::ControllerAt(number);
        int32_t value = 0;
        if (c) c->GetParam(c, EXP_IO_ADDRESS1, &value);
        return value;
    };
    std::map<int, std::array<int32_t, 3>> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnSheet([&](CpsHwSetup& sheet) { StepTo(sheet, c.out); });
        ASSERT_EQ(GetCurrentControllerNumber(), c.out);
        Stop();
        const auto stored = StoredSetup();

        Machine(c.machine);
        EmptyTable();
        std::size_t before = boxes.Log().size();
        Start();
        const auto told = BoxesSince(before);
        ASSERT_EQ(told.size(), 1u) << Texts(told);
        const std::string named = std::string("Controller ") + std::to_string(c.out) + " (" + c.name +
                                  " on PCI card " + std::to_string(c.out) + ") did not answer";
        EXPECT_EQ(told[0].text.toStdString().rfind(named, 0), 0u) << told[0].text.toStdString();
        EXPECT_EQ(hw::ControllerAt(c.out), nullptr) << "made without its card";
        EXPECT_EQ(GetInterfaceCardCount(), 2);
        EXPECT_EQ(GetCurrentControllerNumber(), c.standIn);
        for (int n = 1; n <= 3; ++n) {
            if (n == c.out) continue;
            SCOPED_TRACE(n);
            EXPECT_EQ(Type(n), (std::array<int32_t, 4>{0, 10, 8, 5})[std::size_t(n)]);
            EXPECT_EQ(address(n), 0xE000 + 0x100 * (n - 1)) << "on another card";
            if (n == 1) EXPECT_EQ(Cleans(1), 11);
            if (n == 3) EXPECT_EQ(Cleans(3), 5);
            OnSheet([n](CpsHwSetup& sheet) { StepTo(sheet, n); });
            const std::array<int32_t, 3> run = Acquire();
            if (sensors.count(n)) EXPECT_EQ(run, sensors.at(n));
            // The Brisa's run, whichever card is out, is the same.
            if (runs.count(n)) EXPECT_EQ(run, runs.at(n));
            runs[n] = run;
        }
        // Back on the controller the start made current: the user chose no other.
        OnSheet([&](CpsHwSetup& sheet) { StepTo(sheet, c.standIn); });
        Stop();

        Machine(kThreeCards);
        EmptyTable();
        before = boxes.Log().size();
        Start();
        EXPECT_TRUE(BoxesSince(before).empty()) << Texts(BoxesSince(before));
        EXPECT_EQ((std::vector<int32_t>{Type(1), Type(2), Type(3)}), (std::vector<int32_t>{10, 8, 5}));
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(address(n), 0xE000 + 0x100 * (n - 1)) << n;
        EXPECT_EQ(GetCurrentControllerNumber(), c.out) << "the user's controller";
        Stop();
        // Every value as stored, but the kind of the last run (1218), which the runs above set.
        auto again = StoredSetup();
        auto asStored = stored;
        for (auto* tree : {&again, &asStored})
            std::erase_if(
                *tree, [](const auto& v) { return v.first.ends_with("\\" + hw::HardwareValueName(1218)); });
        for (const auto& [name, value] : asStored)
            EXPECT_TRUE(again.count(name) && again.at(name) == value) << name << " differs";
        for (const auto& entry : again)
            EXPECT_TRUE(asStored.count(entry.first)) << entry.first << " is new";
        EmptyTable();
        Start();
    }
}

// The Interface page of the sheet's controller as the user sees it: the card's address and
// the cards of the card list (shown or not).
std::string InterfaceShown(CpsHwSetup& sheet)
{
    CppHwInterface* page = sheet.InterfacePage();
    EXPECT_TRUE(sheet.SetActivePage(page));
    Pump(5);
    std::string out = page->GetDlgItemText(568).toStdString() + ", cards";
    fw::CComboBox cards = page->ComboBox(5598);
    for (int i = 0; i < cards.GetCount(); ++i)
        out += " " + cards.GetLBText(i).toStdString();
    return out;
}

// Hardware Setup with card 1, then card 2, out: the Interface page of every controller made
// shows its own card, and OK leaves every controller on it with its address, the one whose
// card is out as stored; with the card back each is made on its own card.
TEST_F(HwSetupControllers, OkWithACardOutKeepsEveryControllerOnItsOwnCard)
{
    ThreeControllers();
    struct Case
    {
        const char* machine;
        std::map<int, std::string> shown; // each present controller's Interface page
    };
    const Case cases[] = {
        {"[Card2]\n[Card3]\n[Controller2]\nType=8\nCard=2\n[Controller3]\nType=5\nCard=3\n",
         {{2, "e100 H, cards 1"}, {3, "e200 H, cards 2"}}},
        {"[Card1]\n[Card3]\n[Controller1]\nType=10\n[Controller3]\nType=5\nCard=3\n",
         {{1, "e000 H, cards 1"}, {3, "e200 H, cards 2"}}},
    };
    const std::map<int, std::string> everyCard = {
        {1, "e000 H, cards 1"}, {2, "e100 H, cards 2"}, {3, "e200 H, cards 3"}};
    // Opened on the current controller, every other one reached by Controller Number, its
    // Interface page visited, and OK on the current one's.
    auto visitAll = [&](const std::map<int, std::string>& present) {
        std::map<int, std::string> seen;
        OnSheet([&](CpsHwSetup& sheet) {
            const int first = sheet.ControllerNumber();
            seen[first] = InterfaceShown(sheet);
            for (const auto& entry : present) {
                if (entry.first == first) continue;
                StepTo(sheet, entry.first);
                seen[entry.first] = InterfaceShown(sheet);
            }
            StepTo(sheet, first);
            InterfaceShown(sheet);
        });
        return seen;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        Stop();
        const auto stored = StoredSetup();
        Machine(c.machine);
        EmptyTable();
        Start();
        EXPECT_EQ(visitAll(c.shown), c.shown);
        Stop();
        // Nothing stored changed, every address (1183) the same, but a present controller's
        // card number, which the save takes as the machine numbers the cards now.
        auto after = StoredSetup();
        auto asStored = stored;
        for (auto* tree : {&after, &asStored})
            for (const auto& entry : c.shown)
                tree->erase("\\" + hw::HardwareControllerKeyName(entry.first) + "\\" +
                            hw::HardwareValueName(1254));
        for (const auto& [name, value] : asStored)
            EXPECT_TRUE(after.count(name) && after.at(name) == value) << name << " differs";
        EXPECT_EQ(after.size(), asStored.size());

        Machine(kThreeCards);
        EmptyTable();
        const std::size_t before = boxes.Log().size();
        Start();
        EXPECT_TRUE(BoxesSince(before).empty()) << Texts(BoxesSince(before));
        EXPECT_EQ((std::vector<int32_t>{Type(1), Type(2), Type(3)}), (std::vector<int32_t>{10, 8, 5}));
        EXPECT_EQ(Cleans(1), 11);
        EXPECT_EQ(Cleans(3), 5);
        EXPECT_EQ(visitAll(everyCard), everyCard);
    }
}

// A profile of an older start stored the KX430's whole sensor as every controller's region.
// The first start fits each to its sensor and says so; the starts after it are quiet, and
// the experiment keeps the current controller's (the KX410's) regions, not the last one read.
TEST_F(HwSetupControllers, RegionsOfAnotherSensorAreFittedOnceAndLaterStartsAreQuiet)
{
    ThreeControllers();
    Stop();
    {
        win32::RegKey root;
        ASSERT_EQ(root.Open(win32::HKEY_CURRENT_USER, hw::kHardwareKeyPath), win32::ERROR_SUCCESS);
        const uint8_t current = 2;
        ASSERT_EQ(win32::RegSetValueEx(root.Get(), hw::HardwareValueName(1143).c_str(), 0, win32::REG_BINARY,
                                       &current, 1),
                  win32::ERROR_SUCCESS);
        for (int n = 1; n <= 3; ++n) {
            win32::RegKey controller, list;
            ASSERT_EQ(controller.Open(root.Get(), hw::HardwareControllerKeyName(n)), win32::ERROR_SUCCESS);
            ASSERT_EQ(list.Create(controller.Get(), hw::HardwareValueName(1091), "Hardware"),
                      win32::ERROR_SUCCESS);
            const int16_t whole[6] = {1, 1, 1024, 1024, 1, 1};
            ASSERT_EQ(win32::RegSetValueEx(list.Get(), "1", 0, win32::REG_BINARY,
                                           reinterpret_cast<const win32::BYTE*>(whole), 12),
                      win32::ERROR_SUCCESS);
            const int16_t count = 1;
            ASSERT_EQ(win32::RegSetValueEx(controller.Get(), hw::HardwareValueName(1195).c_str(), 0,
                                           win32::REG_BINARY, reinterpret_cast<const win32::BYTE*>(&count),
                                           2),
                      win32::ERROR_SUCCESS);
        }
    }
    auto regions = [] {
        std::vector<std::array<int32_t, 6>> out;
        CExpSettings* s = appsvc::ExperimentSettings();
        std::array<int32_t, 6> r{};
        for (int32_t n = 1; s && s->GetRoi(n, r.data()); ++n)
            out.push_back(r);
        return out;
    };
    EmptyTable();
    std::size_t before = boxes.Log().size();
    Start();
    const auto told = BoxesSince(before);
    ASSERT_FALSE(told.empty());
    EXPECT_NE(Texts(told).find("KX410's sensor"), std::string::npos) << Texts(told);
    for (const char* name : {"KX430", "KX410", "Brisa"}) {
        const std::string text = Texts(told);
        const auto first = text.find(name);
        EXPECT_TRUE(first == std::string::npos || text.find(name, first + 1) == std::string::npos) << text;
    }
    ASSERT_EQ(GetCurrentControllerNumber(), 2);
    const std::vector<std::array<int32_t, 6>> kx410{{1, 1024, 1, 1, 256, 1}};
    EXPECT_EQ(regions(), kx410);
    for (int start = 0; start < 2; ++start) {
        Stop();
        EmptyTable();
        before = boxes.Log().size();
        Start();
        EXPECT_TRUE(BoxesSince(before).empty()) << Texts(BoxesSince(before));
        EXPECT_EQ(regions(), kx410);
    }
}

// Rotate ticked on the KX430's Display page turns the KX430's frames only: the KX410's page
// offers no Rotate, so its frames come unturned, and a restart keeps both as they were.
TEST_F(HwSetupControllers, RotateTurnsOnlyTheFramesOfAControllerWhosePageOffersIt)
{
    Stop();
    Machine("[Card1]\n[Card2]\n[Controller1]\nType=10\n[Controller2]\nType=8\nCard=2\n");
    ClearStoredSetup();
    EmptyTable();
    Start();
    std::map<std::string, std::string> seen;
    auto display = [&](CpsHwSetup& sheet, const std::string& name) {
        CppHwSetDisplay* page = sheet.DisplayPage();
        ASSERT_TRUE(sheet.SetActivePage(page));
        Pump(5);
        std::string state;
        for (fw::UINT box : {697u, 696u, 509u}) {
            QWidget* w = page->GetControl(box);
            state += w->isVisibleTo(page->widget()) ? (page->IsDlgButtonChecked(box) ? "x" : "o") : "-";
        }
        seen[name] = state;
    };
    OnSheet([&](CpsHwSetup& sheet) {
        AddOnCard(sheet, 2);
        StepTo(sheet, 1);
        display(sheet, "KX430 before");
        qobject_cast<QAbstractButton*>(sheet.DisplayPage()->GetControl(697))->click();
        display(sheet, "KX430 rotated");
        StepTo(sheet, 2);
        display(sheet, "KX410");
    });
    ASSERT_EQ(GetCurrentControllerNumber(), 2);
    // Rotate, Reverse, Flip: x ticked, o unticked, - not offered.
    EXPECT_EQ(seen, (std::map<std::string, std::string>{
                        {"KX430 before", "ooo"}, {"KX430 rotated", "xoo"}, {"KX410", "-o-"}}));
    ControllerFunctionTable* kx410 = hw::ControllerAt(2);
    const std::array<int32_t, 3> unturned{0, kx410->GetDetectorXDim(kx410), kx410->GetDetectorYDim(kx410)};
    ASSERT_NE(unturned[1], unturned[2]);
    EXPECT_EQ(Acquire(), unturned);

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "before a restart" : "after a restart");
        OnSheet([&](CpsHwSetup& sheet) { StepTo(sheet, 1); });
        EXPECT_EQ(Acquire()[0], 1) << "the KX430 turns its frames";
        OnSheet([&](CpsHwSetup& sheet) {
            display(sheet, "KX430 again");
            StepTo(sheet, 2);
        });
        EXPECT_EQ(seen["KX430 again"], "xoo");
        EXPECT_EQ(Acquire(), unturned);
        Restart();
        ASSERT_EQ(GetCurrentControllerNumber(), 2);
    }
}

// What the Controller/Camera page shows: every control's visibility, enable state and
// value, by id.
std::map<fw::UINT, std::string> Shown(CpsHwSetup& sheet)
{
    CppHWSetControllerGeneric* page = sheet.ControllerPage();
    EXPECT_TRUE(sheet.SetActivePage(page));
    Pump(5);
    std::map<fw::UINT, std::string> out;
    for (fw::UINT id = 1; id < 6000; ++id) {
        QWidget* w = page->GetControl(id);
        if (!w) continue;
        std::string s = w->isVisibleTo(page->widget()) ? "shown" : "hidden";
        s += w->isEnabled() ? " on" : " off";
        if (auto* e = qobject_cast<QLineEdit*>(w))
            s += " '" + e->text().toStdString() + "'";
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            s += b->isChecked() ? " checked" : " unchecked";
        else if (auto* c = qobject_cast<QComboBox*>(w))
            s += " '" + c->currentText().toStdString() + "' of " + std::to_string(c->count());
        else if (auto* l = qobject_cast<QLabel*>(w))
            s += " '" + l->text().toStdString() + "'";
        out[id] = s;
    }
    return out;
}

// The controls whose state differs, "id: a | b" a line.
std::string Differences(const std::map<fw::UINT, std::string>& a, const std::map<fw::UINT, std::string>& b)
{
    std::string out;
    for (const auto& [id, state] : a)
        if (!b.count(id) || b.at(id) != state)
            out += std::to_string(id) + ": " + state + " | " + (b.count(id) ? b.at(id) : "none") + "\n";
    for (const auto& [id, state] : b)
        if (!a.count(id)) out += std::to_string(id) + ": none | " + state + "\n";
    return out;
}

void StepTo(CpsHwSetup& sheet, int number)
{
    CppHWSetControllerGeneric* page = sheet.ControllerPage();
    ASSERT_TRUE(sheet.SetActivePage(page));
    ASSERT_TRUE(SelectComboItemByData(page->ComboBox(5599), number)) << number;
    page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(5599, fw::CBN_SELCHANGE), 0);
    Pump(20);
    ASSERT_EQ(sheet.ControllerNumber(), number);
}

// The page opened fresh on each controller is the page reached by stepping the Controller
// Number list there and back, or by adding the controller through the wizard: no control
// lost (Anti-Blooming of the KX430), none showing another controller's value (the KX410's
// greyed Window Size).
TEST_F(HwSetupControllers, TheControllerPageShowsTheSameForAControllerHoweverItWasReached)
{
    Stop();
    Machine("[Card1]\n[Card2]\n[Controller1]\nType=10\n[Controller2]\nType=8\nCard=2\n");
    ClearStoredSetup();
    EmptyTable();
    Start();
    ASSERT_EQ(GetInterfaceCardCount(), 2);
    std::map<fw::UINT, std::string> added, addedBack;
    OnSheet([&](CpsHwSetup& sheet) {
        EXPECT_EQ(Shown(sheet).at(302).rfind("shown", 0), 0u) << "the KX430 offers Anti-Blooming";
        AddOnCard(sheet, 2);
        added = Shown(sheet);
        StepTo(sheet, 1);
        addedBack = Shown(sheet);
    });
    ASSERT_EQ(Type(2), 8);
    // Opened on n, stepped to the other and back.
    std::map<fw::UINT, std::string> fresh[3], stepped[3], back[3];
    for (int n : {1, 2}) {
        SetCurrentController(n);
        OnSheet([&](CpsHwSetup& sheet) {
            ASSERT_EQ(sheet.ControllerNumber(), n);
            fresh[n] = Shown(sheet);
            StepTo(sheet, 3 - n);
            stepped[3 - n] = Shown(sheet);
            StepTo(sheet, n);
            back[n] = Shown(sheet);
        });
    }
    for (int n : {1, 2}) {
        EXPECT_EQ(Differences(stepped[n], fresh[n]), "") << "stepped to " << n;
        EXPECT_EQ(Differences(back[n], fresh[n]), "") << "stepped from " << n << " and back";
    }
    EXPECT_EQ(Differences(added, fresh[2]), "") << "added by the wizard";
    EXPECT_EQ(Differences(addedBack, fresh[1]), "") << "back from the one added";
}

} // namespace
