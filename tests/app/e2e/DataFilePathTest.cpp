// Where a run's data lands: the folder and name a macro gives the Data File page
// (SetDataFilePathAndName, run through Execute Macro) join with one separator, and a
// run saved automatically goes to that folder also when it reuses the unsaved
// document of earlier runs. User-interface thread.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "experiment/ExpSettings.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/app/e2e/ProgramFixture.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using program_test::MenuItem;
using program_test::Pump;
using program_test::PumpUntil;

constexpr fw::UINT kAcquire = 32785;
constexpr int32_t kAutoSave = 2, kAskToSave = 1;

class DataFilePath : public program_test::ScriptedProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        ScriptedProgramTest::SetUp();
        settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 2), 0);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
        ASSERT_EQ(settings->SetParam(EXP_AUTOSTORE, 1), 0);
        ASSERT_EQ(settings->SetParam(EXP_OVERWRITECONFIRM, 0), 0);
    }
    void TearDown() override
    {
        ScriptedProgramTest::TearDown();
        program_test::ClearConfiguration(); // its data-file settings stay with this test
        QDir::setCurrent(previousFolder);
    }

    // The Data File page as a recorded macro sets it.
    void SetDataFile(const QString& folderText, const QString& name)
    {
        const QStringList said = RunMacroText(
            QStringLiteral("Dim Sheet1: Set Sheet1 = CreateObject(\"Pellam32.ExpSetupUI\")\r\n"
                           "Dim Page2: Set Page2 = Sheet1.GetPageObj(1)\r\n"
                           "Page2.SetDataFilePathAndName \"%1\", \"%2\"\r\n"
                           "Set Page2 = Nothing\r\nSet Sheet1 = Nothing\r\n")
                .arg(folderText, name));
        EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
    }

    // Acquisition > Acquire, until the run has ended.
    void Acquire()
    {
        QAction* item = MenuItem(kAcquire);
        ASSERT_TRUE(item && item->isEnabled());
        item->trigger();
        ASSERT_TRUE(PumpUntil([] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 30000));
        Pump(20);
    }

    static bool HasRunFile(const QString& folder, const QString& name)
    {
        return !QDir(folder).entryList({name + QStringLiteral(".*")}, QDir::Files).isEmpty();
    }

    QTemporaryDir work;
    QString previousFolder;
    CExpSettings* settings = nullptr;
};

TEST_F(DataFilePath, FolderAndNameJoinWithOneSeparatorAndTheRunIsSavedThere)
{
    ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, kAutoSave), 0);
    const QString base = folder.path();
    struct Case
    {
        QString folderText, made;
    };
    const Case cases[] = {
        {base + QStringLiteral("/data"), base + QStringLiteral("/data")},    // as people write folders
        {base + QStringLiteral("/slash/"), base + QStringLiteral("/slash")}, // with its separator
        {base + QStringLiteral("/run.v2"), base + QStringLiteral("/run.v2")}, // a dot in the folder's name
    };
    int n = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(QDir().mkpath(c.made));
        const QString name = QStringLiteral("run%1").arg(++n);
        SetDataFile(c.folderText, name);
        QString stored;
        settings->GetStringParam(EXP_DATFILENAME, stored);
        EXPECT_EQ(stored, c.made + QStringLiteral("/") + name) << c.folderText.toStdString();
        const std::size_t before = boxes.Log().size();
        Acquire();
        for (std::size_t k = before; k < boxes.Log().size(); ++k)
            ADD_FAILURE() << c.folderText.toStdString() << ": " << boxes.Log()[k].text.toStdString();
        EXPECT_TRUE(HasRunFile(c.made, name)) << c.folderText.toStdString() << ": "
                                              << QDir(c.made).entryList().join(' ').toStdString();
    }
}

TEST_F(DataFilePath, ARunReusingTheUnsavedDocumentOfEarlierRunsIsSavedInTheChosenFolder)
{
    // Two runs into the untitled document, each answering No to "Save changes?".
    ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, kAskToSave), 0);
    fw::MessageBoxService::SetHandler([](const fw::MessageBoxRecord& box) {
        return box.text.contains(QStringLiteral("Save changes")) ? fw::IDNO : fw::DefaultAnswerOf(box.type);
    });
    Acquire();
    Acquire();

    const QString chosen = folder.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    SetDataFile(chosen, QStringLiteral("run7"));
    ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, kAutoSave), 0);
    Acquire();
    EXPECT_TRUE(HasRunFile(chosen, QStringLiteral("run7"))) << QDir(chosen).entryList().join(' ').toStdString();
    EXPECT_FALSE(HasRunFile(work.path(), QStringLiteral("run7"))) << "saved as a bare name in the working folder";
}

} // namespace
