// The number boxes of the set-up sheets in the program, typed into as a user types: Setup >
// Hardware and Acquisition > Experiment Setup opened by their menu commands, each box given
// a number past its range, a negative one and text, the value stored after OK and after a
// restart; a box left by Tab shows what it stored, a number still being typed ("-", ".",
// "2e") is never judged, and a threshold typed past the other limit is named with it.
// Beside them: Cancel of the Experiment Setup puts the data file counter and every
// other value its pages changed back, in the settings and the profile, the
// Hardware Setup's title follows a controller added on its Add/Remove page, the Interface
// page refuses DMA text as an error, and Versions counts both cards of a two-card machine.
#include "app/mainframe/VersionsDlg.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/dlgThreshSetup.h"
#include "experiment/setup/ppExpSetADC.h"
#include "experiment/setup/ppExpSetCorrect.h"
#include "experiment/setup/ppExpSetDataFile.h"
#include "experiment/setup/ppExpSetLdSv.h"
#include "experiment/setup/ppExpSetMain.h"
#include "experiment/setup/ppExpSetProcess.h"
#include "experiment/setup/ppExpSetTiming.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ExpCmd.h"
#include "hardware/ParamControls.h"
#include "hardware/setup/PpHWSetAddRemove.h"
#include "hardware/setup/PpHWSetCleansSkips.h"
#include "hardware/setup/PpHwCustChip.h"
#include "hardware/setup/PpHwCustTiming.h"
#include "hardware/setup/PpHwInterface.h"
#include "hardware/setup/PsHWSetupWizard.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/hardware/setup/HwSetupFixture.h"
#include "ui/CommandIds.h"
#include "ui/InputHelpers.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <climits>
#include <map>
#include <string>

namespace {

// Fixture for the tests below. The helpers act on the sheets from outside, through menu commands,
// window messages and key events, and then read results back from the controller, the experiment
// settings and the message box log. The tests compare those three places with what a box shows, so
// a fault in storing and a fault in displaying can be told apart.
class SetupNumberBoxes : public HwSetupSheet
{
protected:
    void TearDown() override
    {
        // A failed ASSERT returns from the test at once and can leave the Experiment Setup open,
        // so it is destroyed here, before the controllers and the base fixture are taken down
        // underneath it.
        if (CpsExpSet* open = CpsExpSet::OpenSheet()) open->DestroyWindow();
        Pump(10);
        EmptyTable();
        OnlyControllerOne();
        HwSetupSheet::TearDown();
    }
    // Setup > Hardware from the main window's menu; body runs on the open sheet, then OK or Cancel.
    void OnHardware(const std::function<void(CpsHwSetup&)>& body, bool ok = true)
    {
        // Set inside the timer's callback and checked after the menu command returns. Without it a
        // sheet that did not open would leave the body unrun and the test could pass having
        // checked nothing.
        bool seen = false;
        // The callback is queued before the menu command is sent because that call returns when
        // the sheet has closed. The sheet's own event loop runs the timer, which finds it as the
        // active modal widget.
        QTimer::singleShot(0, [&] {
            auto* sheet = dynamic_cast<CpsHwSetup*>(fw::CWnd::FromHandle(QApplication::activeModalWidget()));
            ASSERT_NE(sheet, nullptr);
            seen = true;
            body(*sheet);
            // An ASSERT that fails in body returns from body alone, so this line is still reached
            // and the sheet closes. Otherwise the menu command would go on waiting in the sheet's
            // loop.
            sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(ok ? fw::IDOK : fw::IDCANCEL, 0), 0);
        });
        MainFrame->SendMessage(fw::WM_COMMAND, cmd::HardwareSetup, 0);
        Pump(20);
        EXPECT_TRUE(seen) << "Hardware Setup did not open";
    }
    // Acquisition > Experiment Setup... from the main window's menu.
    CpsExpSet* OpenExperiment()
    {
        // Unlike Hardware Setup, this sheet stays open after the command returns, so a test works
        // on it in straight code. The result is null when no sheet is open, which callers that go
        // on to use it check with ASSERT_NE.
        MainFrame->SendMessage(fw::WM_COMMAND, cmd::ExperimentSetup, 0);
        Pump(50);
        return CpsExpSet::OpenSheet();
    }
    // Finds a page by its C++ type, so tests depend on no page order. It also makes the page the
    // active one, which means a call leaves the page shown before. It returns null when the sheet
    // has no page of that type.
    template <class Page> static Page* Show(CpsExpSet* sheet)
    {
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<Page*>(sheet->GetPage(i))) {
                sheet->SetActivePage(i);
                Pump(5);
                return page;
            }
        return nullptr;
    }
    // Presses a button of the sheet by its id, IDOK or IDCANCEL in these tests. The tests do not
    // use the old pointer afterwards but take a new one from OpenExperiment.
    static void Close(CpsExpSet* sheet, fw::UINT button)
    {
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(button, fw::BN_CLICKED), 0);
        Pump(20);
    }
    // Selects the whole text and types over it, key by key.
    static void Type(fw::CDialog* page, fw::UINT edit, const QString& text)
    {
        // ASSERT_NE returns from Type alone, so a wrong id records a failure and the calling test
        // carries on with nothing typed.
        auto* box = qobject_cast<QLineEdit*>(page->GetControl(edit));
        ASSERT_NE(box, nullptr) << edit;
        // The user works in the sheet's window: leaving a box takes the focus from it.
        QWidget* window = box->window();
        if (!window->isActiveWindow()) {
            window->activateWindow();
            // Activation comes from the window system some time after the request, hence the wait.
            // Keys typed before it could arrive while the box has no focus, and leaving the box
            // would then not count as losing it.
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        }
        box->setFocus();
        // With the whole text selected, the first key replaces the old number. The page then sees
        // each stage of the new text: "500000" arrives as 5, 50, 500 and so on, and "-5" arrives
        // first as a lone sign.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        Pump(2);
    }
    static void Click(fw::CDialog* page, fw::UINT button, bool checked)
    {
        // Putting the button into the wanted state first makes the result independent of how it
        // stood before. The click message then gives the page its chance to react, for instance by
        // opening the boxes that belong to the switch.
        page->CheckDlgButton(button, checked ? 1 : 0);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(button, fw::BN_CLICKED), 0);
    }
    static ParamInfo Info(int32_t id)
    {
        // The structure starts at zero, so without a controller the range reads 0 to 0 and
        // readWrite is 0. Callers that need a number to lie past the range assert this first.
        ParamInfo info{};
        ControllerFunctionTable* c = GetCurrentController();
        if (!c || !c->GetParamInfo(c, id, &info)) info.readWrite = 0;
        return info;
    }
    static int32_t Param(int32_t id)
    {
        // Asks for the current controller on each call, so it can be used on both sides of a
        // restart. With no controller it returns 0, which looks the same as a stored 0.
        int32_t v = 0;
        ControllerFunctionTable* c = GetCurrentController();
        if (c) c->GetParam(c, id, &v);
        return v;
    }
    static int32_t Setting(int32_t id)
    {
        // Counterpart of Param for values held in the experiment settings instead of the
        // controller, such as the data file counter.
        int32_t v = 0;
        appsvc::ExperimentSettings()->GetParam(id, &v);
        return v;
    }
    // Take this count before an action and hand it to SaidSince afterwards to get just the
    // messages that action raised. The log is not cleared between steps, so older messages would
    // otherwise be counted again.
    std::size_t Said() const { return boxes.Log().size(); }
    QStringList SaidSince(std::size_t from) const
    {
        QStringList out;
        const auto log = boxes.Log();
        for (std::size_t i = from; i < log.size(); ++i)
            out << log[i].text;
        return out;
    }

    // One number box: where it is, how its stored value is read, what a typed number becomes.
    enum class Rule
    {
        // With the range 1 to INT32_MAX of the accumulations, 500000 stays, -5 becomes 1,
        // 99999999999 becomes 2147483647 and 3 stays.
        Clamp,       // kept to the range
        LowByte,     // the clock speeds: kept to no range, the low 8 bits sent
        PositiveOnly // the active sizes: 0 and less write nothing, more is kept to the range
    };
    struct Box
    {
        const char* name;
        // A function and not a pointer, because for the Experiment Setup the call also brings the
        // page to the front. For the Hardware Setup it just returns the page, and the caller has
        // to activate it.
        std::function<fw::CDialog*()> page;
        fw::UINT edit;
        std::function<int64_t()> stored;
        int64_t minimum, maximum;
        Rule rule = Rule::Clamp;
        bool everyCamera = true; // false: a box the simulated camera may not offer
    };
    // Gives the value a box should have stored for a typed number. The value from before the
    // typing matters for PositiveOnly alone, where a refused number leaves it standing. Text that
    // is no number does not come here; TypeAll handles it.
    static int64_t Expected(const Box& b, int64_t typed, int64_t before)
    {
        switch (b.rule) {
        case Rule::LowByte:
            // The low 8 bits of the typed number: 500000 gives 32, -5 gives 251, 99999999999 gives
            // 255 and 3 stays 3. The minimum and maximum of the box play no part.
            return typed & 0xFF;
        case Rule::PositiveOnly:
            // Typing "-5" key by key passes through no positive number, so nothing is written on
            // the way and the earlier value has to be found unchanged.
            if (typed <= 0) return before;
            [[fallthrough]];
        case Rule::Clamp:
            break;
        }
        // std::clamp has undefined behaviour when the upper bound is below the lower one. Raising
        // the upper bound to at least the minimum avoids that, and such a range then yields its
        // minimum.
        return std::clamp(typed, b.minimum, std::max(b.minimum, b.maximum));
    }
    // Types each text into each box; after each the stored value is the expected one and the
    // box shows it once its page was left and shown again (leave: shows another page).
    void TypeAll(const std::vector<Box>& table, const std::function<void(fw::CDialog*)>& leave,
                 std::map<std::string, int64_t>& stored, std::vector<std::string>& faults)
    {
        // The order matters, since each text starts from what the one before it left. "abc" must
        // leave the result of "-5" in place, 99999999999 does not fit in 32 bits and so would show
        // a number that wrapped, and 3 comes last for the reason given at the end of the loop.
        const struct
        {
            const char* text;
            int64_t number; // LLONG_MIN: no number
        } texts[] = {
            {"500000", 500000}, {"-5", -5}, {"abc", LLONG_MIN}, {"99999999999", 99999999999}, {"3", 3}};
        for (const Box& b : table) {
            fw::CDialog* page = b.page();
            // A box that is absent or hidden counts as a fault unless its row says a camera may
            // lack it. A skipped box gets no entry in stored, so a later lookup by its name finds
            // nothing typed.
            if (!page || !page->GetControl(b.edit) || page->GetControl(b.edit)->isHidden()) {
                if (b.everyCamera) faults.push_back(std::string(b.name) + ": not shown");
                continue;
            }
            for (const auto& t : texts) {
                // Fetched again for each text, because the leave step at the end of the previous
                // round moved to another page and back.
                page = b.page();
                // Has to be read before the typing: it is the expected result for text and for a
                // PositiveOnly box given 0 or less.
                const int64_t before = b.stored();
                const std::size_t from = Said();
                Type(page, b.edit, QString::fromLatin1(t.text));
                const int64_t want = t.number == LLONG_MIN ? before : Expected(b, t.number, before);
                const QStringList said = SaidSince(from);
                const bool refused = said.contains(QStringLiteral("INVALID INPUT !"));
                // Faults are collected and not asserted, so one run names each box and text that
                // went wrong instead of stopping at the first.
                if (b.stored() != want)
                    faults.push_back(std::string(b.name) + " '" + t.text + "': stored " +
                                     std::to_string(b.stored()) + ", wanted " + std::to_string(want));
                // Checks both directions: "abc" without the refusal is a fault, and so is a
                // refusal of one of the numbers. Other messages are not judged here, though they
                // are listed in the fault text when this check fails.
                if (refused != (t.number == LLONG_MIN))
                    faults.push_back(std::string(b.name) + " '" + t.text + "': said " +
                                     said.join('|').toStdString());
                leave(page);
                page = b.page();
                // The shown text is compared with the value now stored, not with the wanted one. A
                // box that stores wrongly but shows what it stored is thus reported once, by the
                // check above.
                if (page->GetDlgItemText(b.edit) != QString::number(b.stored()))
                    faults.push_back(std::string(b.name) + " '" + t.text + "': shows " +
                                     page->GetDlgItemText(b.edit).toStdString() + ", stored " +
                                     std::to_string(b.stored()));
            }
            // The last text is one the range takes, so that OK has a typed value to keep.
            stored[b.name] = b.stored();
        }
    }
};

