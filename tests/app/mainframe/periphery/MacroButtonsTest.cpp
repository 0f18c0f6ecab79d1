// The macro toolbar buttons: their set-up and modify dialogs, the registry values they
// leave, and the toolbar taking the stored records on its first tick after a start.
#include "app/mainframe/MacroButtonSetupDlg.h"
#include "documents/PrintView.h"
#include "platform/win32/Registry.h"
#include "tests/app/mainframe/periphery/PeripheryFixture.h"
#include "ui/RegistryHelpers.h"

#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace periphery_test;
using app::CMacroButtonModifyDlg;
using app::CMacroButtonSetupDlg;

namespace {

// Drives the macro button dialogs and checks the per-button registry records that they read and
// write. Store and StoredValue share one key path, in which the zero-based button index becomes a
// one-based name, so button 0 lives under Macro1. AnswerNextModal has to be armed before the call
// that opens a dialog, because that call does not return until the dialog closes. The restart test
// writes its record first, then stops and starts the program and waits for the toolbar to pick the
// record up.
QString StoredValue(int button, const char* value)
{
    win32::HKEY key = nullptr;
    const std::string name = "Macro Buttons\\Macro" + std::to_string(button + 1);
    if (!OpenPellamRegistryKey(&key, name.c_str(), "ToolBars"))
        return QStringLiteral("<no key>");
    // Preset to a marker, so a check for an empty string is not met by a read that leaves the
    // output untouched.
    QString out = QStringLiteral("<no value>");
    ReadRegistryString(key, value, out, false);
    win32::RegCloseKey(key);
    return out;
}

void Store(int button, const app::MacroButtonRecord& r)
{
    win32::HKEY key = nullptr;
    const std::string name = "Macro Buttons\\Macro" + std::to_string(button + 1);
    // A fatal assertion returns from this helper only; the calling test carries on with nothing
    // stored.
    ASSERT_TRUE(CreatePellamRegistryKey(&key, name.c_str(), "ToolBars"));
    WriteRegistryString(key, "Bitmap", r.bitmapFile.toUtf8().constData(), false);
    WriteRegistryString(key, "Filename", r.macroFile.toUtf8().constData(), false);
    WriteRegistryString(key, "Status Bar", r.statusText.toUtf8().constData(), false);
    WriteRegistryString(key, "Tool Tip", r.toolTipText.toUtf8().constData(), false);
    win32::RegCloseKey(key);
}

// Runs answer on the next modal dialog that is not `except`.
void AnswerNextModal(QWidget* except, std::function<void(QDialog*)> answer)
{
    // Allocated on the heap because it has to outlive this call and fire later, inside the event
    // loop of the modal dialog.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, except, answer] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Polling goes on while the excluded dialog is still on top, so a dialog's own answer can
        // arm another one for the child it is about to open.
        if (!d || d == except)
            return;
        // Stopped before answering, since the answer may run a nested event loop in which a live
        // timer would fire again.
        timer->stop();
        timer->deleteLater();
        answer(d);
    });
    timer->start();
}

// Maps the Qt dialog back to its framework object; the result is null when that object is of
// another class, so callers check it.
template <class T>
T* Dialog(QDialog* d)
{
    return dynamic_cast<T*>(fw::CWnd::FromHandle(d));
}

} // namespace

class MacroButtons : public ProgramFixture
{
};

TEST_F(MacroButtons, AFreshSetupShowsTheDefaultsAndClosingUnchangedWritesAllFive)
{
    QString file, status, tip;
    EXPECT_TRUE(RunModal(MenuItem(32983), [&](QDialog* d) {
        auto* setup = Dialog<CMacroButtonSetupDlg>(d);
        ASSERT_NE(setup, nullptr);
        // Row 4 is the fifth button, and its columns are the macro file, the status text and the
        // tooltip, in that order.
        file = setup->GetDlgItemText(CMacroButtonSetupDlg::kEdits[4][0]);
        status = setup->GetDlgItemText(CMacroButtonSetupDlg::kEdits[4][1]);
        tip = setup->GetDlgItemText(CMacroButtonSetupDlg::kEdits[4][2]);
        // Modify without a chosen button does nothing.
        setup->OnModify();
        setup->SendMessage(fw::WM_COMMAND, CMacroButtonSetupDlg::IDC_CLOSE, 0);
    }));
    Pump(30);
    EXPECT_EQ(file, QString());
    EXPECT_EQ(status, QStringLiteral("Run VBScript or Executable"));
    EXPECT_EQ(tip, QStringLiteral("Macro 5"));
    // Index and name differ by one: k = 4 reads key Macro5 and expects the tooltip "Macro 5".
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(StoredValue(k, "Bitmap"), QString()) << k;
        EXPECT_EQ(StoredValue(k, "Tool Tip"), QStringLiteral("Macro %1").arg(k + 1)) << k;
    }
}

