// Recorded sessions of the sheet and their replay, the sheet and pages from scripts,
// the standard font object, and the open panel's layout step.
#include "tests/display/dialogs/layout/LayoutFixture.h"

#include "app/application/DocFileDialog.h"
#include "app/application/PellamDocMgr.h"
#include "app/mainframe/DisplayLayoutHost.h"
#include "documents/PellamDoc.h"
#include "platform/com/ClassRegistry.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/FontDialog.h"
#include "tests/automation/RunScript.h"

#include <QFontDialog>
#include <QLineEdit>

using namespace layouttest;

namespace {

// One session is recorded, the text of its macro is checked, and the macro is then run on a newly
// opened window of the same file. The fields read from the first window must come out the same in
// the second.
TEST_F(LayoutTest, ARecordedSessionReplaysToTheSameDisplayParameters)
{
    CSplitFrame* frame = Open("wide.kxd");
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    // Kept for the whole test: its text is checked after recording has stopped, and the same
    // document later runs the macro.
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    ASSERT_NE(macro, nullptr);
    MainFrame->MDIActivate(frame);
    Pump(20);
    ASSERT_TRUE(RunFromMenu(32797, [](CDisplayLayout& sheet) {
        CLayoutGeneral& general = Show(sheet, sheet.m_pageGeneral);
        if (general.IsDlgButtonChecked(CLayoutGeneral::IDC_AUTO_SELECT))
            general.ClickControl(CLayoutGeneral::IDC_AUTO_SELECT);
        general.ClickControl(CLayoutGeneral::IDC_GRAPH);
        general.ClickControl(CLayoutGeneral::IDC_X_AXIS);
        // The first click may have switched the axis on. The second then switches it off, so the
        // axis ends off and the last recorded line for it says False.
        if (general.IsDlgButtonChecked(CLayoutGeneral::IDC_X_AXIS)) general.ClickControl(CLayoutGeneral::IDC_X_AXIS);
        CLayoutRange& range = Show(sheet, sheet.m_pageRange);
        // The new window keeps the range chosen here.
        if (range.IsDlgButtonChecked(CLayoutRange::IDC_INIT_FULL_RANGE))
            range.ClickControl(CLayoutRange::IDC_INIT_FULL_RANGE);
        range.SetDlgItemText(CLayoutRange::IDC_X_TO, QStringLiteral("500"));
        CLayoutAxes& axes = Show(sheet, sheet.m_pageAxes);
        axes.SetDlgItemText(CLayoutAxes::IDC_X_LABEL, QStringLiteral("Counts \"raw\""));
        // Queued before the click on the fonts button, because that click blocks in the font
        // dialog and this timer is what fills it in and accepts it.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSize(12);
            font.setBold(true);
            dialog->setCurrentFont(font);
            dialog->accept();
        });
        axes.ClickControl(CLayoutAxes::IDC_FONTS);
        Press(sheet, fw::IDOK);
    }));
    Pump(100);
    // Recording is stopped before the text is read, so the macro is complete and the later replay
    // does not record itself.
    ui::OnStopRecording();
    Pump(20);
    ASSERT_EQ(DataWindowList::Count(), 1);
    const CDispInfo& recorded = *DataWindowList::At(0)->GetDispInfo();
    EXPECT_EQ(recorded.m_pictureType, PELLAM_GRAPH);
    EXPECT_EQ(recorded.m_xAxisOn, 0);
    EXPECT_EQ(recorded.m_labelX, "Counts \"raw\"");
    EXPECT_DOUBLE_EQ(recorded.m_xAxisHigh, 500.0);
    EXPECT_EQ(recorded.m_horzFont.lfWeight, 700);
    const QString text = macro->GetText();
    // The macro numbers its page variables in the order the pages are first used, not by their
    // index: the axes page is the third one used and becomes Page3, although the general page at
    // index 0 is Page1. Quotes inside a VBScript string are doubled, so the label Counts "raw" is
    // written with pairs of them.
    for (const char* line : {"Dim Sheet1: Set Sheet1 = CreateObject(\"Pellam32.DisplayLayoutUI\")",
                             "Dim Page1: Set Page1 = Sheet1.GetPageObj(0)",
                             "Page1.SetGraph ' Show file as 1-line Graph",
                             "Page1.SetXAXOn False ' Set X Axis On = False",
                             "Page2.SetMaxX 500 ' X Maximum = 500",
                             "Page3.SetXLblText \"Counts \"\"raw\"\"\" ' Set X axis label to Counts \"raw\"",
                             "Set Page3.Font = Var1 ' Change the font",
                             "Var1.Bold = True ' Set font bold to True",
                             "Sheet1.Save ' Save current settings"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    // Height and face are copied now, because recorded refers to settings of a window that is
    // closed below and must not be used after that.
    const std::int32_t height = recorded.m_horzFont.lfHeight;
    const QString face = recorded.m_horzFont.FaceName();

    // A fresh window of the same file, then the macro.
    app->CloseAllDocuments(TRUE);
    Pump(30);
    CSplitFrame* fresh = Open("wide.kxd");
    ASSERT_NE(fresh, nullptr);
    // The macro's CreateObject binds its sheet to the active data window, so the fresh one has to
    // be active before the macro runs.
    MainFrame->MDIActivate(fresh);
    Pump(20);
    fw::ScopedMessageBoxPolicy boxes;
    EXPECT_TRUE(com::SUCCEEDED(macro->RunMacro())) << text.toStdString();
    Pump(100);
    // The replay has to finish without a single message box.
    EXPECT_TRUE(boxes.Log().empty());
    // Graph replaces the image window also on replay, so the result is looked up in the list again
    // and not through fresh.
    ASSERT_EQ(DataWindowList::Count(), 1);
    const CDispInfo& replayed = *DataWindowList::At(0)->GetDispInfo();
    EXPECT_EQ(replayed.m_pictureType, PELLAM_GRAPH);
    EXPECT_EQ(replayed.m_xAxisOn, 0);
    EXPECT_EQ(replayed.m_labelX, "Counts \"raw\"");
    EXPECT_DOUBLE_EQ(replayed.m_xAxisHigh, 500.0);
    EXPECT_EQ(replayed.m_horzFont.lfWeight, 700);
    EXPECT_EQ(replayed.m_horzFont.lfHeight, height);
    EXPECT_EQ(replayed.m_horzFont.FaceName(), face);
}

// The axes page takes one font object and derives two fonts from it, the horizontal one and a
// turned one for the vertical axis. The script assigns it without Set, while a recorded macro uses
// Set, and both forms have to work.
TEST_F(LayoutTest, AScriptsFontObjectSetsBothAxisFonts)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    MainFrame->MDIActivate(frame);
    Pump(20);
    QString shown;
    const com::HRESULT hr = lumetra::test::RunVbScript(QStringLiteral(
        "Dim Sheet: Set Sheet = CreateObject(\"Pellam32.DisplayLayoutUI\")\n"
        "Dim Page: Set Page = Sheet.GetPageObj(3)\n"
        "Dim F: Set F = CreateObject(\"StdFont\")\n"
        "F.Name = \"Arial\": F.Size = 12: F.Bold = True\n"
        "Page.Font = F\n"
        "Sheet.Save\n"
        "Set Page = Nothing: Set Sheet = Nothing\n"), &shown);
    EXPECT_TRUE(com::SUCCEEDED(hr)) << shown.toStdString();
    Pump(30);
    const CDispInfo& d = *frame->GetDispInfo();
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels; the minus sign marks a character
    // height in a LOGFONT.
    EXPECT_EQ(d.m_horzFont.lfHeight, -16);
    EXPECT_EQ(d.m_horzFont.lfWeight, 700);
    EXPECT_EQ(d.m_horzFont.FaceName(), QStringLiteral("Arial"));
    // Escapement counts in tenths of a degree, so 900 turns the vertical axis font by 90 degrees.
    EXPECT_EQ(d.m_vertFont.lfEscapement, 900);
    EXPECT_EQ(d.m_vertFont.lfWeight, 700);

    // Anything but a font object fails and changes nothing.
    const gdi::LOGFONT before = d.m_horzFont;
    shown.clear();
    const com::HRESULT bad = lumetra::test::RunVbScript(QStringLiteral(
        "Dim Sheet: Set Sheet = CreateObject(\"Pellam32.DisplayLayoutUI\")\n"
        "Dim Page: Set Page = Sheet.GetPageObj(3)\n"
        "Set Page.Font = Sheet\n"), &shown);
    EXPECT_TRUE(com::FAILED(bad));
    Pump(30);
    EXPECT_EQ(frame->GetDispInfo()->m_horzFont, before);
}

