// Macro > Execute Macro as a user runs a macro by typing its path: the name typed key by
// key into the file dialog and Enter pressed, or Open clicked once. The name's completion list goes with the
// dialog: nothing stays over the program while the macro runs to take the next click.
#include "app/application/AppServices.h"
#include "automation/macros/MacroDoc.h"
#include "experiment/ExpSettings.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/common/TestEnv.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

namespace {

using automation::CMacroDoc;
using program_test::ScriptedProgramTest;

class ExecuteMacroTyped : public ScriptedProgramTest
{
};

// The completion lists on screen: a list shown as a popup window.
int PopupsShown()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowFlags() & Qt::Popup) == Qt::Popup &&
            qobject_cast<QAbstractItemView*>(w))
            ++n;
    return n + (QApplication::activePopupWidget() ? 1 : 0);
}

TEST_F(ExecuteMacroTyped, TheNamesCompletionListGoesWithTheDialogAtEnter)
{
    // The macro runs until the test has looked: it waits for an exposure the test sets.
    const QString path = folder.filePath(QStringLiteral("typed.vbs"));
    lumetra::test::WriteText(path.toStdString(),
                             "Dim exp, limit\r\n"
                             "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                             "exp.SetParam EXP_EXPOSURE, 1.5\r\n"
                             "limit = DateAdd(\"s\", 60, Now)\r\n"
                             "Do While exp.GetParam(EXP_EXPOSURE) = 1.5 And Now < limit\r\n"
                             "Loop\r\n"
                             "MsgBox \"ended \" & (Now < limit)\r\n");
    // Another macro beside it, so that the typed folder offers more than one completion.
    lumetra::test::WriteText(folder.filePath(QStringLiteral("typed2.vbs")).toStdString(), "\r\n");

    bool typed = false, listed = false, looked = false;
    int shownAtStart = -1, shownOnceListed = -1;
    QFileSystemModel* model = nullptr;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!typed) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!edit) return;
                model = dialog->findChild<QFileSystemModel*>();
                // Tied to the test's timer: the dialog's model outlives the test (its
                // deletion waits for an event loop) and reports the folder's removal later.
                if (model)
                    QObject::connect(model, &QFileSystemModel::directoryLoaded, &user,
                                     [&](const QString& loaded) {
                                         if (QDir(loaded) == QDir(folder.path())) listed = true;
                                     });
                typed = true;
                QApplication::setActiveWindow(dialog);
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, path);
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : edit,
                                Qt::Key_Return);
                return;
            }
            return;
        }
        if (!CMacroDoc::AnyRunning() || looked) return;
        if (shownAtStart < 0) shownAtStart = PopupsShown();
        // The folder's listing comes in while the macro runs: a list hidden for want of it
        // would come up again then.
        if (model && !listed && model->index(folder.path()).isValid() &&
            !model->canFetchMore(model->index(folder.path())))
            listed = true;
        if (!listed) return;
        program_test::Pump(50);
        shownOnceListed = PopupsShown();
        looked = true;
        if (CExpSettings* settings = appsvc::ExperimentSettings())
            settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.25);
    });
    user.start();
    QAction* item = program_test::MenuItem(32804);
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    user.stop();
    program_test::Pump(5);
    EXPECT_TRUE(typed) << "no file dialog";
    EXPECT_EQ(boxes.Log().empty() ? std::string() : boxes.Log().back().text.toStdString(), "ended True");
    EXPECT_EQ(shownAtStart, 0) << "a list stayed over the program as the macro started";
    EXPECT_EQ(shownOnceListed, 0) << "a list came up over the program while the macro ran";
}

// Open clicked once while the typed name's completion list shows runs the macro: the click
// closes the list and goes on to the button.
TEST_F(ExecuteMacroTyped, OneClickOnOpenRunsTheMacroWhileTheCompletionListShows)
{
    const QString path = folder.filePath(QStringLiteral("clicked.vbs"));
    lumetra::test::WriteText(path.toStdString(), "MsgBox \"ran\"\r\n");
    lumetra::test::WriteText(folder.filePath(QStringLiteral("clicked2.vbs")).toStdString(), "\r\n");

    enum class Step
    {
        Typing,
        Listing,
        Clicked,
        Gone
    } step = Step::Typing;
    bool listShown = false;
    int clicks = 0;
    QPointer<QFileDialog> dialog;
    QElapsedTimer typedAt;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        switch (step) {
        case Step::Typing:
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QFileDialog*>(w);
                auto* edit =
                    d && d->isVisible() ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
                if (!edit) continue;
                dialog = d;
                QApplication::setActiveWindow(d);
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, path);
                typedAt.start();
                step = Step::Listing;
                return;
            }
            return;
        case Step::Listing: {
            // The list comes up once the folder's listing is in (a guard, not a pace).
            listShown = PopupsShown() > 0;
            if (!listShown && typedAt.elapsed() < 30000) return;
            auto* box = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
            QPushButton* open = box ? box->button(QDialogButtonBox::Open) : nullptr;
            if (!open) return;
            ++clicks;
            step = Step::Clicked;
            // Through the dialog's window, as the pointer's click comes: a list showing takes it.
            QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                              open->mapTo(dialog, open->rect().center()));
            return;
        }
        case Step::Clicked:
            // One click: whatever it did is done; a dialog still up waits for a second one.
            step = Step::Gone;
            if (dialog && dialog->isVisible()) dialog->reject();
            return;
        case Step::Gone:
            return;
        }
    });
    user.start();
    QAction* item = program_test::MenuItem(32804);
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    user.stop();
    program_test::Pump(5);
    EXPECT_TRUE(listShown) << "the completion list never showed";
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(boxes.Log().empty() ? std::string() : boxes.Log().back().text.toStdString(), "ran")
        << "one click on Open did not run the macro";
}

} // namespace
