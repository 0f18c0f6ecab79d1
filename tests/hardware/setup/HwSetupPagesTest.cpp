// The display, cleans and skips, custom chip and custom timing pages of the
// hardware set-up sheet in the program with the simulated camera: each page shows
// what the controller offers, writes edits straight into it and refuses what it
// cannot take.
#include "hardware/setup/PpHWSetCleansSkips.h"
#include "hardware/setup/PpHwCustChip.h"
#include "hardware/setup/PpHwCustTiming.h"
#include "hardware/setup/PpHwSetDisplay.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/hardware/setup/HwSetupFixture.h"

#include <QImage>
#include <QLabel>
#include <set>

namespace {

// The tests act on the controls of the open modal sheet and then ask the controller, or the
// program's settings, whether the edit arrived. Type stands for keyboard input; check boxes are
// set and then sent a click message, since both the state and the notification are needed.
class HwSetupPages : public HwSetupSheet
{
protected:
    // Runs body on the open sheet (modal), then closes it with Cancel or OK.
    void OnSheet(const std::function<void(CpsHwSetup&)>& body, bool ok = false)
    {
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        // Queued before DoModal, so it runs in the sheet's event loop. A failed ASSERT in body
        // leaves body alone, and the sheet still gets its closing message.
        QTimer::singleShot(0, [&] {
            body(sheet);
            sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(ok ? fw::IDOK : fw::IDCANCEL, 0), 0);
        });
        sheet.DoModal();
    }
    static void Type(fw::CDialog* page, fw::UINT edit, const QString& text)
    {
        page->SetDlgItemText(edit, text); // fires the edit's change notification
    }
    // The log is searched from the given index on, which callers take before the action, so older
    // messages do not count.
    bool Told(const char* text, std::size_t from) const
    {
        for (std::size_t i = from; i < boxes.Log().size(); ++i)
            if (boxes.Log()[i].text.contains(QString::fromLatin1(text)))
                return true;
        return false;
    }
    static int32_t Param(ControllerFunctionTable* c, int32_t id)
    {
        // Starts at 0 and ignores the return value, so a parameter that the controller does not
        // fill in reads as 0.
        int32_t v = 0;
        c->GetParam(c, id, &v);
        return v;
    }
    static int32_t Setting(int32_t id)
    {
        int32_t v = 0;
        // Asks the program's settings and not the controller: the display choices are stored
        // there.
        hw::Services().settings->GetParam(id, &v);
        return v;
    }
};

TEST_F(HwSetupPages, CleansAndSkipsWritesTypedNumbersClampsSpinsAndRefusesText)
{
    std::map<std::string, int32_t> seen;
    OnSheet([&](CpsHwSetup& sheet) {
        CppHWSetCleansSkips* page = sheet.CleansSkipsPage();
        ASSERT_TRUE(sheet.SetActivePage(page));
        ControllerFunctionTable* c = sheet.Controller();
        Type(page, 617, QStringLiteral("7"));
        seen["typed cleans"] = c->GetNumberOfCleans(c);
        Type(page, 613, QStringLiteral("250"));
        seen["typed blocks"] = c->GetNumMinBlocks(c);
        const std::size_t before = boxes.Log().size();
        // Mixed input is refused as a whole with a message: the leading 7 is not taken as a number
        // on its own, and the controller keeps its earlier value.
        Type(page, 617, QStringLiteral("7x"));
        seen["text refused"] = Told("INVALID INPUT !", before);
        seen["cleans after text"] = c->GetNumberOfCleans(c);
        // An emptied edit, as it occurs while a user retypes a number, must not write 0: the count
        // stays at 7.
        Type(page, 617, QString());
        seen["cleans after empty"] = c->GetNumberOfCleans(c);
        // Holding the arrow at the maximum keeps the maximum.
        Type(page, 617, QString::number(page->RangeMax(0)));
        // The edit already holds the maximum, so a step up must leave the count there and not go
        // past it or wrap round. The spin itself returns to position 0, as the value lives in the
        // controller.
        page->Stepper(618)->Step(+1, 7000);
        seen["at maximum"] = c->GetNumberOfCleans(c) == page->RangeMax(0);
        seen["spin back at 0"] = page->Stepper(618)->GetPos32();
        // One step down takes the typed 250 to 240, so this step is worth 10 and not 1.
        page->Stepper(614)->Step(-1, 3500);
        seen["blocks stepped by 10"] = c->GetNumMinBlocks(c);
        // Setting the check mark does not run the page's handler by itself, so the click message
        // follows.
        page->CheckDlgButton(216, 1);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(216, fw::BN_CLICKED), 0);
        seen["continuous on"] = Param(c, 300);
        page->CheckDlgButton(216, 0);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(216, fw::BN_CLICKED), 0);
        // Off is stored as 1, not 0, which is why the page may not treat every non-zero value as
        // checked.
        seen["continuous off"] = Param(c, 300);
        page->CheckDlgButton(324, 1);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(324, fw::BN_CLICKED), 0);
        seen["autoclean"] = Param(c, 205);
    });
    const std::map<std::string, int32_t> expected = {
        {"typed cleans", 7},      {"typed blocks", 250},   {"text refused", 1},      {"cleans after text", 7},
        {"cleans after empty", 7}, {"at maximum", 1},       {"spin back at 0", 0},    {"blocks stepped by 10", 240},
        {"continuous on", 2},     {"continuous off", 1},   {"autoclean", 1}};
    EXPECT_EQ(seen, expected);
}

