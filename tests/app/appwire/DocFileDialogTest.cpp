// The document manager's file dialog: the save dialog's extension follows the
// chosen type, the range panel fills the caller's record, and the open panel
// reads and writes the display defaults' picture type and auto-select switch;
// a document's Save As goes through the program's prompt.
#include "app/application/DocFileDialog.h"
#include "app/application/PellamDocMgr.h"
#include "display/DiParam.h"
#include "display/GrafState.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// Filter indices count from 1 in these tests: 1 is KXD, 2 is TIFF and 3 is All Files.
std::vector<CFileDialog::Filter> DataFilters()
{
    return {{QStringLiteral("KXD (*.KXD)"), QStringLiteral("*.KXD")},
            {QStringLiteral("TIFF (*.TIF)"), QStringLiteral("*.TIF")},
            {QStringLiteral("All Files (*)"), QStringLiteral("*")}};
}

TEST(DocFileDialog, SwitchingTheSaveTypeChangesTheTypedExtension)
{
    QTemporaryDir dir;
    CDocFileDialog dlg(false, QString(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, nullptr);
    dlg.SetFilters(DataFilters());
    dlg.m_ofn.lpstrInitialDir = dir.path();
    // The steps run inside DoModal's event loop, since the dialog's controls are driven while it
    // is open.
    QTimer::singleShot(0, [&] {
        dlg.SetFileNameText(QStringLiteral("run.kxd"));
        // The new extension is taken from the filter's pattern, case included: run.kxd with *.TIF
        // becomes run.TIF.
        dlg.SetCurrentFilterIndex(2);
        EXPECT_EQ(dlg.GetFileNameText(), QStringLiteral("run.TIF"));
        dlg.SetCurrentFilterIndex(3); // all files: the name stays
        EXPECT_EQ(dlg.GetFileNameText(), QStringLiteral("run.TIF"));
        // A name without an extension gets one added rather than replaced: plain becomes plain.KXD
        // once filter 1 is chosen.
        dlg.SetFileNameText(QStringLiteral("plain"));
        dlg.SetCurrentFilterIndex(1);
        EXPECT_EQ(dlg.GetFileNameText(), QStringLiteral("plain.KXD"));
        dlg.PressOK();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The index left at OK is written back to m_ofn, where the caller can read the chosen type.
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 1u);
    EXPECT_TRUE(dlg.GetPathName().endsWith(QStringLiteral("/plain.KXD")));
}

TEST(DocFileDialog, RangePanelStartsAtTheWholeDocumentAndFillsTheRecord)
{
    QTemporaryDir dir;
    // The record works both ways: it brings in the document's size, here 512, 256 and 10 frames,
    // and takes the chosen range back after OK.
    SaveRangeRecord range{512, 256, 10, 0, 0, 0, 0, 0, 0};
    CDocFileDialog dlg(false, QString(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, &range);
    dlg.SetFilters(DataFilters());
    dlg.m_ofn.lpstrInitialDir = dir.path();
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dlg.GetDlgItemInt(CDocFileDialog::IDC_PIXEL_TO), 512);
        EXPECT_EQ(dlg.GetDlgItemInt(CDocFileDialog::IDC_FRAME_FROM), 1);
        // The range fields are locked until Specify Range is clicked, so the click has to come
        // before the values are set.
        EXPECT_FALSE(dlg.GetControl(CDocFileDialog::IDC_FRAME_FROM)->isEnabled());
        dlg.ClickControl(CDocFileDialog::IDC_SPECIFY_RANGE);
        EXPECT_TRUE(dlg.GetControl(CDocFileDialog::IDC_FRAME_FROM)->isEnabled());
        dlg.SetDlgItemInt(CDocFileDialog::IDC_FRAME_FROM, 3);
        dlg.SetDlgItemInt(CDocFileDialog::IDC_FRAME_TO, 7);
        dlg.SetDlgItemInt(CDocFileDialog::IDC_PIXEL_TO, 9999); // beyond the document: its size
        dlg.SetFileNameText(QStringLiteral("part.kxd"));
        dlg.PressOK();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // Traced through the fields: 9999 is cut to 512, the frame end 10 becomes 7 and the last field
    // takes the frame start 3. The two fields before it change from 0 to 1 although the test never
    // sets them.
    EXPECT_EQ(range, (SaveRangeRecord{512, 256, 7, 0, 0, 0, 1, 1, 3}));
}

TEST(DocFileDialog, OpenPanelShowsAndStoresTheDisplayChoice)
{
    QTemporaryDir dir;
    // OFN_FILEMUSTEXIST is set below, so the name typed later needs a real file.
    QFile(dir.filePath(QStringLiteral("a.kxd"))).open(QIODevice::WriteOnly);
    CGrafState defaults;
    // Auto Select is off and the type is Graph, so the checks at the start of the dialog can tell
    // that the panel has read these defaults.
    defaults.SetParam(DI_AUTO_SELECT, 0);
    defaults.m_pictureType = PELLAM_GRAPH;
    CDocFileDialog dlg(true, QString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, &defaults, nullptr);
    dlg.SetFilters(DataFilters());
    dlg.m_ofn.lpstrInitialDir = dir.path();
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(dlg.IsDlgButtonChecked(CDocFileDialog::IDC_AUTO_SELECT));
        EXPECT_TRUE(dlg.IsDlgButtonChecked(CDocFileDialog::IDC_GRAPH));
        EXPECT_TRUE(dlg.GetControl(CDocFileDialog::IDC_IMAGE)->isEnabled());
        dlg.ClickControl(CDocFileDialog::IDC_GRAPH3D);
        EXPECT_EQ(dlg.ChosenPictureType(), PELLAM_3D);
        // Auto Select puts the defaults' type back and locks the choice.
        dlg.ClickControl(CDocFileDialog::IDC_AUTO_SELECT);
        EXPECT_EQ(dlg.ChosenPictureType(), PELLAM_GRAPH);
        EXPECT_FALSE(dlg.GetControl(CDocFileDialog::IDC_IMAGE)->isEnabled());
        // A second click turns Auto Select off again and frees the picture buttons, so that Image
        // can be chosen for the final result.
        dlg.ClickControl(CDocFileDialog::IDC_AUTO_SELECT);
        dlg.ClickControl(CDocFileDialog::IDC_IMAGE);
        dlg.SetFileNameText(QStringLiteral("a.kxd"));
        dlg.PressOK();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // Starts at -1, a value the switch does not take here, so the 0 checked below must have been
    // written by GetParam.
    int32_t autoSelect = -1;
    defaults.GetParam(DI_AUTO_SELECT, &autoSelect);
    EXPECT_EQ(autoSelect, 0);
    // The dialog writes through the pointer it was given: the caller's object changes from Graph
    // to the last choice, Image, and the 3D click in between leaves no trace.
    EXPECT_EQ(defaults.m_pictureType, PELLAM_IMAGE);
}

} // namespace

namespace {

// A document's Save As asks through the framework's prompt; the program's
// manager answers it with its own prompt and filters.
TEST(DocManagerPrompt, FrameworkSaveAsGoesThroughTheProgramsPrompt)
{
    CPellamDocMgr manager;
    QString seenTitle;
    // Starts as TRUE so that the FALSE checked at the end can only come from the prompt's
    // argument.
    BOOL seenOpen = TRUE;
    // The prompt is set on the class and not on this manager, so it stays in force until it is
    // replaced.
    CPellamDocMgr::SetFilePrompt(
        [&](QStringList& names, BOOL open, const QStringList& filters, int, const QString& title) {
            seenTitle = title;
            seenOpen = open;
            EXPECT_EQ(filters.last(), QStringLiteral("All Files (*)"));
            names = QStringList{QStringLiteral("/data/copy.kxd")};
            return 1;
        });
    // Calling through the base reference is the point of the test: it takes the framework's route
    // and must still arrive at the prompt installed above.
    fw::CDocManager& base = manager;
    QString name = QStringLiteral("run.kxd");
    EXPECT_TRUE(base.DoPromptFileName(name, QStringLiteral("Save As"), 0, FALSE, nullptr));
    EXPECT_EQ(name, QStringLiteral("/data/copy.kxd"));
    EXPECT_EQ(seenTitle, QStringLiteral("Save As"));
    EXPECT_FALSE(seenOpen);
    // The prompt holds references to this test's local variables, so it must be removed before
    // they go.
    CPellamDocMgr::SetFilePrompt({});
}

} // namespace
