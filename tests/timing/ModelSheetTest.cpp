// The four model sheets and their downloads over the simulated generator library: the
// call log of each download, the Vantor's changed-settings download, the Strobix's own
// NVRAM calibration and a sheet meeting another model's generator.
#include "TimingTestSupport.h"

#include "hardware/HardwareServices.h"
#include "libs/nvram/Nvram.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "timing/ActivePulser.h"
#include "timing/Dg535Sheet.h"
#include "timing/KestraSheet.h"
#include "timing/PulserSettings.h"
#include "timing/StrobixSheet.h"
#include "timing/VantorSheet.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <string>
#include <vector>

using namespace timing;

namespace {

timing::ActivePulserRecord g_active;
// Counts the calls of the Vantor's download marker. SetUp resets it, so the numbers in a test are
// that test's own downloads.
int g_marks = 0;

// Takes the place of the application's message display and keeps what would have been shown, text
// and severity at the same index.
class Messages : public hw::IMessageSink
{
public:
    void ShowMessage(int severity, uint32_t, const char* text) override
    {
        // The string copies the text, so the record stays valid after the caller's buffer is gone.
        texts.push_back(text);
        severities.push_back(severity);
    }
    std::vector<std::string> texts;
    std::vector<int> severities;
};

// Binds the simulated library and routes the active pulser, the download marker and the messages
// into objects the tests can read. Tests either make generators with Make or let a sheet create
// the active one, and TearDown releases both kinds.
class ModelSheets : public timingtest::BoundLibraryBase
{
protected:
    void SetUp() override
    {
        BoundLibraryBase::SetUp();
        g_active = {};
        g_marks = 0;
        SetActivePulserRecordProvider([] { return &g_active; });
        SetVantorDownloadMarker([] { ++g_marks; });
        hw::HardwareServices s;
        s.messages = &messages;
        hw::SetHardwareServices(s);
        // The simulator exports extra functions beside the normal interface. This one makes a
        // chosen command fail, and the next gives a generator its NVRAM contents. Both are looked
        // up by name in the loaded module.
        processFails = reinterpret_cast<void (*)(int32_t)>(win32::GetProcAddress(m_module, "QvtgSim_SetProcessFails"));
        setImage = reinterpret_cast<void (*)(uint32_t, const uint8_t*, int32_t)>(
            win32::GetProcAddress(m_module, "QvtgSim_SetImage"));
    }
    void TearDown() override
    {
        // A failure still switched on by the test must not reach the commands sent while cleaning
        // up.
        processFails(0);
        for (uint32_t g : generators) {
            TG().QVTG_Process(g, TGP_DESTROY_PORT);
            TG().QVTG_DestroyTimingGenerator(g);
        }
        // Separate from the list above. A generator made with Make and then set active must be
        // taken off the list by its test, or it would be destroyed twice.
        if (g_active.generator) TG().QVTG_DestroyTimingGenerator(uint32_t(g_active.generator));
        hw::SetHardwareServices({});
        SetVantorDownloadMarker(nullptr);
        SetActivePulserRecordProvider(nullptr);
        BoundLibraryBase::TearDown();
    }
    // A generator of the type with its port, not the active one.
    uint32_t Make(int32_t type, int32_t portType = 0)
    {
        const uint32_t g = TG().QVTG_CreateTimingGenerator(type);
        // The port type has to be set before the port is created. Zero leaves the generator's own
        // default.
        if (portType) TG().QVTG_SetULongParam(g, TGC_PORT_TYPE, uintptr_t(portType), 0);
        TG().QVTG_Process(g, TGP_CREATE_PORT);
        // Listed so that TearDown destroys it even when the test stops early.
        generators.push_back(g);
        return g;
    }
    // A record of in-range values for the generator.
    static PulserInstance Record(uint32_t g, int16_t type, const char* name)
    {
        PulserInstance r;
        r.generator = g;
        r.type = type;
        r.name = QString::fromLatin1(name);
        r.triggerFrequency = 1000;
        r.threshold = 0.5;
        r.slope = r.termination = r.coupling = 1;
        r.gateWidth = 100;
        r.gateWidthUnits = 7;
        r.gateDelay = 50;
        r.gateDelayUnits = 7;
        r.numberOfShots = 10;
        // One loop keeps the units consistent: all these times are in nanoseconds, like the gate's
        // width and delay.
        for (int16_t* u : {&r.seqWidthStartUnits, &r.seqWidthEndUnits, &r.seqDelayStartUnits, &r.seqDelayEndUnits,
                           &r.fixedWidthIncrementUnits, &r.fixedDelayIncrementUnits, &r.trigToTrigUnits,
                           &r.trigToGateUnits, &r.auxTrigToTrigUnits, &r.auxTrigToGateUnits, &r.auxDelayUnits})
            *u = 7;
        // The time constants are the exception and use unit 1, microseconds.
        r.fastTimeConstantUnits = r.slowTimeConstantUnits = 1;
        // With 10 shots there are nine steps from start to end: (190 - 100) / 9 = 10 ns for the
        // width and (950 - 500) / 9 = 50 ns for the delay.
        r.seqWidthStart = 100;
        r.seqWidthEnd = 190;
        r.seqDelayStart = 500;
        r.seqDelayEnd = 950;
        r.incrementType = 1;
        r.repeatPerWidthDelay = r.repeatSequence = 1;
        r.onChipAccumulations = 1;
        r.burstCount = 1;
        r.burstPeriod = 1;
        r.delayFrom = 1;
        r.errorChecking = 1;
        return r;
    }
    // The log lines of one kind ("Process", "SetULong", ...), each "id value" or "id".
    QStringList Lines(const char* kind) const
    {
        QStringList out;
        for (const QString& line : Log().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(QLatin1Char(' '));
            // The first two words are the kind and the generator's handle, and both are dropped:
            // "SetULong 5 32 4" gives "32 4". Expected values therefore do not depend on the
            // handle, but calls to different generators cannot be told apart here.
            if (parts[0] == QLatin1String(kind)) out << parts.mid(2).join(QLatin1Char(' '));
        }
        return out;
    }
    QStringList Processes() const { return Lines("Process"); }

