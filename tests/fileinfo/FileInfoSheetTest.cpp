// The sheet as a whole: the File menu and the context menu open it, it follows the
// active data window, adds and removes its optional pages, exports every page into
// one print window per file, and keeps its page and placement.
#include "tests/fileinfo/FileInfoFixture.h"

#include "ui/PrivateMessages.h"
#include "ui/RegistryHelpers.h"

using namespace fileinfo_test;
using app::CFileInfo;

// The page count of 6 is the basic set: this file sets neither the spectrograph nor the pulser
// field, so the two optional pages stay out. The menu item must be off exactly as long as the
// sheet exists, so it is checked on both sides of Close.
TEST_F(FileInfoTest, FileInformationOpensTheSheetOnAnOpenedFileAndIsDisabledUntilClose)
{
    Open(WriteFile(QStringLiteral("a.kxd"), {{DM_FILEVERSION, 2.0}}));
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetSafeHwnd()->windowTitle(), QStringLiteral("File Information:") + folder.filePath("a.kxd"));
    EXPECT_EQ(sheet->GetPageCount(), 6);
    EXPECT_FALSE(MenuItem(CFileInfo::kCommand)->isEnabled());
    EXPECT_FALSE(sheet->GetButton(fw::IDOK)->isVisible());
    EXPECT_EQ(sheet->GetButton(fw::IDCANCEL)->text(), QStringLiteral("Close"));
    sheet->PressButton(fw::IDCANCEL);
    // The frame's pointer and the menu state are read only after messages have been pumped, so the
    // close has had time to finish.
    Pump(30);
    EXPECT_EQ(MainFrame->m_fileInfoSheet, nullptr);
    EXPECT_TRUE(MenuItem(CFileInfo::kCommand)->isEnabled());
}

TEST_F(FileInfoTest, TheDataWindowsContextMenuItemOpensTheSheetToo)
{
    Open(WriteFile(QStringLiteral("a.kxd"), {}));
    // The pane menu's item goes to the main frame as the menu's command.
    MainFrame->SendMessage(fw::WM_COMMAND, CFileInfo::kCommand, 0);
    Pump(20);
    // dynamic_cast gives null both for no sheet and for a window of another class, so one check
    // covers both.
    EXPECT_NE(dynamic_cast<CFileInfo*>(MainFrame->m_fileInfoSheet), nullptr);
}

TEST_F(FileInfoTest, ASecondDataWindowRefreshesTheVisiblePageAtOnceAndTheSameWindowChangesNothing)
{
    // The code in DM_SWMADE decides the text of field 5678: 1 shows as Lumetra/32 and 2 as
    // Corvana/32. That field therefore tells which file the page was last filled from.
    Open(WriteFile(QStringLiteral("a.kxd"), {{DM_SWMADE, 1}}));
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->SetActivePage(0);
    EXPECT_EQ(Value(sheet, CFileInfo::General, 5678), QStringLiteral("Lumetra/32"));
    Open(WriteFile(QStringLiteral("b.kxd"), {{DM_SWMADE, 2}}));
    Pump(30);
    EXPECT_EQ(Value(sheet, CFileInfo::General, 5678), QStringLiteral("Corvana/32"));
    EXPECT_TRUE(sheet->FileName().endsWith(QLatin1String("b.kxd")));
    // The same window again: the page keeps what it shows, even when edited by hand.
    sheet->Page(CFileInfo::General)->SetDlgItemText(5678, QStringLiteral("kept"));
    // The active window is still b.kxd, so this refresh must not refill the page; the text typed
    // by hand would be lost if it did.
    MainFrame->SendMessage(WM_FILEINFO_REFRESH, 0, 0);
    Pump(30);
    EXPECT_EQ(Value(sheet, CFileInfo::General, 5678), QStringLiteral("kept"));
    // A run's end forces it.
    MainFrame->SendMessage(WM_FILEINFO_NOTIFY, 1, 0);
    Pump(30);
    EXPECT_EQ(Value(sheet, CFileInfo::General, 5678), QStringLiteral("Corvana/32"));
}

TEST_F(FileInfoTest, SpectrographAndPulserTabsFollowTheDocumentAndComeInThatOrder)
{
    // The plain file has neither optional field and the other has both, so the page count has to
    // go from 6 to 8 and back to 6.
    const QString plain = WriteFile(QStringLiteral("plain.kxd"), {});
    const QString spectro = WriteFile(QStringLiteral("grating.kxd"), {{DM_SPECAUTOSPECTROMODE, 1}, {DM_PULSERTYPE, 1}});
    fw::CDocument* first = Open(plain);
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetPageCount(), 6);
    Open(spectro);
    Pump(30);
    // This is an ASSERT because the next lines use pages 6 and 7, which exist only when both
    // optional pages were added.
    ASSERT_EQ(sheet->GetPageCount(), 8);
    EXPECT_EQ(sheet->GetPage(6)->GetCaption(), QStringLiteral("Spectrograph"));
    EXPECT_EQ(sheet->GetPage(7)->GetCaption(), QStringLiteral("Pulser"));
    // Making the first document's frame active is what takes the optional pages away; its file is
    // not opened again.
    first->GetViews().front()->GetParentFrame()->ActivateFrame();
    // The refresh is posted: on a loaded machine it can take longer than a fixed pause.
    program_test::PumpUntil([sheet] { return sheet->GetPageCount() == 6; }, 5000);
    // The result of PumpUntil is not used, so the count is checked again here to fail the test
    // when the five seconds run out.
    EXPECT_EQ(sheet->GetPageCount(), 6);
    EXPECT_FALSE(sheet->IsInSheet(CFileInfo::Pulser));
}