TEST_F(HwSetupPages, ContinuousCleansBoxShowsOnlyValueTwoAndDefaultsAskFirst)
{
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    std::vector<int> checked;
    std::vector<int32_t> cleans;
    OnSheet([&](CpsHwSetup& sheet) {
        CppHWSetCleansSkips* page = sheet.CleansSkipsPage();
        // The closing 1 after the 2 proves that the box is cleared again, not just set.
        for (int32_t v : {1, 2, 1}) {
            c->SetParam(c, 300, v);
            // The value was written behind the page's back, so leaving and returning makes the
            // page read it from the controller again.
            sheet.SetActivePage(0);
            sheet.SetActivePage(page);
            checked.push_back(page->IsDlgButtonChecked(216));
        }
        Type(page, 617, QStringLiteral("9"));
        // LoadDefaults asks before it acts, and the queued answer has to be in place before the
        // call. No must leave the typed 9 alone; Yes replaces it.
        fw::MessageBoxService::QueueAnswer(fw::IDNO);
        page->LoadDefaults();
        cleans.push_back(c->GetNumberOfCleans(c));
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        page->LoadDefaults();
        cleans.push_back(c->GetNumberOfCleans(c));
    });
    EXPECT_EQ(checked, (std::vector<int>{0, 1, 0}));
    ParamInfo info{};
    c->GetParamInfo(c, EXP_NUMBER_OF_CLEANS, &info);
    // The expected default is read from the controller itself, so the test holds no fixed number
    // that depends on the simulated type.
    EXPECT_EQ(cleans, (std::vector<int32_t>{9, static_cast<int32_t>(info.defaultValue)})) << "No keeps 9, Yes loads the default";
}

TEST_F(HwSetupPages, CleansRangesFollowATypeChange)
{
    // An out-of-range stored value is replaced by the default without a message, and the
    // page takes the ranges of whichever controller the sheet holds now.
    std::vector<bool> shown;
    OnSheet([&](CpsHwSetup& sheet) {
        CppHWSetCleansSkips* page = sheet.CleansSkipsPage();
        sheet.SetActivePage(page);
        shown.push_back(!page->GetControl(617)->isHidden());
        ASSERT_TRUE(sheet.SetControllerType(2));
        ASSERT_TRUE(sheet.SetActivePage(sheet.CleansSkipsPage()));
        // The controller is fetched after the type change, because the one the sheet held before
        // may no longer be valid.
        ControllerFunctionTable* c = sheet.Controller();
        Type(page, 617, QStringLiteral("3"));
        shown.push_back(c->GetNumberOfCleans(c) == 3);
    });
    EXPECT_EQ(shown, (std::vector<bool>{true, true}));
}