// Runs TypeAll over both sheets, closes each with OK, and then reads a selection of the boxes back
// twice: once after OK and once after Stop and Start. What was typed, what OK kept and what the
// restart loaded must be the same numbers.
TEST_F(SetupNumberBoxes, EveryNumberBoxKeepsATypedNumberToItsRangeRefusesTextAndOkAndRestartKeepIt)
{
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    // The bounds come from the controller itself, so the expected values follow whatever range it
    // reports and are not written into the test.
    auto range = [](int32_t id) {
        const ParamInfo i = Info(id);
        return std::pair<int64_t, int64_t>{int64_t(i.minimum), int64_t(i.maximum)};
    };
    // ---- Setup > Hardware: cleans and skips, custom chip, custom timing, controller page.
    std::map<std::string, int64_t> hardware;
    std::vector<std::string> faults;
    OnHardware([&](CpsHwSetup& sheet) {
        // The custom pages come with the controller page's two check boxes, as the user sets them.
        ASSERT_TRUE(sheet.SetActivePage(sheet.ControllerPage()));
        Click(sheet.ControllerPage(), 398, true);
        Click(sheet.ControllerPage(), 399, true);
        // The readers below ask the sheet's own controller for the stored values, while the bounds
        // come from the current one through Info. This line follows the two check box clicks, as
        // do the page getters, which need the custom pages to be there.
        ControllerFunctionTable* s = sheet.Controller();
        auto param = [s](int32_t id) {
            // Captures the controller and the id by value, because the reader is kept in the table
            // and runs long after param has returned.
            return [s, id]() -> int64_t {
                int32_t v = 0;
                s->GetParam(s, id, &v);
                return v;
            };
        };
        auto cleans = [&] { return static_cast<fw::CDialog*>(sheet.CleansSkipsPage()); };
        auto chip = [&] { return static_cast<fw::CDialog*>(sheet.CustomChipPage()); };
        auto timing = [&] { return static_cast<fw::CDialog*>(sheet.CustomTimingPage()); };
        auto controller = [&] { return static_cast<fw::CDialog*>(sheet.ControllerPage()); };
        std::vector<Box> table;
        // An empty function passed as stored is replaced by a plain read of the same parameter id.
        // Rows whose value has its own getter pass that getter instead. The id supplies the range
        // in both cases.
        auto add = [&](const char* name, std::function<fw::CDialog*()> page, fw::UINT edit, int32_t id,
                       std::function<int64_t()> stored, Rule rule = Rule::Clamp) {
            const auto [lo, hi] = range(id);
            table.push_back(
                {name, page, edit, stored ? stored : std::function<int64_t()>(param(id)), lo, hi, rule});
        };
        add("Number of Cleans", cleans, 617, EXP_NUMBER_OF_CLEANS, [s] { return s->GetNumberOfCleans(s); });
        add("Strips per Clean", cleans, 779, EXP_NUM_OF_STRIPS_PER_CLN,
            [s] { return s->GetStripsPerClean(s); });
        add("Minimum Block Size", cleans, 602, EXP_MIN_BLOCK, [s] { return s->GetMinBlock(s); });
        add("Number of Blocks", cleans, 613, EXP_NUM_MIN_BLOCK, [s] { return s->GetNumMinBlocks(s); });
        add("Active rows", chip, 218, EXP_ACTIVE_LINES, {}, Rule::PositiveOnly);
        add("Row Pre-Dummies", chip, 703, EXP_PRE_LINES, {});
        add("Row Post-Dummies", chip, 698, EXP_POST_LINES, {});
        add("F.T. Dummies", chip, 700, EXP_XFER_EXTRA, {});
        add("Active columns", chip, 216, EXP_ACTIVE_STRIPS, {}, Rule::PositiveOnly);
        add("Column Pre-Dummies", chip, 366, EXP_PRE_STRIPS, {});
        add("Column Post-Dummies", chip, 364, EXP_POST_STRIPS, {});
        add("Head Select", timing, 530, EXP_HEADSELECT, [s] { return s->GetHeadSelect(s); });
        // The getter's result is cut to its low 8 bits before the comparison, so bits above them
        // cannot make a correct number look wrong. The typed number is still held to the
        // parameter's range, unlike the clock speeds below.
        add("Vertical Phase", timing, 814, EXP_VERTPHASE, [s] { return s->GetVerticalPhase(s) & 0xFF; });
        add("Horizontal Phase", timing, 543, EXP_HORZPHASE, [s] { return s->GetHorizontalPhase(s) & 0xFF; });
        add(
            "Vertical Clock", timing, 810, EXP_VTCLK, [s] { return s->GetVerticalClockSpeed(s) & 0xFF; },
            Rule::LowByte);
        add(
            "Horizontal Clock", timing, 539, EXP_HTCLK, [s] { return s->GetHorizontalClockSpeed(s) & 0xFF; },
            Rule::LowByte);
        add("Controller Version", controller, 381, EXP_CONTROLLER_VERSION,
            [s] { return s->GetControllerVersion(s); });
        add("Shutter Comp Time Pre", controller, 386, EXP_SHUTTER_PRE_COMP, {});
        // A table row per page: leaving shows the display page, then the box's page again.
        auto leave = [&](fw::CDialog* page) {
            sheet.SetActivePage(sheet.DisplayPage());
            Pump(2);
            sheet.SetActivePage(dynamic_cast<ui::CQVPropPage*>(page));
            Pump(2);
        };
        // The getters of this sheet do not activate a page, so it is done here before typing.
        // TypeAll is therefore given one box at a time, and the results of the calls gather in the
        // same map and fault list.
        for (const Box& b : table) {
            if (b.page() != sheet.GetActivePage())
                sheet.SetActivePage(dynamic_cast<ui::CQVPropPage*>(b.page()));
            TypeAll({b}, leave, hardware, faults);
        }
    });
    // Comparing with an empty list makes a failure print the collected faults in full.
    EXPECT_EQ(faults, std::vector<std::string>{});
    // The three boxes: a number past the range stores the range's end, not a prefix.
    EXPECT_EQ(hardware.count("Number of Cleans"), 1u);

    // ---- Acquisition > Experiment Setup: Main, Data File, ADC and Timing pages.
    std::map<std::string, int64_t> experiment;
    // The list is shared by both sheets, so the hardware faults, already reported above, are
    // dropped before the second round.
    faults.clear();
    CpsExpSet* sheet = OpenExperiment();
    ASSERT_NE(sheet, nullptr);
    {
        // A lambda's template argument is awkward to name at the call, so a null pointer of the
        // page's type carries it; the pointer is not read. The function returned calls Show, which
        // makes the page active each time TypeAll asks for it.
        auto page = [&]<class P>(P*) { return [&] { return static_cast<fw::CDialog*>(Show<P>(sheet)); }; };
        auto mainPage = page(static_cast<CppExpSetMain*>(nullptr));
        auto filePage = page(static_cast<CppExpSetDataFile*>(nullptr));
        auto adcPage = page(static_cast<CppExpSetADC*>(nullptr));
        auto timingPage = page(static_cast<CppExpSetTiming*>(nullptr));
        const auto [framesLo, framesHi] = range(ostrel::EXP_SEQUENTS);
        const auto [offsetLo, offsetHi] = range(ostrel::EXP_ADC_OFFSET);
        const auto [ttlLo, ttlHi] = range(ostrel::EXP_TTL_LINE_TO_WAIT);
        // Most bounds are read from the controller; the accumulations and the file counter use
        // fixed ones. The names are also the keys by which the read function further down is
        // matched with the typed values, so a name must be spelled the same in both places.
        const std::vector<Box> table = {
            {"Number of Images", mainPage, CppExpSetMain::IDC_IMAGES,
             [c] { return int64_t((c->*ostrel::alias::GetFrameCount)(c)); }, framesLo, framesHi},
            {"Accumulations", mainPage, CppExpSetMain::IDC_ACCUMS,
             [c] { return int64_t(c->GetAccumulations(c)); }, 1, INT32_MAX},
            {"Auto Increment value", filePage, CppExpSetDataFile::IDC_INC_VALUE,
             [] { return int64_t(Setting(EXP_FILEINCCOUNT)); }, kFileIncrementMinimum, kFileIncrementMaximum},
            {"ADC Offset", adcPage, CppExpSetADC::IDC_OFFSET,
             [] { return int64_t(Param(ostrel::EXP_ADC_OFFSET)); }, offsetLo, offsetHi, Rule::Clamp, false},
            {"TTL line", timingPage, CppExpSetTiming::IDC_TTL,
             [] { return int64_t(Param(ostrel::EXP_TTL_LINE_TO_WAIT)); }, ttlLo, ttlHi},
        };
        // The auto increment box takes its value only while the switch is on.
        Click(filePage(), CppExpSetDataFile::IDC_INC_ENABLE, true);
        auto leave = [&](fw::CDialog* p) {
            // Goes to the first page, or to the second when the first is the one being left, so
            // that the active page really changes. Choosing the page already shown would not test
            // anything.
            sheet->SetActivePage(0 == sheet->GetActiveIndex() ? 1 : 0);
            Pump(2);
            sheet->SetActivePage(dynamic_cast<ui::CQVPropPage*>(p));
            Pump(2);
        };
        TypeAll(table, leave, experiment, faults);
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    Close(sheet, fw::IDOK);
    // The values are read back only once the sheet is gone, so the check sees what OK left and not
    // what an open page still holds.
    ASSERT_EQ(CpsExpSet::OpenSheet(), nullptr);

    // OK kept what the boxes show; a restart reads the same values back.
    auto read = [&] {
        std::map<std::string, int64_t> out;
        // Asked for on each call because read also runs after Stop and Start, when the pointer
        // taken at the top of the test may no longer be the current controller.
        ControllerFunctionTable* k = GetCurrentController();
        out["Number of Cleans"] = k->GetNumberOfCleans(k);
        out["Strips per Clean"] = k->GetStripsPerClean(k);
        out["Minimum Block Size"] = k->GetMinBlock(k);
        out["Number of Blocks"] = k->GetNumMinBlocks(k);
        out["Active rows"] = Param(EXP_ACTIVE_LINES);
        out["F.T. Dummies"] = Param(EXP_XFER_EXTRA);
        out["Controller Version"] = k->GetControllerVersion(k);
        out["Number of Images"] = (k->*ostrel::alias::GetFrameCount)(k);
        out["Auto Increment value"] = Setting(EXP_FILEINCCOUNT);
        return out;
    };
    const std::map<std::string, int64_t> afterOk = read();
    for (const auto& [name, value] : afterOk) {
        // A name belongs to one of the two maps. One found in neither would be inserted by the
        // index operator with the value 0 and compared as such, so an entry added to read needs a
        // box of the same name above.
        const auto typed = hardware.count(name) ? hardware[name] : experiment[name];
        EXPECT_EQ(value, typed) << name << " after OK";
    }
    // Up to here the values could live in memory alone. Reading the same map after the restart
    // shows that they were stored and loaded again.
    Stop();
    Start();
    EXPECT_EQ(read(), afterOk) << "after a restart";
}

// A number box shows what it stored once the user leaves it (Tab), also after a change of
// page and on the sheet opened again after OK; a number is judged only when complete, so a
// sign, a point or an exponent mark typed on the way to a number says nothing.
TEST_F(SetupNumberBoxes, ABoxLeftShowsWhatItStoredAndAnUnfinishedNumberIsNeverJudged)
{
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    auto delay = [c] {
        // Starting from -1 makes a read that writes nothing visible, where a 0 could pass for a
        // stored value. The sensitivity reader below does the same.
        double v = -1;
        c->GetDoubleParam(c, ostrel::EXP_DELAY_TIME, &v);
        return v;
    };
    auto sensitivity = [] {
        double v = -1;
        appsvc::ExperimentSettings()->GetDoubleParam(EXP_COSMICSENS, &v);
        return v;
    };
    const ParamInfo delayInfo = Info(ostrel::EXP_DELAY_TIME);
    const ParamInfo ttl = Info(ostrel::EXP_TTL_LINE_TO_WAIT);
    // The rows below type 500000 and 99 as numbers past the range. On a controller that accepted
    // them the clamping would go untested, so the test stops here instead.
    ASSERT_LT(delayInfo.maximum, 500000.0);
    ASSERT_LT(ttl.maximum, 99.0);
    auto text = [](double v, int decimals) { return QString::number(v, 'f', decimals); };
    struct Row
    {
        const char* name;
        fw::UINT edit;
        const char* typed;
        std::function<double()> stored;
        double wanted;
        // The text expected once the box is left. A number that was taken stays as typed, so ".5"
        // is not rewritten as 0.5, while one outside the range is replaced by the bound that was
        // stored.
        QString shown;
    };
    CpsExpSet* sheet = OpenExperiment();
    ASSERT_NE(sheet, nullptr);
    auto* main = Show<CppExpSetMain>(sheet);
    auto* timing = Show<CppExpSetTiming>(sheet);
    auto* file = Show<CppExpSetDataFile>(sheet);
    auto* correct = Show<CppExpSetCorrect>(sheet);
    ASSERT_TRUE(main && timing && file && correct);
    // The boxes open to typing as the user opens them.
    Click(Show<CppExpSetTiming>(sheet), CppExpSetTiming::IDC_SAFE, true);
    Click(Show<CppExpSetDataFile>(sheet), CppExpSetDataFile::IDC_INC_ENABLE, true);
    Click(Show<CppExpSetCorrect>(sheet), CppExpSetCorrect::IDC_COSMIC_SPATIAL, true);
    auto exposure = [c] { return c->GetExposureTime(c); };
    // The stored value is compared exactly, with no tolerance, so wanted has to be the same double
    // the typed text gives. Three kinds of unfinished text occur on the way: "." in ".5", "-" in
    // "-5" and "2e" in "2e1", which passes 2 before it reaches 20.
    const std::vector<std::pair<fw::CDialog*, Row>> rows = {
        {main, {"Exposure from a point", CppExpSetMain::IDC_EXPOSURE, ".5", exposure, 0.5, QStringLiteral(".5")}},
        {main,
         {"Exposure with an exponent", CppExpSetMain::IDC_EXPOSURE, "2e-1", exposure, 0.2, QStringLiteral("2e-1")}},
        {timing,
         {"Delay past its maximum", CppExpSetTiming::IDC_DELAY, "500000", delay, delayInfo.maximum,
          text(delayInfo.maximum, 3)}},
        {timing,
         {"Delay typed from its sign", CppExpSetTiming::IDC_DELAY, "-5", delay, delayInfo.minimum,
          text(delayInfo.minimum, 3)}},
        {timing, {"Delay from a point", CppExpSetTiming::IDC_DELAY, ".5", delay, 0.5, QStringLiteral(".5")}},
        {timing, {"Delay with an exponent", CppExpSetTiming::IDC_DELAY, "2e1", delay, 20, QStringLiteral("2e1")}},
        {timing,
         {"TTL line past its maximum", CppExpSetTiming::IDC_TTL, "99",
          [] { return double(Param(ostrel::EXP_TTL_LINE_TO_WAIT)); }, ttl.maximum,
          QString::number(int(ttl.maximum))}},
        {file,
         {"Current Value past 32767", CppExpSetDataFile::IDC_INC_VALUE, "99999",
          [] { return double(Setting(EXP_FILEINCCOUNT)); }, 32767, QStringLiteral("32767")}},
        {file,
         {"Current Value below 0", CppExpSetDataFile::IDC_INC_VALUE, "-1",
          [] { return double(Setting(EXP_FILEINCCOUNT)); }, 0, QStringLiteral("0")}},
        {correct,
         {"Sensitivity past 100", CppExpSetCorrect::IDC_SENSITIVITY, "250", sensitivity, 100,
          QStringLiteral("100")}},
        {correct,
         {"Sensitivity from a point", CppExpSetCorrect::IDC_SENSITIVITY, ".5", sensitivity, 0.5,
          QStringLiteral(".5")}},
    };
    std::vector<std::string> faults;
    for (const auto& [page, r] : rows) {
        sheet->SetActivePage(dynamic_cast<ui::CQVPropPage*>(page));
        Pump(2);
        const std::size_t from = Said();
        Type(page, r.edit, QString::fromLatin1(r.typed));
        const QStringList said = SaidSince(from);
        // No message is allowed for a row, whether the number is unfinished on the way or ends
        // past the range. Clamping is silent.
        if (!said.isEmpty())
            faults.push_back(std::string(r.name) + ": said " + said.join('|').toStdString());
        // Checked before the box is left, which shows that the number is stored while it is typed
        // and not first on Tab.
        if (r.stored() != r.wanted)
            faults.push_back(std::string(r.name) + ": stored " + std::to_string(r.stored()));
        // Tab takes the focus away, and this is when the box should change to the text in shown.
        // The second look at the stored value makes sure that leaving rewrote the display and not
        // the number.
        QTest::keyClick(page->GetControl(r.edit), Qt::Key_Tab);
        Pump(2);
        if (page->GetDlgItemText(r.edit) != r.shown)
            faults.push_back(std::string(r.name) + ": left, shows " + page->GetDlgItemText(r.edit).toStdString());
        if (r.stored() != r.wanted)
            faults.push_back(std::string(r.name) + ": left, stored " + std::to_string(r.stored()));
        // Leaves the page and returns to it, so the text is checked a third time, now after the
        // page was shown anew.
        sheet->SetActivePage(sheet->GetActiveIndex() == 0 ? 1 : 0);
        Pump(2);
        sheet->SetActivePage(dynamic_cast<ui::CQVPropPage*>(page));
        Pump(2);
        if (page->GetDlgItemText(r.edit) != r.shown)
            faults.push_back(std::string(r.name) + ": page shown again, shows " +
                             page->GetDlgItemText(r.edit).toStdString());
    }
    EXPECT_EQ(faults, std::vector<std::string>{});

    // Past the range once more, then OK: the reopened pages show what OK kept.
    Type(Show<CppExpSetDataFile>(sheet), CppExpSetDataFile::IDC_INC_VALUE, QStringLiteral("99999"));
    // OK follows directly, with no Tab out of this box, so it must keep 100 even though the last
    // thing typed was 250.
    Type(Show<CppExpSetCorrect>(sheet), CppExpSetCorrect::IDC_SENSITIVITY, QStringLiteral("250"));
    Close(sheet, fw::IDOK);
    EXPECT_EQ(Setting(EXP_FILEINCCOUNT), 32767);
    EXPECT_EQ(sensitivity(), 100.0);
    sheet = OpenExperiment();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Show<CppExpSetDataFile>(sheet)->GetDlgItemText(CppExpSetDataFile::IDC_INC_VALUE), QStringLiteral("32767"));
    EXPECT_EQ(Show<CppExpSetCorrect>(sheet)->GetDlgItemText(CppExpSetCorrect::IDC_SENSITIVITY), QStringLiteral("100"));
    // OK with nothing typed must not alter the counter. This would catch a sheet that writes back
    // something other than what it read.
    Close(sheet, fw::IDOK);
    EXPECT_EQ(Setting(EXP_FILEINCCOUNT), 32767) << "OK of the reopened sheet";

    // Text that can become no number is still refused at once, and the stored value shows.
    sheet = OpenExperiment();
    auto* t = Show<CppExpSetTiming>(sheet);
    const double before = delay();
    const std::size_t from = Said();
    Type(t, CppExpSetTiming::IDC_DELAY, QStringLiteral("2x"));
    // Exactly one message is expected for the two keys: "2" is a number and is stored, and "2x" is
    // refused.
    EXPECT_EQ(SaidSince(from), QStringList{QStringLiteral("INVALID INPUT !")});
    EXPECT_EQ(delay(), 2.0) << "the number before the letter";
    // Shows that the 2 above came from this typing. The last delay row typed 20, so a value
    // already at 2 would make the check before it empty.
    EXPECT_NE(before, 2.0);
    Close(sheet, fw::IDCANCEL);
}

