// Acquisition > Experiment Setup... open while another program sets the exposure, the number
// of images and the data file name over the bus: the sheet shows what is in force, and
// whichever button ends it (its Acquire, OK, Cancel) the other program's values stay in force
// and the next run's header says them; Cancel undoes what the person typed only.
// User-interface thread; the other program is a thread with its own bus connection.
#include "app/application/AppServices.h"
#include "app/mainframe/SplashWindow.h"
#include "automation/server/PellamServerModule.h"
#include "documents/FileHeader.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/ppExpSetDataFile.h"
#include "experiment/setup/ppExpSetMain.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/app/e2e/OtherProgram.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/automation/PrivateBus.h"
#include "ui/CommandIds.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace setup_sheet_client {

using namespace program_test;

// SetUp passes this to EXP_AUTOSAVE. The test never saves the run itself, yet its last part reads
// the data file from disk, so the run has to write it.
constexpr int32_t kAutoSave = 2;
constexpr int32_t kSeconds = 3;

// Besides choosing the button, the ending decides two things further down: whether the test must
// start the run from the menu, and whether the person's accumulations survive (2) or fall back
// (1).
enum class Ending
{
    Acquire,
    Ok,
    Cancel
};

// SetUp puts a known starting state in force (0.2, one image, one accumulation, name n1) before
// the bus server starts. Each value the client or the person sets later differs from it, so a
// stale value can't pass for a fresh one.
class SetupSheetAndClient : public ScriptedProgramTest, public ::testing::WithParamInterface<Ending>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        // The current folder belongs to the whole process, so TearDown has to put it back; it does
        // so before the member work is destroyed and its folder with it.
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        ScriptedProgramTest::SetUp();
        ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
        settings = appsvc::ExperimentSettings();
        c = GetCurrentController();
        ASSERT_TRUE(settings && c);
        c->SetExposureUnits(c, kSeconds);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.2), 0);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 1), 0);
        c->SetAccumulations(c, 1);
        ASSERT_EQ(settings->SetStringParam(EXP_DATFILENAME, work.filePath(QStringLiteral("n1"))), 0);
        ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, kAutoSave), 0);
        ASSERT_EQ(settings->SetParam(EXP_AUTOSTORE, 1), 0);
        ASSERT_EQ(settings->SetParam(EXP_OVERWRITECONFIRM, 0), 0);
        // A skip here comes after the program has started. GoogleTest still calls TearDown after a
        // skipped SetUp, so the program is closed in the usual way.
        if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        ASSERT_TRUE(automation::PellamServerModule::Instance().StartBusServer(bus.Connection()));
    }
    void TearDown() override
    {
        // An assertion that fails in mid-test leaves the sheet open. It is destroyed while the
        // program it belongs to still exists, before the base class takes that down.
        if (CpsExpSet* open = CpsExpSet::OpenSheet()) open->DestroyWindow();
        Pump(5);
        ScriptedProgramTest::TearDown();
        ClearConfiguration();
        QDir::setCurrent(previousFolder);
    }

    // Walks the pages and takes the first one that has a window and holds the control, so a page
    // behind the front one can be read too. Pages whose window doesn't exist yet are passed over;
    // the "(no box)" answer keeps a missing control apart from an empty one.
    static std::string Shown(CpsExpSet* sheet, fw::UINT id)
    {
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<CExpSetPage*>(sheet->GetPage(i));
                page && page->IsWindow() && page->HasControl(id))
                return page->GetDlgItemText(id).toStdString();
        return "(no box)";
    }
    // Finds the page by its class, so the test doesn't depend on the tab order. The pump lets the
    // page react to being shown before the caller reads it; null means the sheet has no such page.
    template <class Page> static Page* ShowPage(CpsExpSet* sheet)
    {
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<Page*>(sheet->GetPage(i))) {
                sheet->SetActivePage(i);
                Pump(10);
                return page;
            }
        return nullptr;
    }
    lumetra::test::PrivateBus bus;
    QTemporaryDir work;
    QString previousFolder;
    // Both pointers are borrowed from the running program: SetUp fetches them after the start, and
    // nothing here frees them.
    CExpSettings* settings = nullptr;
    ControllerFunctionTable* c = nullptr;
};