TEST_F(HwSetupPages, OrientationPicturesFollowTheCodeAndTheSensorType)
{
    // Both tables are indexed by the orientation code and differ at codes 0 and 2 only: 198
    // becomes 199 and 200 becomes 201 for a turned sensor.
    const fw::UINT normal[8] = {198, 203, 200, 206, 197, 204, 202, 205};
    const fw::UINT turned[8] = {199, 203, 201, 206, 197, 204, 202, 205};
    for (int code = 0; code < 8; ++code) {
        EXPECT_EQ(CppHwSetDisplay::PictureId(code, false), normal[code]) << code;
        EXPECT_EQ(CppHwSetDisplay::PictureId(code, true), turned[code]) << code;
    }
    for (fw::UINT id = 197; id <= 206; ++id)
        EXPECT_EQ(CppHwSetDisplay::Picture(id).size(), QSize(48, 48)) << id;
    std::set<QByteArray> drawings;
    for (fw::UINT id = 197; id <= 206; ++id) {
        const QImage image = CppHwSetDisplay::Picture(id).toImage();
        // The pixels are copied as raw bytes into a set, where identical pictures would collapse
        // into one. Ten entries for the ten ids therefore prove that no two look alike.
        drawings.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(drawings.size(), 10u) << "every picture shows a different orientation";
    // 196 lies just below the first picture, so it has to give a null picture and not a
    // neighbour's.
    EXPECT_TRUE(CppHwSetDisplay::Picture(196).isNull());
    for (int type : {7, 8, 12, 13})
        EXPECT_TRUE(CppHwSetDisplay::IsTurnedSensorType(type));
    EXPECT_FALSE(CppHwSetDisplay::IsTurnedSensorType(10));
}

TEST_F(HwSetupPages, DisplayBoxesStoreTheSettingsAndMirrorThemAtEveryActivation)
{
    std::map<std::string, int32_t> seen;
    OnSheet([&](CpsHwSetup& sheet) {
        CppHwSetDisplay* page = sheet.DisplayPage();
        // Code 7 sets all three boxes and shows picture 205, the last entry of the normal table.
        sheet.SetDisplay(7);
        ASSERT_TRUE(sheet.SetActivePage(page));
        Pump(10);
        seen["all checked"] = page->IsDlgButtonChecked(697) + page->IsDlgButtonChecked(696) + page->IsDlgButtonChecked(509);
        seen["all picture"] = sheet.OrientationBitmapId();
        // Clearing rotate takes the code from 7 to 6, and so the picture from 205 to 202. The
        // setting must change at once, without OK.
        page->CheckDlgButton(697, 0);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(697, fw::BN_CLICKED), 0);
        seen["rotate setting"] = Setting(EXP_ROTATE);
        seen["after clearing rotate"] = sheet.OrientationBitmapId();
        auto* picture = page->Control<QLabel>(415);
        seen["picture shown"] = picture && picture->pixmap().size() == QSize(48, 48);
        // The display is changed past the page, so the boxes can only follow when the page is
        // activated again.
        sheet.SetDisplay(0);
        sheet.SetActivePage(0);
        sheet.SetActivePage(page);
        Pump(10);
        seen["cleared after SetDisplay 0"] = page->IsDlgButtonChecked(697) + page->IsDlgButtonChecked(696) + page->IsDlgButtonChecked(509);
        seen["reference"] = sheet.ReferenceBitmapId();
        // KX410: only "Reverse" is offered, on the turned sensor's pictures.
        ASSERT_TRUE(sheet.SetControllerType(8));
        ASSERT_TRUE(sheet.SetActivePage(sheet.DisplayPage()));
        Pump(10);
        seen["kx410 rotate shown"] = !page->GetControl(697)->isHidden();
        seen["kx410 flip shown"] = !page->GetControl(509)->isHidden();
        seen["kx410 reverse shown"] = !page->GetControl(696)->isHidden();
        // The turned sensor uses the other table: code 0 shows 199 instead of 198, and reverse
        // alone, code 2, shows 201 instead of 200.
        seen["kx410 reference"] = sheet.ReferenceBitmapId();
        page->CheckDlgButton(696, 1);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(696, fw::BN_CLICKED), 0);
        seen["kx410 reverse"] = sheet.OrientationBitmapId();
        sheet.SetDisplay(0);
    });
    const std::map<std::string, int32_t> expected = {
        {"all checked", 3},        {"all picture", 205},        {"rotate setting", 0},
        {"after clearing rotate", 202}, {"picture shown", 1},   {"cleared after SetDisplay 0", 0},
        {"reference", 198},        {"kx410 rotate shown", 0},   {"kx410 flip shown", 0},
        {"kx410 reverse shown", 1}, {"kx410 reference", 199},   {"kx410 reverse", 201}};
    EXPECT_EQ(seen, expected);
}