    Messages messages;
    std::vector<uint32_t> generators;
    void (*processFails)(int32_t) = nullptr;
    void (*setImage)(uint32_t, const uint8_t*, int32_t) = nullptr;
};

TEST_F(ModelSheets, StrobixDownloadKeepsItsOrderAndSendsTheGatePulseOnlyInContinuousMode)
{
    const uint32_t g = Make(QV_STROBIX);
    PulserInstance r = Record(g, QV_STROBIX, "Strobix");
    r.gateWidth = 10.5; // the Strobix's gate starts at 1 us
    r.gateWidthUnits = 1;
    r.burstCount = 5;
    // Bracket pulsing is on for the first download and off for the second, so the two command
    // lists are not meant to match.
    r.bracketPulse = 1;
    clearLog();
    ASSERT_TRUE(CStrobixSheet::DownloadSettings(r, true, false));
    // The whole list is compared, so an extra, missing or swapped command fails the test. The gate
    // pulse is the single 23 in it.
    EXPECT_EQ(Processes(), QStringList({"17", "3603", "3609", "3603", "3604", "1602", "1605", "34", "3603", "23",
                                        "3603", "3604", "1604"}));
    EXPECT_TRUE(Lines("SetULong").contains("32 4")) << "burst 5 goes as 4";
    EXPECT_TRUE(Lines("SetULong").contains("3615 array"));
    // These searches show that the calls were made, not in which order.
    EXPECT_TRUE(Lines("SetULong").contains("3615 0")) << "the counter block is let go";

    // Pulsing mode 1 is the sequence. The gate pulse command must then be absent although the
    // gate's values are still in the record.
    r.pulsingMode = 1;
    r.bracketPulse = 0;
    clearLog();
    ASSERT_TRUE(CStrobixSheet::DownloadSettings(r, true, false));
    EXPECT_FALSE(Processes().contains("23"));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ModelSheets, ARefusedStepFailsTheDownloadWithItsMessageAlsoOnTheOfflinePort)
{
    struct Case
    {
        int32_t type;
        const char* name;
    };
    // Both models share the same rule, so they run through the same steps, and the trace names the
    // one that failed.
    for (const Case c : {Case{QV_STROBIX, "Strobix"}, Case{QV_KESTRA, "Kestra"}}) {
        SCOPED_TRACE(c.name);
        // The sink is shared by both passes. Without this the second pass would count the first
        // one's message too.
        messages.texts.clear();
        const uint32_t g = Make(c.type, QVTG_PORT_OFFLINE);
        PulserInstance r = Record(g, int16_t(c.type), c.name);
        if (c.type == QV_STROBIX) r.gateWidth = 10.5, r.gateWidthUnits = 1; // from 1 us
        r.portType = QVTG_PORT_OFFLINE;
        // The offline port has no hardware behind it, yet a value the library refuses must still
        // make the download fail.
        r.triggerMode = 7; // no trigger mode of the generator
        const bool ok = c.type == QV_STROBIX ? CStrobixSheet::DownloadSettings(r, true, true)
                                             : CKestraSheet::DownloadSettings(r, true, true);
        EXPECT_FALSE(ok);
        // One refused step gives one message, which names the pulser from the record.
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.texts[0], std::string("Error Downloading To ") + c.name);
        EXPECT_EQ(messages.severities[0], 3);
        // The rest of the record is unchanged, so the success that follows shows that the trigger
        // mode alone caused the refusal.
        r.triggerMode = 0;
        EXPECT_TRUE(c.type == QV_STROBIX ? CStrobixSheet::DownloadSettings(r, true, true)
                                         : CKestraSheet::DownloadSettings(r, true, true));
    }
}