// A sheet made by a script is bound to the window that was active at its creation, yet it can
// outlive that window. Save then still succeeds and writes the sheet's settings to the defaults.
TEST_F(LayoutTest, AWindowClosedUnderAScriptsSheetLeavesSaveOnTheNoTargetPath)
{
    CSplitFrame* frame = Open("one.kxd");
    ASSERT_NE(frame, nullptr);
    MainFrame->MDIActivate(frame);
    Pump(20);
    com::ComPtr<com::Dispatch> object;
    ASSERT_TRUE(com::SUCCEEDED(com::ClassRegistry::CreateObject(QStringLiteral("Pellam32.DisplayLayoutUI"), object)));
    // A borrowed pointer to the object that the ComPtr holds; it may be used until object is
    // cleared at the end.
    auto* sheet = dynamic_cast<CDisplayLayout*>(object.Get());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->IsWindowMode());
    EXPECT_EQ(sheet->GetTargetWindow(), frame->GetSafeHwnd());
    com::Variant page;
    ASSERT_EQ(sheet->Call(QStringLiteral("GetPageObj"), {com::Variant(std::int16_t(0))}, &page), com::S_OK);
    // The change is made while the window still exists, so it waits in the working copy when the
    // window goes.
    ASSERT_EQ(sheet->m_pageGeneral.Call(QStringLiteral("Set3DGraph")), com::S_OK);
    frame->DestroyWindow();
    Pump(30);
    ASSERT_EQ(DataWindowList::Count(), 0);
    EXPECT_EQ(sheet->Call(QStringLiteral("Save")), com::S_OK);
    EXPECT_EQ(GetGrafState()->m_pictureType, PELLAM_3D);
    // The page is a part of the sheet, so the reference to it is let go before the one to the
    // sheet.
    page = com::Variant();
    object = nullptr;
    Pump(30);
}

