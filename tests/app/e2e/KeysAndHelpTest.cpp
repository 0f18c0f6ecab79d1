// Keys and help in the real program: a shortcut while the splash shows only removes it, the
// access keys of the menus each reach one item, and the toolbar customising dialog's Help
// opens its topic.
#include "app/mainframe/SplashWindow.h"
#include "platform/framework/bars/ToolBarCustomizeDialog.h"
#include "platform/framework/dialogs/HelpWindow.h"
#include "tests/app/e2e/ProgramFixture.h"

#include <QDialog>
#include <QKeySequence>
#include <QPushButton>
#include <QtTest/QTest>
#include <map>

namespace {

using namespace program_test;

class KeysAndHelp : public ProgramTest
{
protected:
    void TearDown() override
    {
        if (QWidget* help = fw::HelpService::Window()) help->close();
        ProgramTest::TearDown();
    }

    QWidget* ActiveMain()
    {
        // The main window has the keyboard; the splash over it never takes it.
        QWidget* main = MainFrame->GetSafeHwnd();
        main->activateWindow();
        QApplication::setActiveWindow(main);
        EXPECT_TRUE(QTest::qWaitForWindowActive(main));
        EXPECT_EQ(QApplication::activeWindow(), main);
        return main;
    }
};

QWidget* HelpShown()
{
    QWidget* help = fw::HelpService::Window();
    return help && help->isVisible() ? help : nullptr;
}

// The key a menu item's text gives it, as the menu reads it; 0 for none.
int AccessKey(const QAction* a)
{
    return QKeySequence::mnemonic(a->text())[0].key();
}

TEST_F(KeysAndHelp, AShortcutWhileTheSplashShowsOnlyRemovesTheSplash)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Shortcuts of the main window: they come as no key press, so the splash's message hook
    // never saw them.
    const Case cases[] = {{"F1", Qt::Key_F1, Qt::NoModifier}, {"Alt+F", Qt::Key_F, Qt::AltModifier}};
    for (const Case& c : cases) {
        // The start's splash, or one shown as the start shows it; held until the key comes.
        if (!CurrentSplash()) ShowSplash(MainFrame);
        ASSERT_NE(CurrentSplash(), nullptr) << c.name;
        CurrentSplash()->KillTimer(CSplashWindow::kTimerId);
        QTest::keyClick(ActiveMain(), c.key, c.modifiers);
        Pump(20);
        EXPECT_EQ(CurrentSplash(), nullptr) << c.name << " left the splash up";
        EXPECT_EQ(HelpShown(), nullptr) << c.name << " opened Help";
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.name << " opened a menu";
        if (QWidget* help = HelpShown()) help->close();
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        Pump(10);
    }
    // With the splash gone, F1 is Help again.
    QTest::keyClick(ActiveMain(), Qt::Key_F1);
    Pump(20);
    EXPECT_NE(HelpShown(), nullptr);
}

TEST_F(KeysAndHelp, TheCustomizeToolbarsHelpButtonOpensItsTopic)
{
    // A click while the splash shows only removes it.
    ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    QString shown;
    bool seen = false;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        auto* dialog =
            w ? dynamic_cast<fw::CToolBarCustomizeDialog*>(fw::CWnd::FromHandlePermanent(w)) : nullptr;
        if (!dialog) return;
        user.stop();
        seen = true;
        auto* help = dialog->Control<QPushButton>(fw::CToolBarCustomizeDialog::IDC_HELPBUTTON);
        if (help) QTest::mouseClick(help, Qt::LeftButton);
        Pump(10);
        if (HelpShown()) shown = fw::HelpService::CurrentPage();
        if (QWidget* window = HelpShown()) window->close();
        dialog->ClickControl(fw::IDOK);
    });
    user.start();
    QAction* item = MenuItem(32843);
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    user.stop();
    ASSERT_TRUE(seen) << "Setup > Custom Toolbar opened no dialog";
    EXPECT_EQ(shown, QStringLiteral("dialogs.html#dlg-1135")) << "Help opened no topic, or another";
}

// Alt+P and the letter a Process item underlines runs that item: Cross Section and
// Statistics, Image Math and Smoothing, Image Orientation and Cross Section each have a
// letter of their own. Every menu of the bar gives each letter to one item.
TEST_F(KeysAndHelp, EachAccessKeyOfAMenuReachesOneItem)
{
    ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    std::vector<uint16_t> pixels(32 * 16, 5);
    const QString path = WriteFrame(folder, QStringLiteral("keys.kxd"), 32, 16, X_SHORT, pixels.data(),
                                    qint64(pixels.size() * sizeof(uint16_t)));
    ASSERT_NE(app->OpenDocumentFile(path), nullptr);
    Pump(20);

    // Whatever window an item opens is closed again.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    closer.start();
    struct Case
    {
        Qt::Key key;
        fw::UINT id;
    };
    const Case cases[] = {
        {Qt::Key_M, 32884}, // Image Math
        {Qt::Key_O, 32887}, // Image Orientation
        {Qt::Key_N, 32834}, // Smoothing
        {Qt::Key_I, 32826}, // Cross Section
        {Qt::Key_T, 32835}, // Statistics
    };
    for (const Case& c : cases) {
        QTest::keyClick(ActiveMain(), Qt::Key_P, Qt::AltModifier);
        Pump(20);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "Alt+P opened no menu";
        ASSERT_EQ(menu->title(), QStringLiteral("&Process"));
        fw::UINT reached = 0;
        std::vector<QMetaObject::Connection> watched;
        for (QAction* a : menu->actions())
            watched.push_back(QObject::connect(a, &QAction::triggered, menu,
                                               [&reached, a] { reached = fw::ActionCommandId(a); }));
        QTest::keyClick(menu, c.key);
        Pump(20);
        EXPECT_EQ(reached, c.id) << "Alt+P, " << QKeySequence(c.key).toString().toStdString();
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        // A window the item left open (Image Orientation's is modeless) goes too.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != MainFrame->GetSafeHwnd() && qobject_cast<QDialog*>(w)) w->close();
        for (const QMetaObject::Connection& c : watched)
            QObject::disconnect(c);
        Pump(10);
    }
    closer.stop();

    // The bar's menus as the program fills them when they open.
    std::function<void(QMenu*)> check = [&](QMenu* menu) {
        emit menu->aboutToShow();
        std::map<int, QString> keys;
        for (QAction* a : menu->actions()) {
            if (!a->isVisible() || a->isSeparator()) continue;
            if (const int key = AccessKey(a)) {
                auto [it, fresh] = keys.emplace(key, a->text());
                EXPECT_TRUE(fresh) << menu->title().toStdString() << ": " << a->text().toStdString()
                                   << " and " << it->second.toStdString() << " share a key";
            }
            if (a->menu()) check(a->menu());
        }
    };
    for (QAction* top : MainFrame->GetMenuBar()->actions())
        if (top->menu()) check(top->menu());
}

} // namespace
