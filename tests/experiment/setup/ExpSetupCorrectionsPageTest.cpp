// The experiment setup sheet's Data Corrections page: the file lookup (extension
// without case, the path found stored), missing files, the switches, the cosmic-ray
// group and the sensitivity box, and the automation methods.
#include "tests/experiment/setup/SetupPageFixture.h"

#include "experiment/setup/ppExpSetCorrect.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Works the Data Corrections page through its controls and its automation calls, then reads back
// the settings and the logged message boxes. Host stands in for the main window: it gives the page
// the data file extension and counts status updates. The fixture makes a temporary folder and a
// controller before each test. A test then puts its files and settings in place, opens the page,
// changes a control and compares what was stored with what is shown.
class Host : public SetupHost
{
public:
    std::vector<fw::CFileDialog::Filter> DataFileFilters(QString* extension, int* index) override
    {
        // Both results are optional, so each pointer is tested before it is written. The extension
        // is lower case and the pattern upper case; the missing flat field file is reported as
        // flat.kxd, in the case of this extension.
        if (extension) *extension = QStringLiteral(".kxd");
        if (index) *index = 1;
        return {{QStringLiteral("Pellam Data (*.kxd)"), QStringLiteral("*.KXD")}};
    }
    void UpdateCorrectionStatus() override { ++statusUpdates; }
    int statusUpdates = 0;
};

class ExpSetupCorrectionsPageTest : public SetupPageFixture<Host>
{
protected:
    void SetUp() override
    {
        SetupPageFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir.isValid());
        // The trailing slash belongs to the folder, so a path is made by adding a name, and the
        // page's folder text can be compared with it directly.
        folder = dir.path() + QLatin1Char('/');
        ASSERT_NE(MakeController(), nullptr);
    }
    void ReleaseHostState() override { CpsExpSet::SetBrowseHandler(nullptr); }
    CppExpSetCorrect* Open() { return OpenPage<CppExpSetCorrect>(); }
    void Touch(const QString& name)
    {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString Name(int32_t id)
    {
        QString v;
        settings->GetStringParam(id, v);
        return v;
    }
    // Types a name into an edit and leaves it, as the user does.
    void TypeName(CppExpSetCorrect* page, fw::UINT edit, const QString& text)
    {
        page->SetDlgItemText(edit, text);
        // Text set by program is marked as modified by hand before the edit is left. The message
        // carries the control id in the low word, the notification in the high word and the
        // control itself in lParam.
        page->SetModify(edit, true);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(edit), fw::EN_KILLFOCUS),
                          reinterpret_cast<fw::LPARAM>(page->GetControl(edit)));
        Pump();
    }

    QTemporaryDir dir;
    QString folder;
};

TEST_F(ExpSetupCorrectionsPageTest, ATypedNameIsLookedUpWithoutCaseOfItsExtensionAndTheFoundPathStored)
{
    Touch(QStringLiteral("dark.KXD"));
    Touch(QStringLiteral("spots.ble"));
    CppExpSetCorrect* page = Open();
    ASSERT_NE(page, nullptr);
    // The file on disk decides the stored spelling: typed dark finds dark.KXD and that name is
    // stored, while the edit shows dark. The blemish row keeps an extension in its edit, shown as
    // spots.BLE although spots.ble is stored.
    struct Case
    {
        fw::UINT check, edit, folderText;
        int32_t nameParam;
        const char* typed;
        const char* stored; // empty: nothing stored; a missing reference file is kept for its run
        const char* shown;
        const char* message; // empty: none
    } cases[] = {
        {CppExpSetCorrect::IDC_BACKGROUND, CppExpSetCorrect::IDC_BACKGROUND_FILE,
         CppExpSetCorrect::IDC_BACKGROUND_FOLDER, EXP_DARKNAME, "dark", "dark.KXD", "dark", ""},
        {CppExpSetCorrect::IDC_FLATFIELD, CppExpSetCorrect::IDC_FLATFIELD_FILE,
         CppExpSetCorrect::IDC_FLATFIELD_FOLDER, EXP_FLATFLDNAME, "flat", "flat.kxd", "flat",
         "FlatField File %1flat.kxd Does Not Exist!"},
        {CppExpSetCorrect::IDC_BLEMISH, CppExpSetCorrect::IDC_BLEMISH_FILE, CppExpSetCorrect::IDC_BLEMISH_FOLDER,
         EXP_BLEMISHFILENAME, "spots", "spots.ble", "spots.BLE", ""},
    };
    for (const Case& k : cases) {
        fw::MessageBoxService::ClearLog();
        // The switch goes on first, because a name left in an edit whose switch is off is not
        // stored yet. The log was cleared before this click, so a box raised by the switch counts
        // for the row too.
        page->ClickControl(k.check);
        Pump();
        page->SetDlgItemText(k.folderText, folder);
        TypeName(page, k.edit, folder + QString::fromLatin1(k.typed));
        EXPECT_EQ(Name(k.nameParam),
                  *k.stored ? QFileInfo(folder + QString::fromLatin1(k.stored)).absoluteFilePath() : QString())
            << k.typed;
        EXPECT_EQ(page->GetDlgItemText(k.edit), QString::fromLatin1(k.shown)) << k.typed;
        EXPECT_EQ(page->GetDlgItemText(k.folderText), folder) << k.typed;
        if (*k.message)
            EXPECT_TRUE(Boxes().contains(QString::fromLatin1(k.message).arg(folder))) << Boxes().join(" | ").toStdString();
        else
            EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(" | ").toStdString();
    }
    // The flat field name stays in the settings, but its switch is back at 0 because flat.kxd was
    // not found.
    EXPECT_EQ(Param(EXP_BDOFLATFIELD), 0) << "a correction on a file that is not there";
    EXPECT_GT(host.statusUpdates, 0) << "the status bar's panes follow the switches";
}