// Experiment Setup > Processes > Setup...: a limit typed past the other one in use is named
// with that one, the box shows the other limit and the limit keeps its value until taken.
TEST_F(SetupNumberBoxes, AThresholdTypedPastTheOtherIsNamedWithIt)
{
    CpsExpSet* sheet = OpenExperiment();
    ASSERT_NE(sheet, nullptr);
    auto* page = Show<CppExpSetProcess>(sheet);
    ASSERT_NE(page, nullptr);
    // Clicked only when off, so the page is not told of a change that did not take place.
    if (!page->IsDlgButtonChecked(CppExpSetProcess::IDC_THRESHOLDING))
        Click(page, CppExpSetProcess::IDC_THRESHOLDING, true);
    auto limit = [](int32_t id) {
        double v = -1;
        appsvc::ExperimentSettings()->GetDoubleParam(id, &v);
        return v;
    };
    // Both limits on, the fresh profile's at 0: the first minimum typed passes the maximum.
    struct Row
    {
        fw::UINT edit;
        const char* typed;
        const char* said; // "" nothing
        const char* shown;
        double min, max;
    };
    // The rows build on each other and cannot be reordered. Minimum 10 is refused against maximum
    // 0; maximum 50 is taken; minimum 10 is then taken. Minimum 100 is refused, the box shows 50
    // and the stored pair stays 10 and 50; maximum 5 is refused in the same way and its box shows
    // 10.
    const Row rows[] = {
        {CdlgThreshSetup::IDC_MIN, "10", "Invalid Minimum Value: 10 (past the Maximum Value 0)", "0", 0, 0},
        {CdlgThreshSetup::IDC_MAX, "50", "", "50", 0, 50},
        {CdlgThreshSetup::IDC_MIN, "10", "", "10", 10, 50},
        {CdlgThreshSetup::IDC_MIN, "100", "Invalid Minimum Value: 100 (past the Maximum Value 50)", "50", 10, 50},
        {CdlgThreshSetup::IDC_MAX, "5", "Invalid Maximum Value: 5 (below the Minimum Value 10)", "10", 10, 50},
    };
    std::vector<std::string> faults;
    // Becomes true when the rows have run to the end. If the dialog did not open, or the callback
    // returned early, the fault list would be empty and just this flag would tell.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<CdlgThreshSetup*>(fw::CWnd::FromHandlePermanent(QApplication::activeModalWidget()));
        if (!d) return ADD_FAILURE() << "no thresholding dialog";
        // A typed limit is checked against the other one when that one is in use, so both switches
        // have to be on before the first row.
        for (fw::UINT use : {fw::UINT(CdlgThreshSetup::IDC_USE_MIN), fw::UINT(CdlgThreshSetup::IDC_USE_MAX)})
            if (!d->IsDlgButtonChecked(use)) Click(d, use, true);
        for (const Row& r : rows) {
            const std::size_t from = Said();
            Type(d, r.edit, QString::fromLatin1(r.typed));
            QTest::keyClick(d->GetControl(r.edit), Qt::Key_Tab);
            Pump(2);
            // The messages are collected after Tab, and one message holding the whole number is
            // expected. A check made at each key would have complained about 1 before 10 in the
            // first row.
            const QStringList said = SaidSince(from);
            const QStringList want = *r.said ? QStringList{QString::fromLatin1(r.said)} : QStringList{};
            const std::string name = std::string(r.edit == CdlgThreshSetup::IDC_MIN ? "minimum " : "maximum ") + r.typed;
            if (said != want) faults.push_back(name + ": said " + said.join('|').toStdString());
            if (d->GetDlgItemText(r.edit) != QString::fromLatin1(r.shown))
                faults.push_back(name + ": shows " + d->GetDlgItemText(r.edit).toStdString());
            if (limit(EXP_MINTHRESHOLDVALUE) != r.min || limit(EXP_MAXTHRESHOLDVALUE) != r.max)
                faults.push_back(name + ": stored " + std::to_string(limit(EXP_MINTHRESHOLDVALUE)) + " .. " +
                                 std::to_string(limit(EXP_MAXTHRESHOLDVALUE)));
        }
        ran = true;
        d->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
    });
    // The timer above is queued first because this click returns after the dialog has closed.
    page->ClickControl(CppExpSetProcess::IDC_THRESHOLD_SETUP);
    Pump(5);
    ASSERT_TRUE(ran);
    EXPECT_EQ(faults, std::vector<std::string>{});
    Close(sheet, fw::IDCANCEL);
}