TEST_F(ModelSheets, KestraSendsBothTriggersInvertedOnTheSecondAndEnabledChannelsTenNanosecondsShorter)
{
    const uint32_t g = Make(QV_KESTRA);
    PulserInstance r = Record(g, QV_KESTRA, "Kestra");
    // The two values differ on purpose: 0 and 1 on the first trigger must arrive as 1 and 0 on the
    // second, so values sent without inversion would be noticed.
    r.termination = 0;
    r.coupling = 1;
    // Channels 0 and 2 are on. Channel 1 stays off but has a width of 70, which would show up as
    // 60 if it were sent.
    r.channelSwitch[0] = 1;
    r.channelSwitch[2] = 1;
    r.channelWidth[0] = 50;
    r.channelWidth[1] = 70;
    r.channelWidth[2] = 100;
    r.channelDelay[2] = 30;
    clearLog();
    ASSERT_TRUE(CKestraSheet::DownloadSettings(r, true, false));
    const QStringList u = Lines("SetULong");
    // Parameter 1101 selects the trigger that the following values apply to, so the positions in
    // the log matter and not just the values.
    const int first = int(u.indexOf("1101 0")), second = int(u.indexOf("1101 1"));
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    // The search starts at the selector and the hit must be exactly two entries on, with the
    // coupling one further. The same value sent elsewhere would not satisfy this.
    EXPECT_EQ(u.indexOf("15 0", first), first + 2) << "termination as stored on trigger 1";
    EXPECT_EQ(u.indexOf("16 1", first), first + 3);
    EXPECT_EQ(u.indexOf("15 1", second), second + 2) << "inverted on trigger 2";
    EXPECT_EQ(u.indexOf("16 0", second), second + 3);
    EXPECT_TRUE(u.contains("1121 0"));
    EXPECT_FALSE(u.contains("1121 1")) << "disabled channels send nothing";
    EXPECT_TRUE(u.contains("1121 2"));
    // 50 - 10 = 40 and 100 - 10 = 90. The space in the pattern keeps out longer parameter numbers
    // that begin with 21.
    EXPECT_EQ(Lines("SetDouble").filter(QRegularExpression("^21 ")), QStringList({"21 40", "21 90"}));
    EXPECT_EQ(Processes(), QStringList({"4001", "4001", "4001", "4001", "4001", "4001", "4001", "4001", "4001", "25"}));
}

TEST_F(ModelSheets, Dg535SendsTheFrequencyForEveryModeButExternalAndNoArraysWithoutShots)
{
    const uint32_t g = Make(SRS_DG535);
    PulserInstance r = Record(g, SRS_DG535, "DG535");
    // Mode 2 is neither internal (0) nor external (1), and it must still send the frequency, which
    // is command 12.
    r.triggerMode = 2;
    clearLog();
    // The result is not looked at here. The check is about which commands reach the log.
    DownloadDG535(r);
    EXPECT_TRUE(Processes().contains("12"));
    EXPECT_FALSE(Processes().contains("13"));

    r.triggerMode = 0;
    r.pulsingMode = 1;
    // A sequence of no shots has no widths or delays to list, so neither an array nor a live gate
    // may be sent.
    r.numberOfShots = 0;
    clearLog();
    DownloadDG535(r);
    EXPECT_FALSE(Lines("SetULong").contains("124 array"));
    EXPECT_TRUE(Lines("SetGateLive").isEmpty());

    // The same record with 10 shots goes through, which shows that the zero was what held the
    // arrays back.
    r.numberOfShots = 10;
    clearLog();
    EXPECT_TRUE(DownloadDG535(r));
    EXPECT_EQ(Lines("SetGateLive").size(), 1);

    // More shots than the generator holds: refused before arrays of that many are made.
    for (uint32_t shots : {1000001u, 4294967295u}) {
        // 1000001 is one past the limit. 4294967295 is the largest 32-bit count, where adding one
        // would wrap to zero and slip under a careless check.
        r.numberOfShots = shots;
        clearLog();
        EXPECT_FALSE(DownloadDG535(r)) << shots;
        EXPECT_FALSE(Lines("SetULong").contains("124 array")) << shots;
        // Command 101 generates the sequence, so its absence shows that the refusal came before
        // that step.
        EXPECT_FALSE(Processes().contains("101")) << shots;
    }

    r.pulsingMode = 0;
    // The record is in continuous mode again, so the gate pulse is sent. Its failure in the
    // library has to come back as the function's result.
    processFails(TGP_SET_GATE_PULSE);
    EXPECT_FALSE(DownloadDG535(r));
}

