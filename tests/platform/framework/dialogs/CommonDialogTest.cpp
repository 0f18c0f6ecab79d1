// File, colour and font dialogs driven offscreen: a queued action sets the fields and
// accepts as a user would, while DoModal runs its loop.
#include "platform/framework/dialogs/ColorDialog.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/dialogs/FontDialog.h"
#include "platform/framework/dialogs/MessageBox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// Names and patterns alternate between bars, and a second bar ends the list. The patterns are in
// upper case while the tests type lower-case names, so the case of an extension shows whether it
// came from the filter or from the typed text.
const QString kDataFilter = QStringLiteral("Pellam Data (*.kxd)|*.KXD|TIFF Files (*.tif)|*.TIF|All Files (*.*)|*.*||");

// Creates an empty file, which the QFile destructor closes. A failed ASSERT_TRUE returns from this
// function only, so the calling test still runs on.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// A save dialog that renames the typed file on a type change and has a panel check box.
class DataFileDialog : public CFileDialog {
public:
    // The default flags suit the save tests: OFN_OVERWRITEPROMPT is what makes an existing name
    // raise a question. The open test passes its own flags instead.
    explicit DataFileDialog(bool open, DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT)
        : CFileDialog(open, QStringLiteral(".KXD"), QString(), flags, kDataFilter)
    {
        // The handler is tied to id 301 before the check box exists; CreateControls adds the
        // control under the same id, so the two numbers must stay equal.
        MapNotify(301, BN_CLICKED, [this] { ++panelClicks; });
    }
    void CreateControls() override { AddControl(301, new QCheckBox(QStringLiteral("Specify Range to Save"), GetPanel())); }
    // Runs after m_ofn.nFilterIndex has taken the new value. With index 2 and "run.kxd" typed, the
    // name is cut to "run" and ".TIF" is added, giving "run.TIF".
    void OnTypeChange() override
    {
        typeChanges.push_back(static_cast<int>(m_ofn.nFilterIndex));
        QString name = GetFileNameText();
        // Cutting at the last dot leaves earlier dots in the name alone, and a name without a dot
        // is kept whole.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            name.truncate(dot);
        // The index counts from one and the vector from zero, so index 2 reads the second entry.
        // mid(1) then drops the asterisk of "*.TIF".
        const QString pattern = GetFilters()[m_ofn.nFilterIndex - 1].patterns;
        SetFileNameText(name + pattern.mid(1));
    }
    // TRUE means the name is refused and the dialog stays open; FALSE lets it go through.
    BOOL OnFileNameOK() override { return refuse ? TRUE : FALSE; }

    std::vector<int> typeChanges;
    int panelClicks = 0;
    bool refuse = false;
};

} // namespace

TEST(FileDialog, FilterStringsParseIntoNamesAndPatterns)
{
    const auto filters = CFileDialog::ParseFilter(kDataFilter);
    // Three pairs give three entries: the closing bars add no empty fourth one.
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].name, QStringLiteral("Pellam Data (*.kxd)"));
    EXPECT_EQ(filters[0].patterns, QStringLiteral("*.KXD"));
    EXPECT_EQ(filters[2].patterns, QStringLiteral("*.*"));
    EXPECT_TRUE(CFileDialog::ParseFilter(QString()).empty());
}

TEST(FileDialog, ChangingTheFileTypeRenamesTheTypedFileAndTheIndexComesBack)
{
    QTemporaryDir dir;
    DataFileDialog dlg(false);
    dlg.m_ofn.lpstrInitialDir = dir.path();
    // Starting on the first type makes the later switch to 2 a real change.
    dlg.m_ofn.nFilterIndex = 1;
    // The action is queued before DoModal and runs inside its loop. Capturing by reference is
    // sound because DoModal does not return until the action has accepted the dialog.
    QTimer::singleShot(0, [&] {
        dlg.SetFileNameText(QStringLiteral("run.kxd"));
        dlg.SetCurrentFilterIndex(2);
        EXPECT_EQ(dlg.GetFileNameText(), QStringLiteral("run.TIF"));
        dlg.ClickControl(301);
        dlg.PressOK();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // A single entry shows that opening the dialog with a preset index does not count as a type
    // change.
    EXPECT_EQ(dlg.typeChanges, (std::vector<int>{2}));
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
    EXPECT_EQ(dlg.panelClicks, 1);
    EXPECT_EQ(dlg.GetPathName(), QDir(dir.path()).filePath(QStringLiteral("run.TIF")));
    EXPECT_EQ(dlg.GetFileTitle(), QStringLiteral("run"));
    EXPECT_EQ(dlg.GetFileExt(), QStringLiteral("TIF"));
}

TEST(FileDialog, SavingOverAnExistingFileAsksAndNoKeepsTheDialogOpen)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("old.kxd")));
    // The answers are used up in order: the first question gets No, the second gets Yes.
    ScopedMessageBoxPolicy policy{IDNO, IDYES};
    DataFileDialog dlg(false);
    dlg.m_ofn.lpstrInitialDir = dir.path();
    int accepts = 0;
    QTimer::singleShot(0, [&] {
        dlg.SetFileNameText(QStringLiteral("old.kxd"));
        dlg.PressOK(); // "No": still open
        ++accepts;
        EXPECT_TRUE(dlg.IsInModalLoop());
        dlg.PressOK(); // "Yes"
        ++accepts;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // Two shows that the action ran to its end, with PressOK returning both times.
    EXPECT_EQ(accepts, 2);
    const auto log = MessageBoxService::Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].text.startsWith(QStringLiteral("old.kxd already exists.")));
    EXPECT_EQ(dlg.GetFileName(), QStringLiteral("old.kxd"));
}