// Setup > Hardware, Interface: a DMA channel past the port's range shows the range's end once
// the box is left, and a sign typed first says nothing.
TEST_F(SetupNumberBoxes, TheDmaChannelLeftShowsTheChannelKept)
{
    // Declared outside the body so the checks can follow once the sheet has been closed. The
    // starting values of -1 stand out if the body did not get as far as reading the channel.
    ParamInfo dma{};
    QStringList said;
    QString shown;
    int32_t stored = -1, negative = -1;
    OnHardware(
        [&](CpsHwSetup& sheet) {
            CppHwInterface* page = sheet.InterfacePage();
            ASSERT_TRUE(sheet.SetActivePage(page));
            ASSERT_TRUE(SelectComboItemByData(page->ComboBox(564), 17)); // ECP
            // Selecting an entry from code does not notify the page, so the change is reported by
            // hand. The range is read after this, since it depends on the port chosen.
            page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(564, fw::CBN_SELCHANGE), 0);
            dma = Info(EXP_ECPDMA_CHANNEL);
            const std::size_t from = Said();
            Type(page, 451, QStringLiteral("-9"));
            // Read before the next number is typed, which would overwrite it. The message mark
            // taken above covers both numbers, so neither may say anything.
            negative = Param(EXP_ECPDMA_CHANNEL);
            Type(page, 451, QStringLiteral("9"));
            said = SaidSince(from);
            QTest::keyClick(page->GetControl(451), Qt::Key_Tab);
            Pump(2);
            shown = page->GetDlgItemText(451);
            stored = Param(EXP_ECPDMA_CHANNEL);
        },
        false);
    // The typed 9 has to lie past the range; otherwise the checks below would hold without the
    // channel being limited.
    ASSERT_LT(dma.maximum, 9.0);
    EXPECT_EQ(said, QStringList{});
    EXPECT_EQ(negative, int32_t(dma.minimum));
    EXPECT_EQ(stored, int32_t(dma.maximum));
    EXPECT_EQ(shown, QString::number(int32_t(dma.maximum)));
}

