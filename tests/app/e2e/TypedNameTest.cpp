// A name typed into the Experiment Setup sheet (Acquisition > Experiment Setup...) is taken by
// every road that ends the sheet, as it is when the user first leaves the box: Enter, a click
// on OK with the focus still in the box; Cancel, Escape and the close box drop it. Real key
// and mouse events on the real sheet. User-interface thread.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/mainframe/SplashWindow.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/ppExpSetCorrect.h"
#include "experiment/setup/ppExpSetDataFile.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/CommandIds.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace typed_name {

using namespace program_test;

constexpr int32_t kAutoSave = 2;

// How the user ends the sheet after typing.
enum class Road
{
    LeaveThenOk,
    Enter,
    OkAtOnce,
    Cancel,
    Escape,
    CloseBox
};
const char* RoadName(Road r)
{
    switch (r) {
    case Road::LeaveThenOk:
        return "LeaveThenOk";
    case Road::Enter:
        return "Enter";
    case Road::OkAtOnce:
        return "OkAtOnce";
    case Road::Cancel:
        return "Cancel";
    case Road::Escape:
        return "Escape";
    case Road::CloseBox:
        return "CloseBox";
    }
    return "";
}
bool Keeps(Road r)
{
    return r == Road::LeaveThenOk || r == Road::Enter || r == Road::OkAtOnce;
}

// A name box of the sheet: its page, the check box that switches it on (0: none), the
// parameter it stores, the file the typed name must name (null: a new name) and what the
// box shows of it (background and flat field their base name).
struct Box
{
    const char* name;
    bool correction;
    fw::UINT check, edit;
    int32_t param, switchParam;
    const char* file;
    const char* shown;
};
const Box kBoxes[] = {
    {"DataFileName", false, 0, CppExpSetDataFile::IDC_NAME, EXP_DATFILENAME, 0, nullptr, "typedrun"},
    {"Background", true, CppExpSetCorrect::IDC_BACKGROUND, CppExpSetCorrect::IDC_BACKGROUND_FILE,
     EXP_DARKNAME, EXP_BBACKSUBTRACT, "dark.KXD", "dark"},
    {"Flatfield", true, CppExpSetCorrect::IDC_FLATFIELD, CppExpSetCorrect::IDC_FLATFIELD_FILE,
     EXP_FLATFLDNAME, EXP_BDOFLATFIELD, "flat.KXD", "flat"},
    {"Blemish", true, CppExpSetCorrect::IDC_BLEMISH, CppExpSetCorrect::IDC_BLEMISH_FILE, EXP_BLEMISHFILENAME,
     EXP_DOBLEMISH, "spots.BLE", "spots.BLE"},
};