TEST_F(FileInfoTest, SendAllTwiceWritesOneHeadingAndThePagesInTableOrderIntoTheFilesPrintWindow)
{
    Open(WriteFile(QStringLiteral("a.kxd"), {{DM_FILEVERSION, 2.0}}));
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->PrintWindowTitle(), folder.filePath(QStringLiteral("a.PRN")));
    // The second call must find the print window of the first: the file heading stays single while
    // the pages are written again.
    sheet->OnSendAllData();
    sheet->OnSendAllData();
    Pump(10);
    const QString text = PrintText(sheet);
    EXPECT_EQ(text.count(QStringLiteral("File Information For ")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("File Information For ") + folder.filePath("a.kxd")));
    EXPECT_EQ(text.count(QStringLiteral("\nGeneral:\n")), 2);
    // The newlines on both sides make each entry match a whole line, not the same word inside a
    // page's text.
    const QStringList headings = {"\nGeneral:\n", "\nHardware:\n", "\nExperiment:\n", "\nROI:\n",
                                  "\nCalibration:\n", "\nProcesses:\n"};
    qsizetype at = 0;
    for (const QString& h : headings) {
        const qsizetype next = text.indexOf(h, at);
        // A missing heading gives -1 and must fail even for the first entry: with at = 0 the test
        // is -1 > -1, which is false. Searching from the last match enforces the order.
        EXPECT_GT(next, at - 1) << h.toStdString();
        at = next;
    }
    EXPECT_FALSE(text.contains(QStringLiteral("Spectrograph:")));
    EXPECT_EQ(documents::CPrintView::GetViewCount(), 1);
}

TEST_F(FileInfoTest, AnUnsavedDocumentNamesItsPrintWindowAfterItsTitle)
{
    EXPECT_EQ(CFileInfo::PrintTitleFor(QStringLiteral("/data/a.kxd")), QStringLiteral("/data/a.PRN"));
    // With no extension to replace, .PRN is added at the end, while a.kxd above becomes a.PRN.
    EXPECT_EQ(CFileInfo::PrintTitleFor(QStringLiteral("Run1")), QStringLiteral("Run1.PRN"));
}

TEST_F(FileInfoTest, CloseKeepsPageAndPlacementForTheNextOpening)
{
    Open(WriteFile(QStringLiteral("a.kxd"), {}));
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    // Page 3 is not the first page, so a sheet that merely opened at its start would not pass.
    sheet->SetActivePage(3);
    sheet->GetSafeHwnd()->move(140, 120);
    Pump(5);
    // The position is read back instead of taken as 140, 120, since the window system may place
    // the frame a little differently.
    const QPoint where = sheet->GetWindowRect().topLeft();
    sheet->PressButton(fw::IDCANCEL);
    Pump(30);
    sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetActiveIndex(), 3);
    EXPECT_EQ(sheet->GetWindowRect().topLeft(), where);
}

TEST_F(FileInfoTest, AWindowClosedUnderTheSheetLeavesItWithoutADocument)
{
    fw::CDocument* doc = Open(WriteFile(QStringLiteral("a.kxd"), {}));
    CFileInfo* sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->CurrentDocument(), nullptr);
    // From here on doc must not be used. Nothing is pumped before the next check, so a posted
    // refresh cannot be what clears the sheet's pointer.
    doc->OnCloseDocument();
    // The watcher cleared the pointer before any refresh came.
    EXPECT_EQ(sheet->CurrentDocument(), nullptr);
    // Each page is made active while there is no document, so a page that still reached for the
    // old one would show it here.
    for (int i = 0; i < sheet->GetPageCount(); ++i)
        sheet->SetActivePage(i);
    // The title is a fixed text ending in a colon followed by the file path, so a colon at the end
    // means the path is empty.
    program_test::PumpUntil([sheet] { return sheet->GetSafeHwnd()->windowTitle().endsWith(QLatin1Char(':')); }, 5000);
    EXPECT_EQ(sheet->CurrentDocument(), nullptr);
    EXPECT_TRUE(sheet->GetSafeHwnd()->windowTitle().endsWith(QLatin1Char(':')));
    EXPECT_FALSE(sheet->GetButton(CFileInfo::IDC_SEND_ALL)->isEnabled());
}