// Three rounds on the same counter. First 7 is kept with OK as the base, then typed changes are
// cancelled, then a setup file holding 5 is loaded and cancelled; both times 7 must return. At the
// end a typed 5 is kept with OK, so that Cancel is not passing merely because the box stores
// nothing.
TEST_F(SetupNumberBoxes, CancelPutsTheFileCounterAndItsSwitchBackWithTheName)
{
    CpsExpSet* sheet = OpenExperiment();
    ASSERT_NE(sheet, nullptr);
    auto* page = Show<CppExpSetDataFile>(sheet);
    ASSERT_NE(page, nullptr);
    Click(page, CppExpSetDataFile::IDC_INC_ENABLE, true);
    Type(page, CppExpSetDataFile::IDC_INC_VALUE, QStringLiteral("7"));
    Close(sheet, fw::IDOK);
    QString name;
    appsvc::ExperimentSettings()->GetStringParam(EXP_DATFILENAME, name);
    ASSERT_EQ(Setting(EXP_FILEINCCOUNT), 7);

    sheet = OpenExperiment();
    ASSERT_NE(sheet, nullptr);
    page = Show<CppExpSetDataFile>(sheet);
    Type(page, CppExpSetDataFile::IDC_INC_VALUE, QStringLiteral("42"));
    Type(page, CppExpSetDataFile::IDC_NAME, QStringLiteral("zzz"));
    // Sent by hand so that the page takes the name as if the box had been left. As with a Windows
    // control message, the last argument carries the control itself.
    page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(CppExpSetDataFile::IDC_NAME, fw::EN_KILLFOCUS),
                      reinterpret_cast<fw::LPARAM>(page->GetControl(CppExpSetDataFile::IDC_NAME)));
    // The switch goes off last, because the counter box takes a number only while it is on.
    Click(page, CppExpSetDataFile::IDC_INC_ENABLE, false);
    // Confirms that the typed changes reached the settings while the sheet was open. Without that,
    // finding the old values after Cancel would prove nothing.
    ASSERT_EQ(Setting(EXP_FILEINCCOUNT), 42);
    ASSERT_EQ(Setting(EXP_FILEINCENABLE), 0);
    Close(sheet, fw::IDCANCEL);
    EXPECT_EQ(Setting(EXP_FILEINCCOUNT), 7);
    EXPECT_EQ(Setting(EXP_FILEINCENABLE), 1);
    QString after;
    appsvc::ExperimentSettings()->GetStringParam(EXP_DATFILENAME, after);
    EXPECT_EQ(after, name);

    // A setup file saved at counter 5, loaded and cancelled: the counter stays at 7.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("counter5"));
    // Supplies the path in place of the file dialog, for the save and for the load. The handler
    // holds file by reference, so it has to be removed again before the test ends.
    CpsExpSet::SetBrowseHandler([&](int, bool, const QString&, const QString&) { return file; });
    sheet = OpenExperiment();
    page = Show<CppExpSetDataFile>(sheet);
    Type(page, CppExpSetDataFile::IDC_INC_VALUE, QStringLiteral("5"));
    Show<CppExpSetLdSv>(sheet)->ClickControl(CppExpSetLdSv::IDC_SAVE);
    Close(sheet, fw::IDCANCEL);
    // The path was given without an extension and the saved file carries .EXS. Its presence is
    // checked before the load, which would otherwise have nothing to read.
    ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral(".EXS")));
    ASSERT_EQ(Setting(EXP_FILEINCCOUNT), 7);
    sheet = OpenExperiment();
    // The answer is queued before the click because the question comes up while the load is still
    // running inside that call.
    fw::MessageBoxService::QueueAnswer(fw::IDYES);
    Show<CppExpSetLdSv>(sheet)->ClickControl(CppExpSetLdSv::IDC_LOAD);
    // The load has to put 5 into the settings first; only then does the return to 7 show that
    // Cancel also undoes a loaded file.
    ASSERT_EQ(Setting(EXP_FILEINCCOUNT), 5) << "the file's counter";
    Close(sheet, fw::IDCANCEL);
    CpsExpSet::SetBrowseHandler({});
    EXPECT_EQ(Setting(EXP_FILEINCCOUNT), 7);

    // OK keeps a typed counter.
    sheet = OpenExperiment();
    page = Show<CppExpSetDataFile>(sheet);
    Type(page, CppExpSetDataFile::IDC_INC_VALUE, QStringLiteral("5"));
    Close(sheet, fw::IDOK);
    EXPECT_EQ(Setting(EXP_FILEINCCOUNT), 5);
}