TEST_F(HwSetupPages, CustomChipPageComesWithTheFlagAndWritesOnlyValidGeometry)
{
    std::map<std::string, int32_t> seen;
    OnSheet([&](CpsHwSetup& sheet) {
        ControllerFunctionTable* c = sheet.Controller();
        seen["absent at first"] = sheet.PageTitles().contains(QStringLiteral("Custom Chip"));
        // Setting the flag in the controller does not add the page; UpdateCustomPages compares the
        // flag with the sheet's pages and adds or removes it.
        c->SetParam(c, EXP_USER_DEFINED_CHIP, 1);
        sheet.UpdateCustomPages();
        seen["added"] = sheet.PageTitles().contains(QStringLiteral("Custom Chip"));
        CppHwCustChip* page = sheet.CustomChipPage();
        ASSERT_TRUE(sheet.SetActivePage(page));
        seen["edit shows active lines"] = page->GetDlgItemText(218).toInt() == Param(c, EXP_ACTIVE_LINES);
        Type(page, 218, QStringLiteral("500"));
        seen["active written"] = Param(c, EXP_ACTIVE_LINES);
        // A chip needs at least one active line, so neither 0 nor an empty edit reaches the
        // controller and 500 stays.
        Type(page, 218, QStringLiteral("0"));
        seen["active 0 not written"] = Param(c, EXP_ACTIVE_LINES);
        Type(page, 218, QString());
        seen["active empty not written"] = Param(c, EXP_ACTIVE_LINES);
        // Unlike active lines, dummy lines may be 0. The 4 goes in first so that the 0 read
        // afterwards comes from the edit and not from an untouched parameter.
        Type(page, 703, QStringLiteral("4"));
        Type(page, 703, QStringLiteral("0"));
        seen["dummies 0 written"] = Param(c, EXP_PRE_LINES);
        const std::size_t before = boxes.Log().size();
        Type(page, 216, QStringLiteral("12a"));
        seen["text refused"] = Told("INVALID INPUT !", before);
        // The KX430 offers frame transfer among its readout modes.
        seen["ft row shown"] = !page->GetControl(700)->isHidden();
        Type(page, 700, QStringLiteral("9"));
        seen["ft written"] = Param(c, EXP_XFER_EXTRA);
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        // Loading the defaults brings the active lines from 500 to 1024 and the frame transfer
        // value from 9 to 0, but it must keep the user-defined flag, on which this page's presence
        // depends.
        page->LoadDefaults();
        seen["defaults active lines"] = Param(c, EXP_ACTIVE_LINES);
        seen["defaults ft"] = Param(c, EXP_XFER_EXTRA);
        seen["flag kept"] = Param(c, EXP_USER_DEFINED_CHIP);
        seen["chip name"] = page->GetDlgItemText(1034) != QStringLiteral("Unknown");
        // With the flag cleared, the same update call has to take the page out again.
        c->SetParam(c, EXP_USER_DEFINED_CHIP, 0);
        sheet.UpdateCustomPages();
        seen["removed"] = sheet.PageTitles().contains(QStringLiteral("Custom Chip"));
    });
    const std::map<std::string, int32_t> expected = {
        {"absent at first", 0},    {"added", 1},           {"edit shows active lines", 1}, {"active written", 500},
        {"active 0 not written", 500}, {"active empty not written", 500}, {"dummies 0 written", 0},
        {"text refused", 1},       {"ft row shown", 1},    {"ft written", 9},       {"defaults active lines", 1024},
        {"defaults ft", 0},   {"flag kept", 1},       {"chip name", 1},        {"removed", 0}};
    EXPECT_EQ(seen, expected);
}