TEST_F(ModelSheets, VantorFullDownloadSkipsTheFrequencyOnExternalTriggerAndAlwaysMarks)
{
    const uint32_t g = Make(QV_VANTOR);
    PulserInstance r = Record(g, QV_VANTOR, "Vantor");
    // External trigger: the mode itself (11) is still sent, but the frequency (12) has no use.
    r.triggerMode = 1;
    clearLog();
    EXPECT_TRUE(CVantorSheet::DownloadSettings(r, false, true));
    EXPECT_FALSE(Processes().contains("12"));
    EXPECT_TRUE(Processes().contains("11"));
    EXPECT_EQ(g_marks, 1);

    // No shots: nothing generated, the step fails with its parameter's name.
    r.pulsingMode = 1;
    r.numberOfShots = 0;
    clearLog();
    EXPECT_FALSE(CVantorSheet::DownloadSettings(r, false, true));
    EXPECT_TRUE(Lines("SetGateLive").isEmpty());
    // The first download added no message, so this one belongs to the shots.
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "Error Programming Number Of Shots On Vantor");
    EXPECT_EQ(g_marks, 2) << "marked whatever the outcome";

    // More shots than the generator holds (1000000): refused as no shots are, before
    // arrays of that many are made, so a script's number never costs gigabytes.
    for (uint32_t shots : {1000001u, 2147483647u, 4294967295u}) {
        // 2147483647 is the largest signed 32-bit number and 4294967295 would be -1 if read as
        // signed. The limit has to hold for both.
        r.numberOfShots = shots;
        clearLog();
        // Cleared in each pass, so the count of one below refers to this number of shots alone.
        messages.texts.clear();
        EXPECT_FALSE(CVantorSheet::DownloadSettings(r, false, true)) << shots;
        EXPECT_FALSE(Processes().contains("101")) << shots << ": a sequence was generated";
        EXPECT_TRUE(Lines("SetGateLive").isEmpty()) << shots;
        ASSERT_EQ(messages.texts.size(), 1u) << shots;
        EXPECT_EQ(messages.texts[0], "Error Programming Number Of Shots On Vantor") << shots;
    }
    // Widths of 50 ns stated in microseconds are inside the range (1 ns up); an end width past
    // it is named in the message.
    r.numberOfShots = 4;
    // The gate width stays at 100 and now means 100 microseconds. The sequence values get the same
    // unit below.
    r.gateWidthUnits = 1;
    r.seqWidthStart = r.seqWidthEnd = 0.05;
    r.seqWidthStartUnits = r.seqWidthEndUnits = 1;
    messages.texts.clear();
    EXPECT_TRUE(CVantorSheet::DownloadSettings(r, false, true));
    EXPECT_TRUE(messages.texts.empty());
    // 2e6 microseconds are 2 seconds. The start width is still valid, so the message must name the
    // end width.
    r.seqWidthEnd = 2e6;
    EXPECT_FALSE(CVantorSheet::DownloadSettings(r, false, true));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "Error Programming Sequential Width End On Vantor");
    // Back in range, so that the number of shots is the one thing under test next.
    r.seqWidthEnd = 0.05;
    // Exactly the limit is accepted, while 1000001 was refused above.
    r.numberOfShots = 1000000;
    clearLog();
    EXPECT_TRUE(CVantorSheet::DownloadSettings(r, false, true)) << "as many shots as the generator holds";
    EXPECT_TRUE(Processes().contains("101"));

    processFails(TGP_SET_GATING_MODE);
    r.pulsingMode = 0;
    EXPECT_FALSE(CVantorSheet::DownloadSettings(r, false, false));
    // The one message is still the width message from before. A new one would make it two.
    EXPECT_EQ(messages.texts.size(), 1u) << "without reports nothing is shown";
}