class TypedName : public ScriptedProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        ScriptedProgramTest::SetUp();
        ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
        settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 1), 0);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
        ASSERT_EQ(settings->SetParam(EXP_OVERWRITECONFIRM, 0), 0);
    }
    void TearDown() override
    {
        if (CpsExpSet* open = CpsExpSet::OpenSheet()) open->DestroyWindow();
        Pump(5);
        ScriptedProgramTest::TearDown();
        ClearConfiguration();
        QDir::setCurrent(previousFolder);
    }

    QString Stored(int32_t param) const
    {
        QString v;
        settings->GetStringParam(param, v);
        return v;
    }
    int32_t Switch(int32_t param) const
    {
        int32_t v = -1;
        settings->GetParam(param, &v);
        return v;
    }

    // Acquisition > Experiment Setup..., on the page that holds the box, the sheet active
    // as the user's click leaves it.
    fw::CPropertyPage* OpenOn(const Box& box)
    {
        QAction* item = MenuItem(cmd::ExperimentSetup);
        if (!item || !item->isEnabled()) return nullptr;
        item->trigger();
        Pump(30);
        sheet = CpsExpSet::OpenSheet();
        if (!sheet) return nullptr;
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            fw::CPropertyPage* page = sheet->GetPage(i);
            const bool wanted = box.correction ? dynamic_cast<CppExpSetCorrect*>(page) != nullptr
                                               : dynamic_cast<CppExpSetDataFile*>(page) != nullptr;
            if (!wanted) continue;
            sheet->SetActivePage(i);
            sheet->GetSafeHwnd()->activateWindow();
            (void)QTest::qWaitForWindowActive(sheet->GetSafeHwnd(), 2000);
            Pump(10);
            return page;
        }
        return nullptr;
    }

    // The box clicked into, its text selected and replaced by typing.
    static void TypeInto(QLineEdit* edit, const QString& text)
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    // The sheet ended as the road ends it.
    void End(Road road, QLineEdit* edit)
    {
        QWidget* window = sheet->GetSafeHwnd();
        switch (road) {
        case Road::LeaveThenOk:
            QTest::keyClick(edit, Qt::Key_Tab);
            Pump(5);
            QTest::mouseClick(sheet->GetButton(fw::IDOK), Qt::LeftButton);
            break;
        case Road::Enter:
            QTest::keyClick(edit, Qt::Key_Return);
            break;
        case Road::OkAtOnce:
            QTest::mouseClick(sheet->GetButton(fw::IDOK), Qt::LeftButton);
            break;
        case Road::Cancel:
            QTest::mouseClick(sheet->GetButton(fw::IDCANCEL), Qt::LeftButton);
            break;
        case Road::Escape:
            QTest::keyClick(edit, Qt::Key_Escape);
            break;
        case Road::CloseBox:
            window->close();
            break;
        }
        Pump(20);
    }

    QStringList BoxesSince(std::size_t from) const
    {
        QStringList texts;
        const auto log = boxes.Log();
        for (std::size_t i = from; i < log.size(); ++i)
            texts << log[i].text;
        return texts;
    }

    QTemporaryDir work;
    QString previousFolder;
    CExpSettings* settings = nullptr;
    CpsExpSet* sheet = nullptr;
};

struct Case
{
    const Box* box;
    Road road;
};

class TypedNameRoads : public TypedName, public ::testing::WithParamInterface<Case>
{
};

// The reference is what leaving the box and OK store and show; Enter and OK at once give the
// same, the cancelling roads leave what was there before.
TEST_P(TypedNameRoads, TypedNameIsTakenByEveryRoadThatAppliesAndDroppedByEveryRoadThatCancels)
{
    const Box& box = *GetParam().box;
    const Road road = GetParam().road;
    const QString before = work.filePath(QStringLiteral("before"));
    QString typed = work.filePath(QStringLiteral("typedrun"));
    QString expectStored = typed;
    const QString expectShown = QString::fromLatin1(box.shown);
    if (box.correction) {
        // A file of the name the box wants, and an earlier one stored.
        for (const QString& name : {QString::fromLatin1(box.file), QStringLiteral("before.KXD")}) {
            QFile f(work.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        typed = work.filePath(QString::fromLatin1(box.file));
        expectStored = QFileInfo(typed).absoluteFilePath();
        settings->SetStringParam(box.param, work.filePath(QStringLiteral("before.KXD")));
    } else {
        settings->SetStringParam(box.param, before);
    }
    const QString stored = Stored(box.param);

    fw::CPropertyPage* page = OpenOn(box);
    ASSERT_NE(page, nullptr);
    if (box.check) {
        auto* check = page->Control<QCheckBox>(box.check);
        ASSERT_NE(check, nullptr);
        if (check->isChecked()) QTest::mouseClick(check, Qt::LeftButton);
        QTest::mouseClick(check, Qt::LeftButton);
        Pump(5);
        ASSERT_TRUE(check->isChecked());
    }
    auto* edit = page->Control<QLineEdit>(box.edit);
    ASSERT_NE(edit, nullptr);
    TypeInto(edit, typed);
    ASSERT_EQ(edit->text().toStdString(), typed.toStdString());
    const std::size_t shownBoxes = boxes.Log().size();
    End(road, edit);
    EXPECT_EQ(CpsExpSet::OpenSheet(), nullptr) << "the sheet stayed open";
    EXPECT_EQ(BoxesSince(shownBoxes), QStringList());

    EXPECT_EQ(Stored(box.param).toStdString(), (Keeps(road) ? expectStored : stored).toStdString());
    if (box.switchParam && Keeps(road)) EXPECT_EQ(Switch(box.switchParam), 1) << "the correction went off";

    // The sheet reopened shows what is stored.
    page = OpenOn(box);
    ASSERT_NE(page, nullptr);
    const QString shown = page->GetDlgItemText(box.edit);
    EXPECT_EQ(shown.toStdString(), (Keeps(road) ? expectShown : QFileInfo(stored).fileName()).toStdString());
    sheet->DestroyWindow();
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (const Box& box : kBoxes)
        for (Road road :
             {Road::LeaveThenOk, Road::Enter, Road::OkAtOnce, Road::Cancel, Road::Escape, Road::CloseBox})
            cases.push_back({&box, road});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sheet, TypedNameRoads, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.box->name) + "_" + RoadName(info.param.road);
                         });