TEST_F(HwSetupPages, ClockSpeedRangeIsSafeForAnyMinimumAndMaximum)
{
    // The limit is the maximum divided by the minimum, cut to a whole number and held within 1 to
    // 255: 12.8 / 0.4 gives 32, 3 / 2 gives 1, and 1000 / 0.001 is held at 255. A zero or negative
    // minimum gives 1, so nothing is divided by it.
    const struct { double minimum, maximum; int limit; } rows[] = {
        {0.0, 12.8, 1}, {2.0, 3.0, 1}, {2.0, 1.0, 1}, {0.4, 12.8, 32}, {-1.0, 5.0, 1}, {0.001, 1000.0, 255}};
    for (const auto& r : rows)
        EXPECT_EQ(CppHwCustTiming::SpeedLimit(r.minimum, r.maximum), r.limit) << r.minimum << " " << r.maximum;
}

TEST_F(HwSetupPages, CustomTimingWritesLowEightBitsShowsTheClockAndKeepsTheFlag)
{
    std::map<std::string, int32_t> seen;
    QString current, minimum;
    OnSheet([&](CpsHwSetup& sheet) {
        ControllerFunctionTable* c = sheet.Controller();
        c->SetParam(c, EXP_USER_DEFINED_TIMING, 1);
        sheet.UpdateCustomPages();
        seen["added"] = sheet.PageTitles().contains(QStringLiteral("Custom Timing"));
        CppHwCustTiming* page = sheet.CustomTimingPage();
        ASSERT_TRUE(sheet.SetActivePage(page));
        // Only the low eight bits are sent: 300 - 256 = 44.
        Type(page, 810, QStringLiteral("300"));
        seen["300 sends 44"] = c->GetVerticalClockSpeed(c);
        // Both texts are read while the sheet is open, as the controls are gone after it closes.
        // The current clock must be the minimum times the 44 that was sent, not times the typed
        // 300.
        current = page->GetDlgItemText(812);
        minimum = page->GetDlgItemText(808);
        Type(page, 530, QStringLiteral("2"));
        seen["head select"] = c->GetHeadSelect(c);
        const std::size_t before = boxes.Log().size();
        Type(page, 543, QStringLiteral("x"));
        seen["text refused"] = Told("INVALID INPUT !", before);
        page->CheckDlgButton(305, 1);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(305, fw::BN_CLICKED), 0);
        seen["special"] = c->GetSpecialSpeed(c);
        seen["sheet adc rate"] = sheet.AdcRate() == c->GetAdcRate(c);
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        page->LoadDefaults();
        seen["flag kept"] = Param(c, EXP_USER_DEFINED_TIMING);
        // The page shows the low eight bits of the speed, so the controller's value is masked the
        // same way before the comparison.
        seen["shown speed is the controller's"] = page->GetDlgItemText(810).toInt() == (c->GetVerticalClockSpeed(c) & 0xFF);
        c->SetParam(c, EXP_USER_DEFINED_TIMING, 0);
    });
    // The expected text is formatted with %g, since the comparison is between strings and another
    // number format would fail even with an equal value.
    EXPECT_EQ(current, QString::asprintf("%g", 44 * minimum.toDouble()));
    const std::map<std::string, int32_t> expected = {
        {"added", 1}, {"300 sends 44", 44}, {"head select", 2}, {"text refused", 1}, {"special", 1},
        {"sheet adc rate", 1}, {"flag kept", 1}, {"shown speed is the controller's", 1}};
    EXPECT_EQ(seen, expected);
}

} // namespace