// Changes one group of values at a time, first with Cancel and then with OK, and compares the
// whole set of values each time. A control that disturbs a value of another row is therefore
// caught as well. A restart follows each half, since the settings in memory and the profile could
// differ.
TEST_F(SetupNumberBoxes, CancelPutsBackEveryValueThePagesChangedOutsideTheControllerAndOkKeepsIt)
{
    QTemporaryDir folder;
    const QString dark = folder.filePath(QStringLiteral("dark.kxd"));
    {
        // Opening it for writing creates an empty file under the name typed later. The block
        // closes it again before a page gets to see it.
        QFile f(dark);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    enum class Kind
    {
        Long,
        Double,
        Text
    };
    struct Value
    {
        int32_t id;
        Kind kind;
        bool restarts; // read back at start as set
    };
    // The change runs twice, once before Cancel and once before OK, so it must move the value away
    // from whatever it finds and not set a fixed state that might already be there.
    struct Row
    {
        const char* name;
        std::vector<Value> values;
        std::function<void(CpsExpSet*)> change;
    };
    // Gives no target state, unlike the fixture's Click, which sets one. Each call just presses
    // the control.
    auto click = [](fw::CDialog* page, fw::UINT button) {
        ASSERT_TRUE(page->ClickControl(button)) << button;
    };
    auto next = [](fw::CDialog* page, fw::UINT list) {
        fw::CComboBox box = page->ComboBox(list);
        ASSERT_GT(box.GetCount(), 1) << list;
        // Takes the following entry and wraps at the end: with three entries, index 2 goes to 0.
        // At least two entries are needed, as asserted above, or the choice would not change.
        ASSERT_TRUE(page->SelectControlItem(list, (box.GetCurSel() + 1) % box.GetCount())) << list;
    };
    const std::vector<Row> rows = {
        {"confirm overwrite",
         {{EXP_OVERWRITECONFIRM, Kind::Long, true}},
         [&](CpsExpSet* s) { click(Show<CppExpSetDataFile>(s), CppExpSetDataFile::IDC_CONFIRM); }},
        {"new window",
         {{EXP_NEWWINDOW, Kind::Long, true}},
         [&](CpsExpSet* s) { click(Show<CppExpSetDataFile>(s), CppExpSetDataFile::IDC_NEW_WINDOW); }},
        {"file access",
         {{EXP_FILEACCESS, Kind::Long, true}},
         [&](CpsExpSet* s) { next(Show<CppExpSetDataFile>(s), CppExpSetDataFile::IDC_ACCESS); }},
        {"auto save",
         {{EXP_AUTOSAVE, Kind::Long, true}},
         [&](CpsExpSet* s) { next(Show<CppExpSetDataFile>(s), CppExpSetDataFile::IDC_AUTOSAVE); }},
        {"data type",
         {{EXP_AUTOD, Kind::Long, true}, {EXP_DATATYPE, Kind::Long, true}},
         [&](CpsExpSet* s) {
             auto* page = Show<CppExpSetDataFile>(s);
             // Auto select is switched off when it is on, so that the type can be picked by hand.
             // The check after OK wants both values of this row to differ from the start, which
             // needs auto select to be on when the test begins.
             if (page->IsDlgButtonChecked(CppExpSetDataFile::IDC_AUTOSELECT))
                 click(page, CppExpSetDataFile::IDC_AUTOSELECT);
             next(page, CppExpSetDataFile::IDC_DATATYPE);
         }},
        {"background and its file",
         {{EXP_BBACKSUBTRACT, Kind::Long, true}, {EXP_DARKNAME, Kind::Text, true}},
         [&](CpsExpSet* s) {
             // The name box opens to typing once the switch is on.
             auto* page = Show<CppExpSetCorrect>(s);
             click(page, CppExpSetCorrect::IDC_BACKGROUND);
             Type(page, CppExpSetCorrect::IDC_BACKGROUND_FILE, dark);
             page->SendMessage(
                 fw::WM_COMMAND, fw::MAKEWPARAM(CppExpSetCorrect::IDC_BACKGROUND_FILE, fw::EN_KILLFOCUS),
                 reinterpret_cast<fw::LPARAM>(page->GetControl(CppExpSetCorrect::IDC_BACKGROUND_FILE)));
             Pump(5);
         }},
        {"cosmic ray removal and its sensitivity",
         {{EXP_DOCOSMIC, Kind::Long, true}, {EXP_COSMICSENS, Kind::Double, true}},
         [&](CpsExpSet* s) {
             auto* page = Show<CppExpSetCorrect>(s);
             click(page, CppExpSetCorrect::IDC_COSMIC_SPATIAL);
             page->SetDlgItemText(CppExpSetCorrect::IDC_SENSITIVITY, QStringLiteral("12.5"));
         }},
        {"ASCII output",
         {{EXP_ASCIIOUTPUTFILE, Kind::Long, true}},
         [&](CpsExpSet* s) { click(Show<CppExpSetProcess>(s), CppExpSetProcess::IDC_ASCII); }},
    };
    // Turns a value of any kind into text so that one map can hold and compare them.
    // std::to_string writes a double with six decimals, so 12.5 reads "12.500000" and a smaller
    // difference than that would not be noticed.
    auto read = [](const Value& v) {
        CExpSettings* s = appsvc::ExperimentSettings();
        int32_t n = 0;
        double d = 0;
        QString text;
        switch (v.kind) {
        case Kind::Long:
            s->GetParam(v.id, &n);
            return std::to_string(n);
        case Kind::Double:
            s->GetDoubleParam(v.id, &d);
            return std::to_string(d);
        case Kind::Text:
            s->GetStringParam(v.id, text);
            return text.toStdString();
        }
        return std::string();
    };
    auto readAll = [&] {
        std::map<int32_t, std::string> out;
        for (const Row& row : rows)
            for (const Value& v : row.values)
                out[v.id] = read(v);
        return out;
    };
    // The status bar's correction panes.
    auto panes = [] {
        // The panes are read besides the settings because they could stay behind when Cancel puts
        // the values back.
        CQVStatusBar* bar = MainFrame->GetStatusBar();
        std::vector<std::string> out;
        for (fw::UINT id : {CQVStatusBar::ID_INDICATOR_BKGD, CQVStatusBar::ID_INDICATOR_CSMC})
            out.push_back(bar->GetPaneText(bar->CommandToIndex(id)).trimmed().toStdString());
        return out;
    };
    const std::map<int32_t, std::string> before = readAll();
    const std::vector<std::string> panesBefore = panes();

    for (const Row& row : rows) {
        CpsExpSet* sheet = OpenExperiment();
        ASSERT_NE(sheet, nullptr) << row.name;
        row.change(sheet);
        // The pages write to the settings while the sheet is open, so the change must be visible
        // here. If it were not, the comparison after Cancel would succeed with nothing to undo.
        EXPECT_NE(readAll(), before) << row.name << ": the control changed nothing";
        Close(sheet, fw::IDCANCEL);
        EXPECT_EQ(readAll(), before) << row.name << " after Cancel";
        EXPECT_EQ(panes(), panesBefore) << row.name << " after Cancel";
    }
    Stop();
    Start();
    EXPECT_EQ(readAll(), before) << "Cancel stored nothing in the profile";

    std::map<int32_t, std::string> afterOk;
    for (const Row& row : rows) {
        CpsExpSet* sheet = OpenExperiment();
        ASSERT_NE(sheet, nullptr) << row.name;
        row.change(sheet);
        // Taken before OK, so the check compares what the pages had written with what OK kept. The
        // changes add up over the rows, because an earlier row is not put back before the next
        // one.
        const std::map<int32_t, std::string> changed = readAll();
        Close(sheet, fw::IDOK);
        EXPECT_EQ(readAll(), changed) << row.name << " after OK";
        for (const Value& v : row.values)
            EXPECT_NE(read(v), before.at(v.id)) << row.name << " after OK";
        // Overwritten by each row; the last one, with the changes of the whole list in it, is what
        // the restart is measured against.
        afterOk = readAll();
    }
    EXPECT_NE(panes(), panesBefore) << "the switched-on corrections show";
    Stop();
    EmptyTable(); // a new process has no controllers before the stored set-up is read
    Start();
    for (const Row& row : rows)
        for (const Value& v : row.values)
            if (v.restarts) EXPECT_EQ(read(v), afterOk.at(v.id)) << row.name << " after a restart";

    // The next test finds the profile as this one did.
    CExpSettings* s = appsvc::ExperimentSettings();
    for (const Row& row : rows)
        for (const Value& v : row.values)
            switch (v.kind) {
            case Kind::Long:
                // Each value is turned back from the text read made of it, by its kind. The
                // settings object is fetched after the last Start, so the values go into the one
                // now in use.
                s->SetParam(v.id, std::stoi(before.at(v.id)));
                break;
            case Kind::Double:
                s->SetDoubleParam(v.id, std::stod(before.at(v.id)));
                break;
            case Kind::Text:
                s->SetStringParam(v.id, QString::fromStdString(before.at(v.id)));
                break;
            }
}

// Adds a second controller through the wizard while the Hardware Setup is open and compares the
// window title before and after. The wizard runs inside the sheet, so there are two callbacks, one
// nested in the other.
TEST_F(SetupNumberBoxes, TheTitleNamesTheTypeOfAControllerAddedOnTheAddRemovePage)
{
    TwoCardMachine();
    QString before, after, wanted;
    OnHardware(
        [&](CpsHwSetup& sheet) {
            before = sheet.GetSafeHwnd()->windowTitle();
            CppHWSetAddRemove* add = sheet.AddRemovePage();
            ASSERT_NE(add, nullptr);
            ASSERT_TRUE(sheet.SetActivePage(add));
            fw::MessageBoxService::QueueAnswer(fw::IDYES);
            // Queued before the button is pressed, since the click returns once the wizard is
            // done. The callback then goes through it: Next, pick the type, Next, Finish.
            QTimer::singleShot(0, [] {
                CPsHWSetupWizard* w = CPsHWSetupWizard::Running();
                ASSERT_NE(w, nullptr);
                w->PressButton(fw::ID_WIZNEXT);
                auto* types = dynamic_cast<fw::CDialog*>(w->GetActivePage());
                // Selects the entry whose data is 2, the same number the controller's name is
                // looked up by at the end. The page learns of the choice through the message that
                // follows, not from the selection itself.
                ASSERT_TRUE(SelectComboItemByData(types->ComboBox(376), 2));
                types->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(376, fw::CBN_SELCHANGE), 0);
                w->PressButton(fw::ID_WIZNEXT);
                w->PressButton(fw::ID_WIZFINISH);
            });
            qobject_cast<QPushButton*>(add->GetControl(223))->click();
            // The sheet must have moved to the new controller by now, otherwise the title read
            // next would still belong to the first one.
            ASSERT_EQ(sheet.ControllerNumber(), 2);
            after = sheet.GetSafeHwnd()->windowTitle();
        },
        false);
    char name[512] = {};
    GetControllerEnumString(EXP_CONTROLLERS_SUPPORTED, 2, name, sizeof name);
    // Makes sure the title changed at all; the exact comparison alone would also pass if it had
    // shown this name from the start.
    EXPECT_NE(before, after);
    EXPECT_EQ(after, QStringLiteral("Hardware Setup: ") + QString::fromLatin1(name));
}