TEST_F(ExpSetupCorrectionsPageTest, ANameTypedWhileSwitchedOffIsStoredOnlyOnceTheSwitchGoesOn)
{
    Touch(QStringLiteral("dark.kxd"));
    CppExpSetCorrect* page = Open();
    ASSERT_NE(page, nullptr);
    // With the switch off, leaving the edit moves the folder into the folder text but leaves the
    // setting empty. The click below then finds dark.kxd and stores the full path.
    TypeName(page, CppExpSetCorrect::IDC_BACKGROUND_FILE, folder + QStringLiteral("dark"));
    EXPECT_TRUE(Name(EXP_DARKNAME).isEmpty());
    EXPECT_EQ(page->GetDlgItemText(CppExpSetCorrect::IDC_BACKGROUND_FOLDER), folder);
    page->ClickControl(CppExpSetCorrect::IDC_BACKGROUND);
    Pump();
    EXPECT_EQ(Param(EXP_BBACKSUBTRACT), 1);
    EXPECT_EQ(Name(EXP_DARKNAME), folder + QStringLiteral("dark.kxd"));
}

TEST_F(ExpSetupCorrectionsPageTest, OpeningSwitchesOffACorrectionWhoseFileIsGone)
{
    // These go in before the page opens, because opening is what checks them. One correction names
    // a file that was not created, the other has no name.
    settings->SetStringParam(EXP_DARKNAME, folder + QStringLiteral("gone.kxd"));
    settings->SetParam(EXP_BBACKSUBTRACT, 1);
    settings->SetParam(EXP_BDOFLATFIELD, 1); // with no name
    CppExpSetCorrect* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Boxes().contains(QStringLiteral("Background File ") + folder +
                                 QStringLiteral("gone.kxd Does Not Exist!")));
    EXPECT_EQ(Param(EXP_BBACKSUBTRACT), 0);
    EXPECT_EQ(Param(EXP_BDOFLATFIELD), 0);
    EXPECT_FALSE(page->IsDlgButtonChecked(CppExpSetCorrect::IDC_BACKGROUND));
}

TEST_F(ExpSetupCorrectionsPageTest, CosmicRayModeAndSensitivity)
{
    CppExpSetCorrect* page = Open();
    ASSERT_NE(page, nullptr);
    page->ClickControl(CppExpSetCorrect::IDC_COSMIC_SPATIAL);
    EXPECT_EQ(Param(EXP_DOCOSMIC), 2);
    EXPECT_TRUE(page->GetControl(CppExpSetCorrect::IDC_SENSITIVITY)->isEnabled());
    page->SetDlgItemText(CppExpSetCorrect::IDC_SENSITIVITY, QStringLiteral("12.5"));
    double sens = 0;
    settings->GetDoubleParam(EXP_COSMICSENS, &sens);
    EXPECT_DOUBLE_EQ(sens, 12.5);
    fw::MessageBoxService::ClearLog();
    // Each change of the text is taken without leaving the box, so 12.5 was stored at once, while
    // 2a is refused and the setting stays at 12.5.
    page->SetDlgItemText(CppExpSetCorrect::IDC_SENSITIVITY, QStringLiteral("2a"));
    EXPECT_EQ(Boxes().value(0), QStringLiteral("INVALID INPUT !"));
    settings->GetDoubleParam(EXP_COSMICSENS, &sens);
    EXPECT_DOUBLE_EQ(sens, 12.5);
    page->ClickControl(CppExpSetCorrect::IDC_COSMIC_TEMPORAL);
    EXPECT_EQ(Param(EXP_DOCOSMIC), 1);
    EXPECT_FALSE(page->GetControl(CppExpSetCorrect::IDC_SENSITIVITY)->isEnabled());

    // Automation acts as the controls.
    com::Variant result;
    // Temporal mode left the sensitivity box disabled, so the script goes back to spatial mode
    // before it sets the value. The whole number 30 is read back as a double.
    ASSERT_EQ(page->Call(QStringLiteral("SelectCosmicRayRemovalSpatial"), {}, &result), com::S_OK);
    EXPECT_EQ(Param(EXP_DOCOSMIC), 2);
    ASSERT_EQ(page->Call(QStringLiteral("CosmicRaySensitivity"), {com::Variant(int32_t(30))}, &result), com::S_OK);
    settings->GetDoubleParam(EXP_COSMICSENS, &sens);
    EXPECT_DOUBLE_EQ(sens, 30.0);
}

TEST_F(ExpSetupCorrectionsPageTest, ScriptsNameAndSwitchTheBackgroundFile)
{
    Touch(QStringLiteral("bg.kxd"));
    CppExpSetCorrect* page = Open();
    ASSERT_NE(page, nullptr);
    com::Variant result;
    // Subtraction is switched on before a file is named, so the name is stored as soon as it is
    // given: bg gets its extension and becomes bg.kxd.
    ASSERT_EQ(page->Call(QStringLiteral("BackgroundSubtraction"), {com::Variant::Bool(true)}, &result), com::S_OK);
    Pump();
    ASSERT_EQ(page->Call(QStringLiteral("SetBackgroundFilePathAndName"),
                         {com::Variant(folder), com::Variant(QStringLiteral("bg"))}, &result),
              com::S_OK);
    EXPECT_EQ(Name(EXP_DARKNAME), folder + QStringLiteral("bg.kxd"));
    EXPECT_EQ(Param(EXP_BBACKSUBTRACT), 1);
}

} // namespace