TEST_P(SetupSheetAndClient, TheSheetShowsTheClientsValuesAndEveryEndingKeepsThem)
{
    const Ending ending = GetParam();
    const QString clientsName = work.filePath(QStringLiteral("n1client"));
    QAction* item = MenuItem(cmd::ExperimentSetup);
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    Pump(30);
    CpsExpSet* sheet = CpsExpSet::OpenSheet();
    ASSERT_NE(sheet, nullptr);
    // The data file page is shown first and the main page after it, so when the client writes, one
    // visited page is in front and one behind. The two are checked at different moments below.
    ASSERT_NE(ShowPage<CppExpSetDataFile>(sheet), nullptr);
    EXPECT_EQ(Shown(sheet, CppExpSetDataFile::IDC_NAME), "n1");
    CppExpSetMain* main = ShowPage<CppExpSetMain>(sheet);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Shown(sheet, CppExpSetMain::IDC_EXPOSURE), "0.200");
    EXPECT_EQ(Shown(sheet, CppExpSetMain::IDC_IMAGES), "1");
    // The person's own edit: two accumulations, the box left.
    auto* accums = main->Control<QLineEdit>(CppExpSetMain::IDC_ACCUMS);
    ASSERT_NE(accums, nullptr);
    QTest::mouseClick(accums, Qt::LeftButton);
    // Selecting all first makes the typed 2 replace the 1 in the box; without it the digits would
    // join to 12 or 21.
    QTest::keyClick(accums, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(accums, QStringLiteral("2"));
    QTest::keyClick(accums, Qt::Key_Tab);
    Pump(5);
    // The edit is already in force in the controller while the sheet is open. Cancel therefore has
    // to take it back, not merely drop it.
    ASSERT_EQ(c->GetAccumulations(c), 2);

    // The other program's values, each taken and read back.
    std::vector<std::string> refused;
    {
        OtherProgram client(
            bus.Address(), QStringLiteral("setup-client"), [&](com::DBusBridge&, com::Dispatch* exp) {
                const std::pair<int32_t, com::Variant> sets[] = {
                    {ostrel::EXP_EXPOSURE, com::Variant(0.5)},
                    {ostrel::EXP_SEQUENTS, com::Variant(3)},
                    {EXP_DATFILENAME, com::Variant(clientsName)}};
                // Values are compared as text, so an answer that comes back in another variant
                // type but prints the same still counts as taken.
                const auto text = [](const com::Variant& v) {
                    QString out;
                    v.ToString(out);
                    return out;
                };
                for (const auto& [id, value] : sets) {
                    com::Variant answer, back;
                    // Starts at -1 so that a call that failed, or an answer that is no number,
                    // can't be mistaken for the 0 that means success.
                    int32_t code = -1;
                    if (exp->Call(QStringLiteral("SetParam"), {com::Variant(id), value}, &answer) !=
                            com::S_OK ||
                        answer.ToI4(code) != com::S_OK || code != 0 ||
                        exp->Call(QStringLiteral("GetParam"), {com::Variant(id)}, &back) != com::S_OK ||
                        text(back) != text(value))
                        refused.push_back(std::to_string(id) + " answered " + std::to_string(code) +
                                          ", reads " + text(back).toStdString());
                }
            });
        // The wait pumps events instead of blocking, so the program goes on working while the
        // client's thread calls it. The list refused is read only after done is set, when the
        // client has finished writing to it.
        ASSERT_TRUE(PumpUntil([&] { return client.done.load(); }, 30000));
    }
    EXPECT_EQ(refused, std::vector<std::string>());
    // The page in front shows them at once, the other when it is shown again.
    EXPECT_EQ(Shown(sheet, CppExpSetMain::IDC_EXPOSURE), "0.500");
    EXPECT_EQ(Shown(sheet, CppExpSetMain::IDC_IMAGES), "3");
    // The refresh after the client's writes must not reset the box the person edited: it still
    // says 2.
    EXPECT_EQ(Shown(sheet, CppExpSetMain::IDC_ACCUMS), "2");
    ASSERT_NE(ShowPage<CppExpSetDataFile>(sheet), nullptr);
    EXPECT_EQ(Shown(sheet, CppExpSetDataFile::IDC_NAME), "n1client");

    const fw::UINT button = ending == Ending::Acquire ? CpsExpSet::IDC_ACQUIRE
                            : ending == Ending::Ok    ? fw::UINT(fw::IDOK)
                                                      : fw::UINT(fw::IDCANCEL);
    ASSERT_NE(sheet->GetButton(button), nullptr);
    QTest::mouseClick(sheet->GetButton(button), Qt::LeftButton);
    Pump(20);
    ASSERT_EQ(CpsExpSet::OpenSheet(), nullptr) << "the sheet stayed open";
    // The sheet's Acquire button starts the run by itself; after OK or Cancel the run is started
    // from the menu, so all three endings go through the same checks below.
    if (ending != Ending::Acquire) {
        QAction* acquire = MenuItem(cmd::Acquire);
        ASSERT_TRUE(acquire && acquire->isEnabled());
        acquire->trigger();
    }
    // A run that already has its document counts as started too, so one that ends between two
    // polls isn't missed.
    ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0 || GetRunState().document; }, 10000))
        << "no run";
    // Three images of 0.5 s with two accumulations expose for 3 s, and for 1.5 s after Cancel,
    // well inside the minute. The run's thread must have ended as well before its file is read.
    ASSERT_TRUE(PumpUntil([] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 60000));
    Pump(20);

    // In force after the sheet: the other program's values; the accumulations as the
    // person left them, or as they were when the sheet opened after Cancel.
    const int32_t accumulations = ending == Ending::Cancel ? 1 : 2;
    double exposure = 0;
    int32_t images = 0;
    QString name;
    settings->GetDoubleParam(ostrel::EXP_EXPOSURE, &exposure);
    settings->GetParam(ostrel::EXP_SEQUENTS, &images);
    settings->GetStringParam(EXP_DATFILENAME, name);
    EXPECT_DOUBLE_EQ(exposure, 0.5);
    EXPECT_EQ(c->GetExposureUnits(c), kSeconds);
    EXPECT_EQ(images, 3);
    EXPECT_EQ(name.toStdString(), clientsName.toStdString());
    EXPECT_EQ(c->GetAccumulations(c), accumulations);

    // The run's header, as its file holds it.
    const QString path = clientsName + QStringLiteral(".KXD");
    ASSERT_TRUE(QFileInfo::exists(path)) << QDir(work.path()).entryList(QDir::Files).join(' ').toStdString();
    // A file under the old name would mean the run used the name from before the client's change.
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("n1.KXD"))));
    const QByteArray bytes = ReadFile(path);
    // The view is cut to the header's size, or to the file's own length if that is shorter, so it
    // never reaches past the bytes read.
    const auto header = FileHeader::FromBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 std::min<std::size_t>(std::size_t(bytes.size()), FileHeader::kSize)));
    ASSERT_TRUE(header.has_value());
    EXPECT_FLOAT_EQ(header->Get<float>(10), 0.5f);
    // Accumulations add no frames: three images stay three frames whether the count is 1 or 2.
    EXPECT_EQ(header->FrameCount(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Endings, SetupSheetAndClient,
                         ::testing::Values(Ending::Acquire, Ending::Ok, Ending::Cancel),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return info.param == Ending::Acquire ? "Acquire"
                                    : info.param == Ending::Ok    ? "Ok"
                                                                  : "Cancel";
                         });

} // namespace setup_sheet_client