TEST_F(SetupNumberBoxes, TheDmaChannelRefusesTextAsAnErrorAndKeepsANumberToItsRange)
{
    ParamInfo dma{};
    std::vector<fw::MessageBoxRecord> said;
    std::map<std::string, int32_t> seen;
    OnHardware(
        [&](CpsHwSetup& sheet) {
            CppHwInterface* page = sheet.InterfacePage();
            ASSERT_TRUE(sheet.SetActivePage(page));
            ASSERT_TRUE(SelectComboItemByData(page->ComboBox(564), 17)); // ECP
            page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(564, fw::CBN_SELCHANGE), 0);
            dma = Info(EXP_ECPDMA_CHANNEL);
            // Gives the channel a known value first, so that what remains after the text can be
            // recognised. The message mark is taken after this step and leaves it out of the
            // count.
            Type(page, 451, QStringLiteral("1"));
            const std::size_t from = Said();
            Type(page, 451, QStringLiteral("x"));
            const auto log = boxes.Log();
            // Keeps the whole records and not just their text, because the caption, which tells an
            // error from a milder message, is checked too.
            said.assign(log.begin() + std::ptrdiff_t(from), log.end());
            seen["after text"] = Param(EXP_ECPDMA_CHANNEL);
            // The box is read without being left: for text the stored number has to come back into
            // it at once.
            seen["shown after text"] = page->GetDlgItemText(451).toInt();
            Type(page, 451, QStringLiteral("12"));
            seen["past the maximum"] = Param(EXP_ECPDMA_CHANNEL);
        },
        false);
    // Asserted, since the checks below read the first record and would reach past the end of an
    // empty list.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, QStringLiteral("INVALID INPUT !"));
    EXPECT_EQ(said[0].caption, fw::MessageBoxService::SeverityCaption(fw::SEV_ERROR));
    const std::map<std::string, int32_t> expected = {
        {"after text", 1}, {"shown after text", 1}, {"past the maximum", int32_t(dma.maximum)}};
    EXPECT_EQ(seen, expected);
}

TEST_F(SetupNumberBoxes, VersionsCountsBothCardsOfATwoCardMachine)
{
    TwoCardMachine();
    QString cards;
    // Queued before the menu command, which returns after the dialog has closed. The number is
    // copied out before OK is sent, while the dialog still exists.
    QTimer::singleShot(0, [&] {
        auto* dialog =
            dynamic_cast<app::CVersionsDlg*>(fw::CWnd::FromHandle(QApplication::activeModalWidget()));
        ASSERT_NE(dialog, nullptr);
        cards = dialog->GetDlgItemText(app::CVersionsDlg::IDC_CARDS);
        dialog->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
    });
    MainFrame->SendMessage(fw::WM_COMMAND, 32897, 0); // Setup > Diagnostics > Versions
    Pump(10);
    EXPECT_EQ(cards, QStringLiteral("2"));
}

} // namespace