class TypedMissingFile : public TypedName, public ::testing::WithParamInterface<Case>
{
};

// A correction file that does not exist is named in the page's own words, once, whichever
// road applies it, and the correction ends off instead of running on a file that is not there.
// A blemish file's name is not stored; a background or flat-field file's is, for its reference
// run to write.
TEST_P(TypedMissingFile, IsNamedAsMissingAndTheCorrectionEndsOff)
{
    const Box& box = *GetParam().box;
    const Road road = GetParam().road;
    fw::CPropertyPage* page = OpenOn(box);
    ASSERT_NE(page, nullptr);
    auto* check = page->Control<QCheckBox>(box.check);
    ASSERT_NE(check, nullptr);
    if (!check->isChecked()) QTest::mouseClick(check, Qt::LeftButton);
    Pump(5);
    const QString stored = Stored(box.param);
    const std::size_t shownBoxes = boxes.Log().size();
    auto* edit = page->Control<QLineEdit>(box.edit);
    const QString missing = work.filePath(QStringLiteral("Missing.") + QFileInfo(box.file).suffix());
    TypeInto(edit, missing);
    End(road, edit);

    const QString part = box.switchParam == EXP_BBACKSUBTRACT  ? QStringLiteral("Background File ")
                         : box.switchParam == EXP_BDOFLATFIELD ? QStringLiteral("FlatField File ")
                                                               : QStringLiteral("Blemish File ");
    EXPECT_EQ(BoxesSince(shownBoxes), QStringList{part + missing + QStringLiteral(" Does Not Exist!")});
    if (box.switchParam == EXP_DOBLEMISH) {
        EXPECT_EQ(Stored(box.param).toStdString(), stored.toStdString());
        EXPECT_NE(Stored(box.param).toStdString(), missing.toStdString());
    } else {
        EXPECT_EQ(Stored(box.param).toStdString(), missing.toStdString());
    }
    EXPECT_EQ(Switch(box.switchParam), 0);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

std::vector<Case> MissingCases()
{
    std::vector<Case> cases;
    for (const Box& box : kBoxes)
        if (box.correction)
            for (Road road : {Road::LeaveThenOk, Road::Enter, Road::OkAtOnce})
                cases.push_back({&box, road});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sheet, TypedMissingFile, ::testing::ValuesIn(MissingCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.box->name) + "_" + RoadName(info.param.road);
                         });

// A background or flat-field file typed before it exists: the page says it is not there yet and
// keeps the name with the correction off; Acquisition > Acquire Background (Flat Field) then
// writes that file, not a name of its own into the working folder, and switches the correction on.
class TypedReferenceRun : public TypedName, public ::testing::WithParamInterface<const Box*>
{
};