// Adds an open Vantor sheet that the test owns, so it can be inspected after its window has
// closed.
class VantorSheetTest : public ModelSheets
{
protected:
    void TearDown() override
    {
        // The window goes first, then the object, and the base class last, because the sheet still
        // needs the library and the active pulser while it closes.
        if (sheet) sheet->DestroyWindow();
        sheet.reset();
        ModelSheets::TearDown();
    }
    CVantorSheet& Open()
    {
        sheet = std::make_unique<CVantorSheet>(QStringLiteral("Vantor"), nullptr, 0);
        sheet->SetOwnedByClient();
        // The unique_ptr owns the sheet. If closing the window deleted it as well, the object
        // would be freed twice.
        sheet->SetDeleteOnDestroy(false);
        EXPECT_TRUE(sheet->Create(nullptr, false));
        return *sheet;
    }
    // Reads the button itself, so the tests check what the user sees as well as what
    // HasChangedSettings answers.
    bool ApplyChangedEnabled() const { return sheet->GetButton(CVantorSheet::IDC_APPLY_CHANGED)->isEnabled(); }
    std::unique_ptr<CVantorSheet> sheet;
};

TEST_F(VantorSheetTest, ChangedSettingsSendOnlyTheChangedGroups)
{
    CVantorSheet& s = Open();
    ASSERT_NE(g_active.generator, 0) << "the sheet made its Vantor the active pulser";
    // A reference into the sheet: the assignments below change the sheet's own record without
    // going through a page.
    PulserInstance& r = s.Record();
    r.numberOfShots = 10;
    r.triggerMode = 1;
    // The full download sets the state that later changes are measured against. Right after it
    // nothing counts as changed.
    ASSERT_TRUE(s.DownloadAllSettings());
    EXPECT_FALSE(s.HasChangedSettings());
    EXPECT_FALSE(ApplyChangedEnabled());

    // A frequency is no change while the trigger is external.
    r.triggerFrequency += 5;
    EXPECT_FALSE(s.HasChangedSettings());
    // External to internal: the frequency goes before the mode.
    r.triggerMode = 0;
    EXPECT_TRUE(s.HasChangedSettings());
    EXPECT_TRUE(ApplyChangedEnabled());
    clearLog();
    ASSERT_TRUE(s.DownloadChangedSettings());
    // The 5 Hz added earlier was ignored while the trigger was external. With an internal trigger
    // it counts, so the frequency is sent along with the mode.
    EXPECT_EQ(Processes(), QStringList({"12", "11"}));
    EXPECT_FALSE(ApplyChangedEnabled());

    // A new sync mode sends only the newly selected step.
    r.delayTriggerSync = 1;
    clearLog();
    ASSERT_TRUE(s.DownloadChangedSettings());
    // An exact list again: the trigger and gate groups have not changed since the last download
    // and must stay out.
    EXPECT_EQ(Processes(), QStringList({"1008"}));

    // A failing first group sends nothing after it and leaves the pulsing change unsent.
    r.gatingMode = r.gatingMode == 0 ? 1 : 0;
    // Two groups are now changed, gating mode and pulsing. The failure is set on the gating
    // command, which is sent first.
    r.pulsingMode = 1;
    processFails(TGP_SET_GATING_MODE);
    clearLog();
    EXPECT_FALSE(s.DownloadChangedSettings());
    // 24 was tried and refused, and the sequence command 101 was not reached.
    EXPECT_EQ(Processes(), QStringList({"24"}));
    EXPECT_TRUE(ApplyChangedEnabled());
    EXPECT_EQ(messages.texts.back(), "Error Programming Gating Mode On Vantor");
    EXPECT_EQ(s.LastDownloaded().pulsingMode, 0) << "the next partial download still sends the sequence";
    // Nothing in the record changes before the retry. What is sent next follows from what was left
    // unsent.
    processFails(0);
    clearLog();
    ASSERT_TRUE(s.DownloadChangedSettings());
    // The refused gating mode goes out again, then the sequence that was held back.
    EXPECT_EQ(Processes(), QStringList({"24", "101", "1003"}));
    EXPECT_EQ(Lines("SetGateLive").size(), 1);
    EXPECT_FALSE(s.HasChangedSettings());
}