// The panel's layout button opens the sheet on settings made from the chosen file, without a data
// window. The accepted settings come out of the panel and are then given to the document manager,
// which opens the file with them.
TEST_F(LayoutTest, TheOpenPanelsLayoutShowsTheFileAndOpensItAsChosen)
{
    CGrafState& defaults = *GetGrafState();
    defaults.m_pictureType = PELLAM_IMAGE;
    // With automatic selection off, the picture type comes from the choice in the sheet.
    defaults.SetParam(DI_AUTO_SELECT, 0);
    const std::int32_t xAxisBefore = defaults.m_xAxisOn;
    CDocFileDialog dlg(true, QString(), fw::OFN_HIDEREADONLY | fw::OFN_FILEMUSTEXIST, &defaults, nullptr);
    dlg.SetFilters({{QStringLiteral("KXD (*.kxd)"), QStringLiteral("*.kxd")}});
    dlg.m_ofn.lpstrInitialDir = dir.path();
    QString caption;
    // The timers are nested because there are two modal loops. The outer one runs in the panel's
    // loop; it queues the inner one before clicking the layout button, and that one runs in the
    // sheet's loop.
    QTimer::singleShot(0, [&] {
        dlg.SetFileNameText(QStringLiteral("strips.kxd"));
        QTimer::singleShot(0, [&] {
            CDisplayLayout* sheet = ShownSheet();
            ASSERT_NE(sheet, nullptr);
            caption = sheet->GetSafeHwnd()->windowTitle();
            EXPECT_FALSE(sheet->IsWindowMode());
            sheet->m_pageGeneral.ClickControl(CLayoutGeneral::IDC_3D);
            Press(*sheet, fw::IDOK);
        });
        dlg.ClickControl(CDocFileDialog::IDC_DISPLAY_LAYOUT);
        // Reached once the sheet has closed: the panel's own picture type button must now follow
        // the choice made in the sheet.
        EXPECT_TRUE(dlg.IsDlgButtonChecked(CDocFileDialog::IDC_GRAPH3D));
        dlg.PressOK();
    });
    ASSERT_EQ(dlg.DoModal(), fw::IDOK);
    EXPECT_EQ(caption, QStringLiteral("Display Layout: strips.kxd"));
    EXPECT_EQ(DataWindowList::Count(), 0) << "the file was read without a window and closed again";
    EXPECT_EQ(CPellamDoc::FindOpenDocumentByPath(QPath("strips.kxd")), nullptr);
    // The settings pass to the caller here. The manager is lent a plain pointer to them below, so
    // they have to stay alive during that call.
    std::unique_ptr<CDispInfo> settings = dlg.TakeDisplaySettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->m_pictureType, PELLAM_3D);
    EXPECT_DOUBLE_EQ(settings->m_dataSize.y, 64.0);

    auto* manager = dynamic_cast<CPellamDocMgr*>(app->GetDocManager());
    ASSERT_NE(manager, nullptr);
    manager->OpenWithDisplaySettings({QPath("strips.kxd")}, settings.get());
    Pump(50);
    ASSERT_EQ(DataWindowList::Count(), 1);
    EXPECT_EQ(DataWindowList::At(0)->GetDispInfo()->m_pictureType, PELLAM_3D);
    EXPECT_EQ(defaults.m_pictureType, PELLAM_3D) << "the panel's choice";
    // Opening the file carries the picture type into the defaults, and the X axis flag is checked
    // as a setting that must stay as it was.
    EXPECT_EQ(defaults.m_xAxisOn, xAxisBefore);
}

// Making settings for a file reads the file, and the test before this one expects it closed again
// afterwards. When the user already has it open, the window and the very same document object must
// survive.
TEST_F(LayoutTest, TheOpenPanelNeverClosesAFileTheUserHasOpen)
{
    CSplitFrame* frame = Open("strips.kxd");
    ASSERT_NE(frame, nullptr);
    CPellamDoc* doc = frame->GetDataDocument();
    std::unique_ptr<CDispInfo> settings = appsvc::MakeFileDisplaySettings(QPath("strips.kxd"));
    ASSERT_NE(settings, nullptr);
    EXPECT_DOUBLE_EQ(settings->m_dataSize.y, 64.0);
    Pump(30);
    ASSERT_EQ(DataWindowList::Count(), 1);
    // Compared by pointer, so a document closed and opened again would not pass for the old one.
    EXPECT_EQ(CPellamDoc::FindOpenDocumentByPath(QPath("strips.kxd")), doc);
    // A name that does not open makes no settings and leaves nothing open.
    EXPECT_EQ(appsvc::MakeFileDisplaySettings(QPath("missing.kxd")), nullptr);
    EXPECT_EQ(DataWindowList::Count(), 1);
}

} // namespace