TEST_P(TypedReferenceRun, WritesTheFileTypedBeforeItExisted)
{
    const Box& box = *GetParam();
    const bool background = box.switchParam == EXP_BBACKSUBTRACT;
    ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("references")));
    const QString typed = work.filePath(QStringLiteral("references/") + QString::fromLatin1(box.file));
    fw::CPropertyPage* page = OpenOn(box);
    ASSERT_NE(page, nullptr);
    auto* check = page->Control<QCheckBox>(box.check);
    ASSERT_NE(check, nullptr);
    if (!check->isChecked()) QTest::mouseClick(check, Qt::LeftButton);
    Pump(5);
    const std::size_t shownBoxes = boxes.Log().size();
    TypeInto(page->Control<QLineEdit>(box.edit), typed);
    End(Road::LeaveThenOk, page->Control<QLineEdit>(box.edit));
    ASSERT_EQ(CpsExpSet::OpenSheet(), nullptr);
    EXPECT_EQ(BoxesSince(shownBoxes), QStringList{(background ? QStringLiteral("Background File ")
                                                              : QStringLiteral("FlatField File ")) +
                                                  typed + QStringLiteral(" Does Not Exist!")});
    EXPECT_EQ(Stored(box.param).toStdString(), typed.toStdString());
    EXPECT_EQ(Switch(box.switchParam), 0) << "a correction on a file that is not there";

    QAction* item = MenuItem(background ? cmd::AcquireBackground : cmd::AcquireFlatField);
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    ASSERT_TRUE(PumpUntil([] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 30000));
    Pump(20);
    EXPECT_TRUE(QFileInfo(typed).isFile()) << "no file where the page named it";
    EXPECT_EQ(Stored(box.param).toStdString(), typed.toStdString());
    EXPECT_EQ(Switch(box.switchParam), 1);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files).filter(QStringLiteral(".KXD"), Qt::CaseInsensitive),
              QStringList())
        << "a file of the run's own name in the working folder";
}

INSTANTIATE_TEST_SUITE_P(Sheet, TypedReferenceRun, ::testing::Values(&kBoxes[1], &kBoxes[2]),
                         [](const ::testing::TestParamInfo<const Box*>& info) {
                             return std::string(info.param->name);
                         });

// The user's day: auto-save chosen, a name typed, then OK clicked at once and Acquire from the
// menu, or the sheet's own Acquire clicked at once: the run is saved under the typed name, not
// as an untitled document.
class TypedNameRun : public TypedName, public ::testing::WithParamInterface<bool>
{
};

TEST_P(TypedNameRun, IsSavedUnderTheNameTypedJustBefore)
{
    const bool sheetsAcquire = GetParam();
    ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, kAutoSave), 0);
    ASSERT_EQ(settings->SetParam(EXP_AUTOSTORE, 1), 0);
    settings->SetStringParam(EXP_DATFILENAME, QString());
    fw::CPropertyPage* page = OpenOn(kBoxes[0]);
    ASSERT_NE(page, nullptr);
    auto* edit = page->Control<QLineEdit>(CppExpSetDataFile::IDC_NAME);
    TypeInto(edit, work.filePath(QStringLiteral("morning")));
    if (sheetsAcquire) {
        QPushButton* acquire = sheet->GetButton(CpsExpSet::IDC_ACQUIRE);
        ASSERT_NE(acquire, nullptr);
        QTest::mouseClick(acquire, Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0 || GetRunState().document; }, 5000));
    } else {
        End(Road::OkAtOnce, edit);
        QAction* acquire = MenuItem(cmd::Acquire);
        ASSERT_TRUE(acquire && acquire->isEnabled());
        acquire->trigger();
    }
    ASSERT_TRUE(PumpUntil([] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 30000));
    Pump(20);
    EXPECT_TRUE(QFileInfo::exists(work.filePath(QStringLiteral("morning.KXD"))));
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("Untitled.KXD"))));
}

INSTANTIATE_TEST_SUITE_P(Sheet, TypedNameRun, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SheetsAcquireAtOnce" : "OkAtOnceThenAcquire";
                         });

} // namespace typed_name