TEST_F(VantorSheetTest, CancelAfterADownloadPutsTheDownloadedValuesBack)
{
    CVantorSheet& s = Open();
    PulserInstance& r = s.Record();
    r.gateWidth = 100;
    // Makes 100 the downloaded value. The 250 set afterwards exists only in the sheet, and Cancel
    // must drop it.
    ASSERT_TRUE(s.DownloadAllSettings());
    r.gateWidth = 250;
    fw::ScopedMessageBoxPolicy boxes;
    s.PressButton(fw::IDCANCEL);
    // The reference is still valid after Cancel, because this sheet is not deleted when its window
    // closes.
    EXPECT_EQ(r.gateWidth, 100);
}

// The frequency takes the generator's whole range (1 - 100000 Hz) in whole numbers; the
// record keeps a double, so nothing is cut to 16 bits.
TEST_F(VantorSheetTest, TheFrequencyIsCutToWholeNumbersInTheGeneratorsRange)
{
    CVantorSheet& s = Open();
    auto* page = dynamic_cast<CVantorTriggers*>(s.GetPage(0));
    ASSERT_NE(page, nullptr);
    s.SetActivePage(0);
    page->ClickControl(CVantorTriggers::IDC_EXTERNAL);
    // With an external trigger the frequency has no effect, so the field is disabled. Going back
    // to internal must enable it again.
    EXPECT_FALSE(page->GetControl(CVantorTriggers::IDC_FREQ)->isEnabled());
    page->ClickControl(CVantorTriggers::IDC_INTERNAL);
    EXPECT_TRUE(page->GetControl(CVantorTriggers::IDC_FREQ)->isEnabled());
    // 40000 is above 32767. Cut to a signed 16-bit number it would become -25536.
    page->SetDlgItemText(CVantorTriggers::IDC_FREQ, QStringLiteral("40000"));
    EXPECT_EQ(s.Record().triggerFrequency, 40000);
    // An entry outside the range is ignored, not moved to the nearest limit: the record keeps
    // 40000 and does not take 100000.
    page->SetDlgItemText(CVantorTriggers::IDC_FREQ, QStringLiteral("99999999"));
    EXPECT_EQ(s.Record().triggerFrequency, 40000) << "a frequency outside the range reached the record";
    // The fraction is cut off, not rounded: 1234.9 gives 1234.
    page->SetDlgItemText(CVantorTriggers::IDC_FREQ, QStringLiteral("1234.9"));
    EXPECT_EQ(s.Record().triggerFrequency, 1234);
    fw::ScopedMessageBoxPolicy boxes;
    // As a floating-point number this would be 1000 and in range, but the field refuses exponent
    // notation, says so and leaves the record alone.
    page->SetDlgItemText(CVantorTriggers::IDC_FREQ, QStringLiteral("1e3"));
    EXPECT_EQ(s.Record().triggerFrequency, 1234);
    ASSERT_EQ(boxes.Log().size(), 1u);
    EXPECT_EQ(boxes.Log()[0].text, "INVALID INPUT !");
}

// A calibration block as the generator keeps it; edits change one item.
std::vector<uint8_t> CalibrationImage(int32_t marker = 0x5A5A, int32_t layout = 3001, int32_t valid = 1,
                                      bool seal = true)
{
    // Starts as zeros, so the bytes that no item covers have a known value.
    std::vector<uint8_t> b(2048, 0);
    constexpr int32_t used = 400;
    int32_t at = 0;
    // Each call returns the offset where the next item goes. Changing the order of the calls
    // changes the layout of the block.
    at = NVRAM_PutLong(b.data(), 2048, at, 0x5000, marker);
    at = NVRAM_PutLong(b.data(), 2048, at, 0x5001, layout);
    at = NVRAM_PutLong(b.data(), 2048, at, 0x5002, 77);
    at = NVRAM_PutLong(b.data(), 2048, at, 0x5003, used);
    at = NVRAM_PutLong(b.data(), 2048, at, 0x5004, 1);
    at = NVRAM_PutLong(b.data(), 2048, at, 0x4053, valid);
    double v = 1.0;
    // v is raised before it is passed, so the first item holds 2.0 and the last, 0x208F, holds
    // 9.0. Eight different numbers make a mix-up between items visible.
    for (uint16_t id : {0x2054, 0x2055, 0x2056, 0x2086, 0x2087, 0x2088, 0x2089, 0x208F})
        at = NVRAM_PutDouble(b.data(), 2048, at, id, v += 1.0);
    // Must come after the last item, because the checksum covers what has been written. Leaving it
    // out gives the block with the bad checksum.
    if (seal) NVRAM_Seal(b.data(), used);
    return b;
}