TEST_F(MacroButtons, LoadDefaultBitmapStoresAnEmptyBitmapAndOkTakesTheTexts)
{
    QTemporaryDir dir;
    QImage picture(32, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString bmp = dir.filePath(QStringLiteral("b.bmp"));
    ASSERT_TRUE(picture.save(bmp, "BMP"));
    Store(1, {bmp, QString(), QStringLiteral("s"), QStringLiteral("t")});
    // The 32 by 30 picture comes back as 16 by 15, so the file's own size does not carry through.
    // A named file that is missing gives a null bitmap, while an empty name still gives a picture.
    EXPECT_EQ(app::LoadMacroButtonBitmap(1, bmp).size(), QSize(16, 15));
    EXPECT_TRUE(app::LoadMacroButtonBitmap(1, dir.filePath(QStringLiteral("missing.bmp"))).isNull());
    EXPECT_FALSE(app::LoadMacroButtonBitmap(1, QString()).isNull());

    // The records are already filled when the constructor returns, so Store has to run before this
    // line.
    CMacroButtonSetupDlg setup(MainFrame);
    EXPECT_EQ(setup.Records()[1].bitmapFile, bmp);
    AnswerNextModal(nullptr, [&](QDialog* d) {
        auto* s = Dialog<CMacroButtonSetupDlg>(d);
        ASSERT_NE(s, nullptr);
        // OnModify acts on the chosen radio button; IDC_RADIO0 + 1 is button index 1, the one
        // stored above.
        s->CheckRadioButton(CMacroButtonSetupDlg::IDC_RADIO0, CMacroButtonSetupDlg::IDC_RADIO0 + 4,
                            CMacroButtonSetupDlg::IDC_RADIO0 + 1);
        // The setup dialog is excluded because it is still the active modal one when the timer
        // starts. The answer must be waiting before OnModify blocks in the child dialog.
        AnswerNextModal(d, [](QDialog* m) {
            auto* modify = Dialog<CMacroButtonModifyDlg>(m);
            ASSERT_NE(modify, nullptr);
            modify->OnLoadDefaultBitmap();
            modify->SetDlgItemText(CMacroButtonModifyDlg::IDC_TOOLTIP, QStringLiteral("Run Flat"));
            modify->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
        });
        s->OnModify();
        s->SendMessage(fw::WM_CLOSE);
    });
    setup.DoModal();
    // The stored bitmap path has given way to an empty value, while the status text that the
    // answer did not touch is still "s".
    EXPECT_EQ(StoredValue(1, "Bitmap"), QString());
    EXPECT_EQ(StoredValue(1, "Tool Tip"), QStringLiteral("Run Flat"));
    EXPECT_EQ(StoredValue(1, "Status Bar"), QStringLiteral("s"));
}

TEST_F(MacroButtons, TheMacroFileFilterOffersBothKinds)
{
    // A description and its pattern list form one pair and the double bar ends the list, so two
    // patterns still make a single filter.
    const auto filters = fw::CFileDialog::ParseFilter(QStringLiteral("VB Automation Files (*.exe; *.vbs)|*.exe; *.vbs||"));
    ASSERT_EQ(filters.size(), 1u);
    QTemporaryDir dir;
    for (const char* name : {"a.vbs", "b.exe"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    app::MacroButtonRecord record = app::DefaultMacroButtonRecord(0);
    CMacroButtonModifyDlg modify(0, record, MainFrame);
    QString chosen;
    AnswerNextModal(nullptr, [&](QDialog* m) {
        AnswerNextModal(m, [&](QDialog* f) {
            auto* files = dynamic_cast<fw::CFileDialog*>(fw::CWnd::FromHandle(f));
            ASSERT_NE(files, nullptr);
            files->GetFileDialog()->setDirectory(dir.path());
            files->SetFileNameText(dir.filePath(QStringLiteral("b.exe")));
            files->PressOK();
        });
        Dialog<CMacroButtonModifyDlg>(m)->OnBrowseFile();
        // Read right after browsing and before the reject, so it shows what the browse step itself
        // put in the record.
        chosen = Dialog<CMacroButtonModifyDlg>(m)->Record().macroFile;
        m->reject();
    });
    modify.DoModal();
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("b.exe")));
}

TEST_F(MacroButtons, AfterARestartTheToolbarShowsTheStoredTooltipAndRunsItsFile)
{
    const QString script = folder.filePath(QStringLiteral("hello.vbs"));
    {
        // The inner scope closes the file, which flushes the script to disk before the program is
        // restarted.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Dim pw\r\nSet pw = CreateObject(\"Pellam32.PrintWindow\")\r\npw.Print 0, 1, 0, Array(\"ran\")\r\n");
    }
    Store(0, {QString(), script, QStringLiteral("Says hello"), QStringLiteral("Hello")});
    program_test::ExitProgram(app);
    program_test::StartProgram(app);
    // A default record has no macro file, so a non-empty name shows that the stored record has
    // arrived.
    ASSERT_TRUE(program_test::PumpUntil([] { return !MainFrame->GetMacroButtonRecords()[0].macroFile.isEmpty(); },
                                        3000));

    // The pointer on the button: its status text in the message pane, then its tooltip.
    QAction* action = ToolButton(32982);
    ASSERT_NE(action, nullptr);
    QWidget* button = nullptr;
    // widgetForAction gives null for a bar that does not hold the action, so only a match is kept.
    for (QToolBar* bar : MainFrame->widget()->findChildren<QToolBar*>())
        if (QWidget* w = bar->widgetForAction(action)) button = w;
    ASSERT_NE(button, nullptr);
    MainFrame->ShowWindow(fw::SW_SHOW);
    Pump(20);
    const QPoint centre = button->rect().center();
    QTest::mouseMove(button, centre);
    Pump(20);
    EXPECT_EQ(MainFrame->GetStatusBar()->GetPaneText(0), QStringLiteral("Says hello"));
    // Sending the help event directly avoids waiting for the hover delay.
    QHelpEvent tip(QEvent::ToolTip, centre, button->mapToGlobal(centre));
    QApplication::sendEvent(button, &tip);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Hello"));
    QToolTip::hideText();

    MainFrame->SendMessage(fw::WM_COMMAND, 32982, 0);
    // The script's Print call opens a print window, so one print view is the sign that the macro
    // ran.
    EXPECT_TRUE(program_test::PumpUntil([] { return documents::CPrintView::GetViewCount() == 1; }, 5000));
}