TEST(FileDialog, OpenRefusesAMissingFileAndTakesSeveralChosenOnes)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("a.kxd")));
    touch(dir.filePath(QStringLiteral("b.kxd")));
    // With no answers queued, the error box takes its default button and the test never waits for
    // a person.
    ScopedMessageBoxPolicy policy;
    DataFileDialog dlg(true, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT);
    dlg.m_ofn.lpstrInitialDir = dir.path();
    QTimer::singleShot(0, [&] {
        dlg.SetFileNameText(QStringLiteral("missing.kxd"));
        dlg.PressOK();
        EXPECT_TRUE(dlg.IsInModalLoop());
        // Several names are typed as quoted strings with a space between them, and each comes back
        // as a path of its own.
        dlg.SetFileNameText(QStringLiteral("\"a.kxd\" \"b.kxd\""));
        dlg.PressOK();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    const auto log = MessageBoxService::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].text.contains(QStringLiteral("File not found.")));
    QStringList names;
    for (const QString& p : dlg.GetPathNames())
        names << QFileInfo(p).fileName();
    // Sorted because the test makes no claim about the order in which the paths come back.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.kxd"), QStringLiteral("b.kxd")}));
}

TEST(FileDialog, CancelAndARefusedNameLeaveNoResult)
{
    QTemporaryDir dir;
    DataFileDialog cancelled(false);
    // Rejecting the inner Qt dialog stands for the user's Cancel.
    QTimer::singleShot(0, [&] { cancelled.GetFileDialog()->reject(); });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_TRUE(cancelled.GetPathName().isEmpty());

    DataFileDialog refused(false);
    refused.m_ofn.lpstrInitialDir = dir.path();
    refused.refuse = true;
    QTimer::singleShot(0, [&] {
        refused.SetFileNameText(QStringLiteral("x.kxd"));
        refused.PressOK();
        // The refusal leaves the loop running, so the action has to reject the dialog itself or
        // DoModal would not return.
        EXPECT_TRUE(refused.IsInModalLoop());
        refused.GetFileDialog()->reject();
    });
    EXPECT_EQ(refused.DoModal(), IDCANCEL);
    EXPECT_TRUE(refused.GetPathName().isEmpty());
}

TEST(ColorDialog, OpensOnTheGivenColourAndAnswersTheChosenOneOnlyOnOk)
{
    CColorDialog dlg(gdi::RGB(10, 20, 30));
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(gdi::FromQColor(dlg.GetColorDialog()->currentColor()), gdi::RGB(10, 20, 30));
        dlg.SetCurrentColor(gdi::RGB(255, 0, 128));
        dlg.GetColorDialog()->accept();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetColor(), gdi::RGB(255, 0, 128));

    // The colour set during this run must be dropped on reject, leaving the one given to the
    // constructor.
    CColorDialog cancelled(gdi::RGB(1, 2, 3));
    QTimer::singleShot(0, [&] {
        cancelled.SetCurrentColor(gdi::RGB(200, 200, 200));
        cancelled.GetColorDialog()->reject();
    });
    ASSERT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetColor(), gdi::RGB(1, 2, 3));
}

TEST(FontDialog, TheChosenFontKeepsTheEscapementOfARotatedFont)
{
    gdi::LOGFONT vertical;
    vertical.SetFaceName(QStringLiteral("Arial"));
    // Ten points at 96 dpi are 10 * 96 / 72 = 13.3, kept as 13 whole pixels; back in points that
    // is 13 * 72 / 96 = 9.75.
    vertical.lfHeight = CFontDialog::HeightFromPoints(10);
    vertical.lfWeight = gdi::FW_NORMAL;
    // Escapement and orientation are in tenths of a degree, so 900 is a quarter turn.
    vertical.lfEscapement = 900;
    vertical.lfOrientation = 900;
    CFontDialog dlg(&vertical, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS);
    QTimer::singleShot(0, [&] {
        const QFont shown = dlg.GetFontDialog()->currentFont();
        // The Qt dialog shows a substitute family, yet the face name read back after OK is still
        // "Arial".
        EXPECT_EQ(shown.family(), QStringLiteral("Liberation Sans"));
        EXPECT_NEAR(shown.pointSizeF(), 9.75, 0.5); // 13 pixels at 96 dpi, in whole points
        gdi::LOGFONT bigger = vertical;
        bigger.lfHeight = CFontDialog::HeightFromPoints(12);
        bigger.lfWeight = gdi::FW_BOLD;
        dlg.SetCurrentFont(bigger);
        dlg.GetFontDialog()->accept();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    gdi::LOGFONT chosen;
    dlg.GetCurrentFont(&chosen);
    EXPECT_EQ(chosen.FaceName(), QStringLiteral("Arial"));
    // Twelve points are 12 * 96 / 72 = 16 pixels, and the minus sign marks a character height as
    // LOGFONT has it. GetSize answers in tenths of a point, hence 120.
    EXPECT_EQ(chosen.lfHeight, -16);
    EXPECT_EQ(dlg.GetSize(), 120);
    EXPECT_TRUE(dlg.IsBold());
    EXPECT_EQ(chosen.lfEscapement, 900);
    EXPECT_EQ(chosen.lfOrientation, 900);

    CFontDialog cancelled(&vertical);
    QTimer::singleShot(0, [&] { cancelled.GetFontDialog()->reject(); });
    ASSERT_EQ(cancelled.DoModal(), IDCANCEL);
    gdi::LOGFONT same;
    cancelled.GetCurrentFont(&same);
    // Compares the whole structure, so a cancelled run must hand back each value it was given.
    EXPECT_TRUE(same == vertical);
}