TEST_F(ModelSheets, StrobixCalibrationTakesOnlyAValidBlockReadAsRawBytes)
{
    const uint32_t g = Make(QV_STROBIX);
    // Switches on the use of the generator's stored calibration in the active record.
    g_active.useNvramCalibration = 1;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> image;
        bool valid;
    };
    // Each refused block differs from the valid one in a single argument, so a wrong result points
    // at one particular check.
    const Case cases[] = {
        {"valid", CalibrationImage(), true},
        {"wrong marker", CalibrationImage(0x5A5B), false},
        {"layout not 3001", CalibrationImage(0x5A5A, 3002), false},
        {"bad checksum", CalibrationImage(0x5A5A, 3001, 1, false), false},
        {"zero 0x4053", CalibrationImage(0x5A5A, 3001, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A reader that treated the block as text would stop at this zero, long before the
        // doubles. The whole length has to be read as raw bytes.
        ASSERT_EQ(c.image[6], 0) << "zero bytes come early in every block";
        setImage(g, c.image.data(), int32_t(c.image.size()));
        clearLog();
        EXPECT_EQ(ReadStrobixNvramCalibration(g), c.valid);
        const QStringList doubles = Lines("SetDouble");
        if (c.valid) {
            // The stored values 3 to 9 arrive under these parameters. The 2 held by item 0x2054 is
            // not among the doubles sent.
            EXPECT_EQ(doubles, QStringList({"1617 3", "1618 4", "1619 5", "203 6", "204 7", "205 8", "202 9"}));
            EXPECT_TRUE(Lines("SetULong").contains("201 1"));
        } else {
            // A refused block must change nothing at all, not even the items that could have been
            // read.
            EXPECT_TRUE(doubles.isEmpty());
            EXPECT_TRUE(Lines("SetULong").isEmpty());
        }
    }
}

TEST_F(ModelSheets, ASheetMeetingAnotherModelsGeneratorTouchesNothing)
{
    const uint32_t strobix = Make(QV_STROBIX);
    g_active.generator = strobix;
    generators.clear(); // the active one goes in TearDown
    // Making the generator above is logged too, and the checks at the end need a log that starts
    // empty.
    clearLog();
    {
        CDg535Sheet sheet(QStringLiteral("DG535"), nullptr, 0);
        // The sheet is a local object, so closing must not delete it.
        sheet.SetDeleteOnDestroy(false);
        // The constructor already looks for its pulser, so the message is there before any window
        // has been created.
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.texts[0], "Active Pulser Not Found");
        EXPECT_EQ(sheet.Record().generator, 0);
        // With a generator handle of zero in the record, this call must send nothing.
        sheet.Download();
        PulserInstance r = sheet.Record();
        // The Strobix's handle is put in by hand, so the refusals below cannot come from a zero
        // handle: the functions have to notice that the generator is another model.
        r.generator = strobix;
        EXPECT_FALSE(DownloadDG535(r));
        EXPECT_FALSE(CVantorSheet::DownloadSettings(r, false, false));
        EXPECT_FALSE(CKestraSheet::DownloadSettings(r, false, false));
    }
    EXPECT_TRUE(Lines("SetULong").isEmpty());
    EXPECT_TRUE(Lines("SetDouble").isEmpty());
    EXPECT_TRUE(Processes().isEmpty());
    // No settings were stored for the foreign generator either, and it remains the active one.
    EXPECT_EQ(CountPulserKeys(), 0);
    EXPECT_EQ(g_active.generator, strobix);
}

} // namespace

