// Recording the model sheets: each download command writes one line per setting with its
// comment and then the download, and a recorded Strobix set-up replays through VBScript
// into the same library values.
#include "tests/automation/RunScript.h"
#include "tests/automation/macro/MacroFixture.h"

#include "automation/server/PellamObjectFactory.h"
#include "automation/server/PellamServerModule.h"
#include "libs/qvtg/TgParams.h"
#include "platform/win32/Module.h"
#include "timing/ActivePulser.h"
#include "timing/StrobixSheet.h"
#include "timing/TimingGenerator.h"
#include "timing/VantorSheet.h"

#include <QRegularExpression>

namespace {

// Shared by the sheets and the tests through the provider. No test here fills in the generator
// itself; what the sheet puts there is destroyed in TearDown.
timing::ActivePulserRecord g_active;

// Adds a bound timing library and an empty active pulser record to the macro recording fixture, so
// that a sheet's commands can be recorded while they really reach a generator.
class SheetRecording : public MacroFixture
{
protected:
    void SetUp() override
    {
        MacroFixture::SetUp();
        ASSERT_TRUE(LoadTimingGeneratorDll(module));
        g_active = {};
        timing::SetActivePulserRecordProvider([] { return &g_active; });
    }
    void TearDown() override
    {
        // The macro fixture is taken down while the library is still bound. The generator follows,
        // and the library is unloaded last because destroying the generator goes through TG().
        MacroFixture::TearDown();
        if (g_active.generator) TG().QVTG_DestroyTimingGenerator(uint32_t(g_active.generator));
        timing::SetActivePulserRecordProvider(nullptr);
        UnloadTimingGeneratorDll(module);
    }
    void* module = nullptr;
};

TEST_F(SheetRecording, ApplyAllSettingsRecordsThirtyOneCommentedSettersAndTheDownload)
{
    ASSERT_TRUE(automation::PellamServerModule::Instance().StartServer());
    StartRecording();
    auto* sheet = new timing::CVantorSheet(QStringLiteral("Vantor"), nullptr, 0);
    ASSERT_TRUE(sheet->Create(main, false));
    // A count of 7 is put in so that the recorded line can be traced to this record.
    sheet->Record().numberOfShots = 7;
    sheet->PressButton(timing::CVantorSheet::IDC_APPLY_ALL);
    // The lines are taken before the sheet is destroyed, so nothing recorded during closing could
    // change the count.
    const QStringList lines = Recorded();
    sheet->DestroyWindow();
    // 33 lines are one CreateObject line at index 0, 31 setters at 1 to 31 and the download at 32.
    ASSERT_EQ(lines.size(), 33) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("CreateObject(\"Pellam32.VantorSetupUI\")"))) << lines[0].toStdString();
    // An apostrophe starts a comment in VBScript. The check begins at 1 because the CreateObject
    // line carries none of the settings.
    for (int i = 1; i < 33; ++i)
        EXPECT_TRUE(lines[i].contains(QLatin1Char('\''))) << "no comment: " << lines[i].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(".SelectPort ")));
    // Filtering and counting shows that the setting is recorded exactly once, wherever it stands
    // among the setters.
    EXPECT_TRUE(lines.filter(QStringLiteral(".SetNumShots 7")).size() == 1);
    EXPECT_TRUE(lines.filter(QStringLiteral(".SetPulsingMode CONTINUOUS_PULSE")).size() == 1)
        << "enumerations go by their constant's name";
    EXPECT_TRUE(lines[32].contains(QStringLiteral(".DownloadAllSettings")));
    EXPECT_TRUE(lines[32].contains(QStringLiteral("Send All Settings To Vantor")));
    automation::PellamServerModule::Instance().StopServer();
}

TEST_F(SheetRecording, ARecordedStrobixSetupReplaysIntoTheSameLibraryValues)
{
    // Registers how an object with the Strobix ProgID is made, so that the replayed script gets a
    // sheet without a window of its own being opened here. The registration is global and is taken
    // back at the end of the test.
    automation::PellamObjectFactory::SetProgramCreator(
        QString::fromLatin1(timing::CStrobixSheet::kProgId), [](com::ComPtr<com::Dispatch>& out) {
            auto* sheet = new timing::CStrobixSheet();
            sheet->SetOwnedByClient();
            out = com::ComPtr<com::Dispatch>(sheet);
            return com::S_OK;
        });
    ASSERT_TRUE(automation::PellamServerModule::Instance().StartServer());

    StartRecording();
    auto* sheet = new timing::CStrobixSheet(QStringLiteral("Strobix"), nullptr, 0);
    ASSERT_TRUE(sheet->Create(main, false));
    timing::PulserInstance& r = sheet->Record();
    r.gateWidth = 12.5;
    r.gateWidthUnits = 1;
    r.burstCount = 3;
    r.triggerMode = 1;
    r.threshold = 1.5;
    // OK downloads, saves and closes the sheet (which deletes itself).
    sheet->PressButton(fw::IDOK);
    Pump();
    // The recorded lines come without line ends, so they are joined with CR LF and the last one
    // gets its own. The text is complete before recording stops, and the replay then runs with
    // recording off.
    const QString macro = Recorded().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    ui::OnStopRecording();
    ASSERT_TRUE(macro.contains(QStringLiteral(".Download"))) << macro.toStdString();

    // The sheet created this generator during its download. The replay is checked against the same
    // handle, so the script has to work on the active pulser and not on another one.
    const uint32_t g = uint32_t(g_active.generator);
    // Tries the parameter as a double and, when the library refuses that, as an unsigned long.
    // Both come back as double so that one list can hold them; an id refused both ways gives 0.
    auto value = [g](int32_t id) {
        double d = 0;
        if (TG().QVTG_GetDoubleParam(g, id, &d, 0)) return d;
        uint32_t u = 0;
        TG().QVTG_GetULongParam(g, id, &u, 0);
        return double(u);
    };
    const int32_t ids[] = {TGC_PULSE_WIDTH, TGC_PULSE_WIDTH_UNITS, TGC_BURST_COUNTS, TGC_TRIGGER_MODE,
                           TGC_EXT_TRIG_THRESHOLD};
    std::vector<double> recorded;
    for (int32_t id : ids) recorded.push_back(value(id));
    // The values stand in the order of ids. The burst count of 3 in the record is held by the
    // library as 2; the others arrive unchanged.
    EXPECT_EQ(recorded, (std::vector<double>{12.5, 1, 2, 1, 1.5}));
    // Other values in the generator; the replay puts the recorded ones back.
    TG().QVTG_SetDoubleParam(g, TGC_PULSE_WIDTH, 40, 0);
    // The width of 40, the count of 9 and the mode of 0 differ from the recorded 12.5, 2 and 1, so
    // a replay that did nothing would fail the comparison below.
    TG().QVTG_SetULongParam(g, TGC_BURST_COUNTS, 9, 0);
    TG().QVTG_SetULongParam(g, TGC_TRIGGER_MODE, 0, 0);
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(macro, &shown), com::S_OK) << macro.toStdString() << shown.toStdString();
    for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(value(ids[i]), recorded[i]) << ids[i];
    automation::PellamServerModule::Instance().StopServer();
    automation::PellamObjectFactory::SetProgramCreator(QString::fromLatin1(timing::CStrobixSheet::kProgId), nullptr);
}

} // namespace