namespace {

TEST_F(ModelSheets, KestraGatingPageConvertsItsChannelsWithTheUnitAndWarnsOnLeaving)
{
    CKestraSheet sheet(QStringLiteral("Kestra"), nullptr, 0);
    sheet.SetOwnedByClient();
    sheet.SetDeleteOnDestroy(false);
    ASSERT_NE(sheet.Record().generator, 0) << "the sheet made its Kestra the active pulser";
    PulserInstance& r = sheet.Record();
    // Set before the window is created, so the page starts in microseconds with channel 0 off and
    // channel 1 at 1.5.
    r.gateWidthUnits = 1;
    r.channelSwitch[0] = 0;
    r.channelSwitch[1] = 1;
    r.channelWidth[1] = 1.5;
    ASSERT_TRUE(sheet.Create(nullptr, false));
    sheet.SetActivePage(1);
    auto* page = dynamic_cast<CKestra_GATING*>(sheet.GetActivePage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->GetControl(CKestra_GATING::DelayId(0))->isEnabled()) << "channel 0 is off";
    fw::CComboBox units = page->ComboBox(CKestra_GATING::IDC_UNITS);
    // Holds the list position of the nanosecond entry. It stays at -1 if there is none, and the
    // check after the loop stops the test before a bad index is selected.
    int nano = -1;
    for (int i = 0; i < units.GetCount(); ++i)
        if (units.GetItemData(i) == 7) nano = i;
    ASSERT_GE(nano, 0);
    page->SelectControlItem(CKestra_GATING::IDC_UNITS, nano);
    EXPECT_EQ(r.gateWidthUnits, 7);
    // One unit list serves both values, so the delay's unit follows the width's.
    EXPECT_EQ(r.gateDelayUnits, 7);
    // 1.5 microseconds become 1500 nanoseconds: this page keeps the length of time. The
    // interactive gate dialog does the opposite and keeps the number.
    EXPECT_DOUBLE_EQ(r.channelWidth[1], 1500);
    EXPECT_EQ(page->GetDlgItemText(CKestra_GATING::WidthId(1)), QStringLiteral("1500"));

    // A width past the library's limit (plus the 10 ns the download takes off) is refused on
    // leaving, naming the range; the page stays.
    fw::ScopedMessageBoxPolicy boxes;
    page->SetDlgItemText(CKestra_GATING::WidthId(1), QStringLiteral("5e12"));
    EXPECT_FALSE(sheet.SetActivePage(0));
    ASSERT_EQ(boxes.Log().size(), 1u);
    // Both limits are shown with the 10 ns added: 1 + 10 = 11 and 1e9 + 10 = 1.00000001e+09.
    EXPECT_EQ(boxes.Log()[0].text.toStdString(), "Ch. 1 Width 5e+12 ns Is Out Of Range (11 - 1.00000001e+09 ns)");
    EXPECT_EQ(sheet.GetActivePage(), page);
    sheet.DestroyWindow();
}

TEST_F(ModelSheets, VantorOkWithUnappliedChangesAnsweredNoSavesWithoutDownloading)
{
    auto* sheet = new CVantorSheet(QStringLiteral("Vantor"), nullptr, 0);
    ASSERT_TRUE(sheet->Create(nullptr, false));
    sheet->Record().gateWidth = 333;
    // Copied now, because the sheet is gone after OK and the stored values are found by this
    // number.
    const int16_t instance = sheet->Record().instance;
    fw::ScopedMessageBoxPolicy boxes({fw::IDNO});
    clearLog();
    sheet->PressButton(fw::IDOK); // the sheet deletes itself as it closes
    ASSERT_GE(boxes.Log().size(), 1u);
    EXPECT_EQ(boxes.Log()[0].text, "Changes Made Were Not Applied! Do You Want To Apply Them Now?");
    // The pattern matches exactly 21 or 22, so longer command numbers containing those digits do
    // not count.
    EXPECT_TRUE(Processes().filter(QRegularExpression("^2[12]$")).isEmpty()) << "nothing downloaded";
    double width = 0;
    // Read from the settings store: answering No skips the download but still saves the edited
    // width.
    ASSERT_TRUE(ReadPulserInstanceValue(instance, 108, &width));
    EXPECT_EQ(width, 333);
}

TEST_F(ModelSheets, AHiddenStartsVantorOkAsksNothing)
{
    auto* sheet = new CVantorSheet(QStringLiteral("Vantor"), nullptr, 0);
    ASSERT_TRUE(sheet->Create(nullptr, false));
    // An edit that has not been downloaded, the same situation that raises the question in the
    // test before.
    sheet->Record().gateWidth = 444;
    fw::ScopedMessageBoxPolicy boxes;
    fw::MessageBoxService::SetHiddenMode(true);
    sheet->PressButton(fw::IDOK);
    // The mode is shared by the whole program, so it is switched off before the check. Left on, it
    // would affect the tests that follow.
    fw::MessageBoxService::SetHiddenMode(false);
    EXPECT_TRUE(boxes.Log().empty());
}

} // namespace
