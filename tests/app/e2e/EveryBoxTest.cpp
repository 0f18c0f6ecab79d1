// Every text and number box of every dialog, sheet and page the menus open keeps a typed
// value whichever road applies it. The rows are found, not listed: each menu item that opens
// a window ("...") is triggered in the real program, its pages are visited and their boxes
// enumerated. For each box the reference is the user who types, leaves the box (Tab) and
// clicks OK; typing and then pressing Enter, clicking OK at once, or clicking Apply (where
// there is one) must leave the same in the reopened dialog. User-interface thread.
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainMenu.h"
#include "app/mainframe/SplashWindow.h"
#include "documents/PellamDoc.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/dialogs/PropertySheet.h"
#include "platform/win32/CLocale.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/CommandIds.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>

namespace every_box {

using namespace program_test;

// Menu items this table does not open, and why.
struct Exclusion
{
    uint32_t command;
    const char* reason;
};
const Exclusion kExclusions[] = {
    {cmd::FileOpen, "the common file dialog: its name box opens a file, it stores no setting"},
    {cmd::FileSaveAs, "the common file dialog: its name box names the file written, it stores no setting"},
    {cmd::ExecuteMacro, "the common file dialog: its name box runs a macro"},
    {cmd::FilePrint, "printing: its boxes describe one print job and are not kept"},
    {fw::ID_FILE_PRINT_SETUP,
     "the page set-up is the toolkit's own printer dialog, which the program does not open "
     "while a test answers its message boxes; its boxes describe the printer"},
    {cmd::HelpOn, "the help window: no box that stores a value"},
};

// Boxes this table does not drive (0: every box of the window), and why.
struct BoxExclusion
{
    uint32_t command;
    fw::UINT box;
    const char* reason;
};
const BoxExclusion kBoxExclusions[] = {
    {0, 0, nullptr}, // none today; the table keeps its shape for the next one
};

const char* BoxExcludedBecause(uint32_t command, fw::UINT box)
{
    for (const BoxExclusion& e : kBoxExclusions)
        if (e.reason && e.command == command && (e.box == box || e.box == 0)) return e.reason;
    return nullptr;
}

const char* ExcludedBecause(uint32_t command)
{
    for (const Exclusion& e : kExclusions)
        if (e.command == command) return e.reason;
    return nullptr;
}

// A row of the table: a menu item that opens a window ("..."), as the program's menu table
// has it, on the camera the program starts with (0: the default one, else the controller type
// of the factory defaults it starts from). The gated camera's rows are the menus whose windows
// change with it (Acquisition, Setup); the avalanche camera's the Acquisition menu, which has its
// gain set-up.
constexpr int kGatedCamera = 15, kAvalancheCamera = 16;
struct Item
{
    uint32_t command;
    int camera;
};

std::vector<Item> WindowCommands()
{
    std::vector<Item> out;
    QString topMenu;
    int depth = 0;
    for (const MainMenuEntry& row : MainMenuTable()) {
        if (row.kind == MenuRow::Popup && depth++ == 0) topMenu = QString::fromLatin1(row.text).remove('&');
        if (row.kind == MenuRow::End) --depth;
        if (row.kind != MenuRow::Item || !row.id || !row.text ||
            !QString::fromLatin1(row.text).contains("..."))
            continue;
        out.push_back({row.id, 0});
        if (topMenu == QLatin1String("Acquisition") || topMenu == QLatin1String("Setup"))
            out.push_back({row.id, kGatedCamera});
        if (topMenu == QLatin1String("Acquisition")) out.push_back({row.id, kAvalancheCamera});
    }
    return out;
}

std::string TestName(const Item& item)
{
    std::string name;
    for (QChar c : MainMenuText(item.command).section(QLatin1Char('\t'), 0, 0))
        if (c.isLetterOrNumber()) name += char(c.toLatin1());
    return name + "_" + std::to_string(item.command) +
           (item.camera == kGatedCamera       ? "_Gated"
            : item.camera == kAvalancheCamera ? "_Avalanche"
                                              : "");
}

// A box: the page it is on (-1 in a dialog) and its control id; a box the window opens
// disabled names the check box or radio button whose click enables it, and the one whose
// click puts the window back (the same check box, the radio button that was on).
struct Box
{
    int page;
    fw::UINT id;
    fw::UINT enabler = 0, restorer = 0;
    int choice = -1,
        formerChoice = -1; // where the switch is a list box: the item that enables, the one that was chosen
};

enum class Road
{
    Reference,
    Enter,
    OkAtOnce,
    Apply
};
const char* RoadName(Road r)
{
    switch (r) {
    case Road::Reference:
        return "Tab then the button";
    case Road::Enter:
        return "Enter";
    case Road::OkAtOnce:
        return "the button at once";
    case Road::Apply:
        return "Apply then OK";
    }
    return "";
}

// The window a menu item opened: a dialog or a sheet.
struct Opened
{
    QPointer<QWidget> widget, top;
    fw::CDialog* dialog = nullptr;
    fw::CPropertySheet* sheet = nullptr;
    bool Alive() const { return widget && widget->isVisible(); }
};

class EveryBox : public ScriptedProgramTest, public ::testing::WithParamInterface<Item>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        QTimer answer; // an intensified camera's start asks how it comes up: it stays safe
        if (GetParam().camera) {
            gatedIni.setFileName(WriteGatedCameraDefaults(GetParam().camera));
            ASSERT_FALSE(gatedIni.fileName().isEmpty());
            answer.setInterval(20);
            QObject::connect(&answer, &QTimer::timeout, [] {
                QWidget* w = QApplication::activeModalWidget();
                if (auto* ask =
                        w ? dynamic_cast<CCameraStateDlg*>(fw::CWnd::FromHandlePermanent(w)) : nullptr)
                    ask->ClickControl(fw::IDOK);
            });
            answer.start();
        }
        ScriptedProgramTest::SetUp();
        answer.stop();
        ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
        // Data windows, an image and a spectrum, so that the processing items are on.
        std::vector<float> pixels(32 * 16);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = float(i % 13);
        const QString spectrum = WriteSpectrum(work, QStringLiteral("line.KXD"),
                                               std::vector<float>(pixels.begin(), pixels.begin() + 64));
        const QString image = WriteFrame(work, QStringLiteral("input.KXD"), 32, 16, X_FLOAT, pixels.data(),
                                         qint64(pixels.size() * sizeof(float)));
        for (const QString& path : {spectrum, image}) {
            CPellamDocMgr::SetFilePrompt(
                [path](QStringList& names, fw::BOOL, const QStringList&, int initial, const QString&) {
                    names = QStringList{path};
                    return initial > 0 ? initial : 1;
                });
            MenuItem(fw::ID_FILE_OPEN)->trigger();
            Pump(30);
        }
        CPellamDocMgr::SetFilePrompt(nullptr);
    }

    // The item as the user finds it on: where the image window leaves it off, with the
    // spectrum's window active.
    static QAction* EnabledItem(uint32_t command)
    {
        QAction* item = MenuItem(command);
        if (item && !item->isEnabled()) {
            const std::vector<CSplitFrame*> windows = DataWindowList::All();
            for (CSplitFrame* frame : windows) {
                MainFrame->MDIActivate(frame);
                Pump(5);
                item = MenuItem(command);
                if (item && item->isEnabled()) break;
            }
        }
        return item && item->isEnabled() ? item : nullptr;
    }
    void TearDown() override
    {
        CloseStrays();
        ScriptedProgramTest::TearDown();
        ClearConfiguration();
        QDir::setCurrent(previousFolder);
        if (!gatedIni.fileName().isEmpty()) gatedIni.remove();
    }

    static QSet<QWidget*> Shown()
    {
        QSet<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) shown.insert(w);
        return shown;
    }

    // The dialog or sheet of a window, also a sheet that lives inside a tool window.
    static Opened Recognise(QWidget* w)
    {
        Opened o;
        if (!w) return o;
        std::vector<QWidget*> candidates{w};
        for (QWidget* child : w->findChildren<QWidget*>())
            candidates.push_back(child);
        for (QWidget* c : candidates) {
            fw::CWnd* wnd = fw::CWnd::FromHandlePermanent(c);
            o.sheet = dynamic_cast<fw::CPropertySheet*>(wnd);
            o.dialog = o.sheet || c != w ? nullptr : dynamic_cast<fw::CDialog*>(wnd);
            if (o.dialog || o.sheet) {
                o.widget = c;
                o.top = w;
                return o;
            }
        }
        return o;
    }

    // Triggers the menu item and runs act on the window it opens, inside its modal loop
    // where it has one. False when no dialog or sheet came up.
    bool WithWindow(uint32_t command, const std::function<void(Opened&)>& act)
    {
        QAction* item = EnabledItem(command);
        if (!item) return false;
        const QSet<QWidget*> before = Shown();
        bool done = false;
        fileDialog = false;
        int waited = 0;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            Opened o;
            if (QWidget* modal = QApplication::activeModalWidget()) o = Recognise(modal);
            if (!o.widget)
                for (QWidget* w : Shown())
                    if (!before.contains(w) && (o = Recognise(w)).widget) break;
            // A window the menu item brought forward again.
            if (!o.widget && ++waited > 40)
                if (QWidget* active = QApplication::activeWindow();
                    active && active != MainFrame->GetSafeHwnd())
                    o = Recognise(active);
            if (!o.widget) {
                // Nothing of ours after two seconds: whatever modal window holds the program
                // (a question, a file chooser) is closed, so the item's command returns.
                if (waited > 400) {
                    if (QWidget* modal = QApplication::activeModalWidget()) {
                        if (auto* qt = qobject_cast<QDialog*>(modal))
                            qt->reject();
                        else
                            modal->close();
                        return;
                    }
                    poll.stop();
                }
                return;
            }
            if (auto* files = dynamic_cast<fw::CFileDialog*>(o.dialog)) {
                fileDialog = true;
                files->GetFileDialog()->reject();
                return;
            }
            poll.stop();
            done = true;
            act(o);
            if (o.Alive()) Dismiss(o);
        });
        poll.start();
        item->trigger();
        PumpUntil([&] { return done || !poll.isActive(); }, 5000);
        poll.stop();
        Pump(5);
        return done;
    }

    // An item the timing generator in use leaves off: each generator Setup > Pulsers... offers
    // is chosen in turn, as the user would, until the item is on. False when none turns it on.
    bool ChooseGeneratorFor(uint32_t command)
    {
        std::vector<fw::UINT> choices;
        WithWindow(cmd::Pulsers, [&](Opened& o) {
            if (!o.dialog) return;
            for (QRadioButton* r : o.dialog->GetSafeHwnd()->findChildren<QRadioButton*>()) {
                const fw::UINT id = fw::CWnd::WidgetCtrlID(r);
                if (o.dialog->GetControl(id) == r && r->isVisible() && r->isEnabled() && !r->isChecked())
                    choices.push_back(id);
            }
        });
        for (fw::UINT choice : choices) {
            WithWindow(cmd::Pulsers, [&](Opened& o) {
                Click(o.dialog, choice);
                if (QPushButton* ok = Button(o, fw::IDOK); ok && o.Alive())
                    QTest::mouseClick(ok, Qt::LeftButton);
                Pump(5);
            });
            CloseStrays();
            if (EnabledItem(command)) return true;
        }
        return false;
    }

    // Cancel, and the close box where there is none.
    static void Dismiss(Opened& o)
    {
        if (!o.Alive()) return;
        if (QPushButton* cancel = Button(o, fw::IDCANCEL);
            cancel && cancel->isVisible() && cancel->isEnabled())
            QTest::mouseClick(cancel, Qt::LeftButton);
        Pump(5);
        if (o.Alive()) (o.top ? o.top : o.widget)->close();
        Pump(5);
        if (o.Alive() && o.dialog && o.dialog->IsInModalLoop()) o.dialog->EndDialog(fw::IDCANCEL);
        if (o.Alive() && o.sheet && o.sheet->IsInModalLoop()) o.sheet->EndDialog(fw::IDCANCEL);
    }

    // Windows a road left behind (a browse it opened, a refused OK).
    static void CloseStrays()
    {
        for (int i = 0; i < 5; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) break;
            Opened o = Recognise(modal);
            if (o.widget)
                Dismiss(o);
            else
                modal->close();
            Pump(5);
        }
    }

    static QPushButton* Button(const Opened& o, fw::UINT id)
    {
        QPushButton* b = o.sheet    ? o.sheet->GetButton(id)
                         : o.dialog ? o.dialog->Control<QPushButton>(id)
                                    : nullptr;
        return b && !b->isHidden() ? b : nullptr;
    }
    // The button that applies the window: OK, or Apply in a tool's sheet that has no OK.
    static fw::UINT Applying(const Opened& o)
    {
        return Button(o, fw::IDOK) ? fw::IDOK : Button(o, fw::ID_APPLY_NOW) ? fw::ID_APPLY_NOW : 0;
    }

    // A window with neither, whose boxes act as typed: the buttons that end what was typed,
    // its action (the default button, which Enter presses) and its Close.
    static std::vector<fw::UINT> OwnButtons(const Opened& o)
    {
        std::vector<fw::UINT> out;
        if (!o.dialog || o.sheet) return out;
        for (QPushButton* b : o.dialog->GetSafeHwnd()->findChildren<QPushButton*>()) {
            const fw::UINT id = fw::CWnd::WidgetCtrlID(b);
            if (!id || o.dialog->GetControl(id) != b || !b->isVisible() || !b->isEnabled()) continue;
            const QString text = b->text().remove(QLatin1Char('&')).trimmed();
            if (b->isDefault())
                out.insert(out.begin(), id);
            else if (id == fw::IDCANCEL || text == QLatin1String("Close"))
                out.push_back(id);
        }
        return out;
    }

    static fw::CDialog* Holder(const Opened& o, int page)
    {
        if (!o.sheet) return o.dialog;
        if (page != o.sheet->GetActiveIndex()) o.sheet->SetActivePage(page);
        Pump(2);
        return o.sheet->GetActiveIndex() == page ? o.sheet->GetPage(page) : nullptr;
    }

    static bool Typable(const QLineEdit* edit)
    {
        return edit && edit->isVisible() && edit->isEnabled() && !edit->isReadOnly();
    }

    // The box, ready to type into: where it is disabled, its switch clicked first.
    static QLineEdit* Edit(const Opened& o, const Box& box)
    {
        fw::CDialog* holder = Holder(o, box.page);
        auto* edit = holder ? holder->Control<QLineEdit>(box.id) : nullptr;
        if (edit && !Typable(edit) && box.enabler) Switch(holder, box.enabler, box.choice);
        return Typable(edit) ? edit : nullptr;
    }

    static void Click(fw::CDialog* holder, fw::UINT id)
    {
        auto* button = holder ? holder->Control<QAbstractButton>(id) : nullptr;
        if (button && button->isVisible() && button->isEnabled()) {
            QTest::mouseClick(button, Qt::LeftButton);
            Pump(2);
        }
    }

    // A check box or radio button clicked, or a list box's item chosen as the user would.
    static void Switch(fw::CDialog* holder, fw::UINT id, int choice)
    {
        if (choice < 0) return Click(holder, id);
        auto* combo = holder ? holder->Control<QComboBox>(id) : nullptr;
        if (combo && combo->isVisible() && combo->isEnabled() && choice < combo->count()) {
            holder->SelectControlItem(id, choice);
            Pump(2);
        }
    }

    // The page's typing boxes, by id: the enabled ones, or those a switch left disabled.
    static std::map<fw::UINT, QLineEdit*> PageEdits(fw::CDialog* holder, bool enabled)
    {
        std::map<fw::UINT, QLineEdit*> out;
        for (QLineEdit* edit : holder->GetSafeHwnd()->findChildren<QLineEdit*>()) {
            const fw::UINT id = fw::CWnd::WidgetCtrlID(edit);
            if (!id || id == fw::IDC_STATIC || holder->GetControl(id) != edit) continue;
            if (!edit->isVisible() || edit->isReadOnly() || edit->isEnabled() != enabled) continue;
            out[id] = edit;
        }
        return out;
    }

    // The boxes of the window: every page visited, each one's typing boxes. Where a page
    // opens with boxes disabled, each of its enabled check boxes and radio buttons is clicked
    // once (and put back) to find the one that enables them.
    static std::vector<Box> Boxes(const Opened& o, int& unreached)
    {
        unreached = 0;
        std::vector<Box> boxes;
        const int pages = o.sheet ? o.sheet->GetPageCount() : 1;
        for (int page = 0; page < pages; ++page) {
            const int at = o.sheet ? page : -1;
            fw::CDialog* holder = Holder(o, at);
            if (!holder) continue;
            for (const auto& [id, edit] : PageEdits(holder, true))
                boxes.push_back({at, id});
            std::map<fw::UINT, QLineEdit*> disabled = PageEdits(holder, false);
            if (disabled.empty()) continue;
            std::vector<QAbstractButton*> switches;
            for (QAbstractButton* b : holder->GetSafeHwnd()->findChildren<QAbstractButton*>())
                if ((qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) &&
                    holder->GetControl(fw::CWnd::WidgetCtrlID(b)) == b)
                    switches.push_back(b);
            for (QPointer<QAbstractButton> b : switches) {
                if (disabled.empty() || !o.Alive() || Holder(o, at) != holder) break;
                if (!b || !b->isVisible() || !b->isEnabled() ||
                    (qobject_cast<QRadioButton*>(b) && b->isChecked()))
                    continue;
                const fw::UINT id = fw::CWnd::WidgetCtrlID(b);
                // What puts the window back: the check box again, or the radio button that was on.
                fw::UINT restorer = id;
                if (qobject_cast<QRadioButton*>(b))
                    for (QRadioButton* r :
                         b->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                        if (r->isChecked() && r->autoExclusive()) restorer = fw::CWnd::WidgetCtrlID(r);
                Click(holder, id);
                for (auto it = disabled.begin(); it != disabled.end();)
                    if (Typable(it->second)) {
                        boxes.push_back({at, it->first, id, restorer});
                        it = disabled.erase(it);
                    } else
                        ++it;
                if (o.Alive() && Holder(o, at) == holder) Click(holder, restorer);
            }
            // Then each item of its list boxes (a unit that brings a box of its own).
            for (QComboBox* c : holder->GetSafeHwnd()->findChildren<QComboBox*>()) {
                const fw::UINT id = fw::CWnd::WidgetCtrlID(c);
                if (disabled.empty() || !o.Alive() || Holder(o, at) != holder) break;
                if (holder->GetControl(id) != c || !c->isVisible() || !c->isEnabled() || c->isEditable())
                    continue;
                const int former = c->currentIndex();
                for (int i = 0; i < c->count() && !disabled.empty(); ++i) {
                    if (i == former) continue;
                    Switch(holder, id, i);
                    for (auto it = disabled.begin(); it != disabled.end();)
                        if (Typable(it->second)) {
                            boxes.push_back({at, it->first, id, id, i, former});
                            it = disabled.erase(it);
                        } else
                            ++it;
                }
                if (o.Alive() && Holder(o, at) == holder && former >= 0) Switch(holder, id, former);
            }
            unreached += int(disabled.size());
            for (const auto& [id, edit] : disabled)
                std::cout << "page " << at << " box " << id
                          << " stays disabled whatever switch is clicked or chosen\n";
        }
        return boxes;
    }

    // A value the box does not hold: the next number; where the box names a file, another
    // file of the same kind; otherwise a fresh name.
    QString Other(const QString& text) const
    {
        const QString t = text.trimmed();
        const QFileInfo file(QFileInfo(t).isAbsolute() ? t : QDir(work.path()).filePath(t));
        if (!t.isEmpty() && file.isFile()) {
            const QString copy =
                file.dir().filePath(file.completeBaseName() + QStringLiteral("2.") + file.suffix());
            QFile::copy(file.filePath(), copy);
            return QFileInfo(t).isAbsolute() ? copy : QFileInfo(copy).fileName();
        }
        if (const auto n = win32::ParseDoubleC(t.toStdString()); n && !t.isEmpty())
            return QString::fromStdString(win32::FormatC("%g", *n + 1));
        return t.isEmpty() ? QStringLiteral("Typed") : t + QStringLiteral("2");
    }

    static void Type(QLineEdit* edit, const QString& text)
    {
        QWidget* window = edit->window();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window, 1000);
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // What the road leaves: the reopened box's text, and whether the window stayed open.
    struct Outcome
    {
        QString shown;
        bool stayedOpen = false;
        bool reached = false;
    };

    // What a road made besides the value (a processing run's output file and window) goes
    // again, so each road starts where the reference did.
    struct Leftovers
    {
        explicit Leftovers(const QTemporaryDir& dir)
            : folder(dir.path()), files(QDir(folder).entryList(QDir::Files)), windows(DataWindowList::All())
        {
        }
        ~Leftovers()
        {
            for (CSplitFrame* frame : std::vector<CSplitFrame*>(DataWindowList::All()))
                if (std::find(windows.begin(), windows.end(), frame) == windows.end())
                    if (CPellamDoc* doc = frame->GetDataDocument()) {
                        doc->SetModifiedFlag(FALSE);
                        doc->OnCloseDocument();
                    }
            Pump(5);
            for (const QString& name : QDir(folder).entryList(QDir::Files))
                if (!files.contains(name)) QFile::remove(QDir(folder).filePath(name));
        }
        QString folder;
        QStringList files;
        std::vector<CSplitFrame*> windows;
    };

    // closer: the button the reference and "at once" roads click (OK, Apply, or the window's own);
    // putBack: the reference road also clicks the box's switch back before it.
    Outcome Drive(uint32_t command, const Box& box, const QString& value, Road road, fw::UINT closer,
                  bool putBack = false)
    {
        Outcome out;
        std::optional<Leftovers> leftovers(std::in_place, work);
        WithWindow(command, [&](Opened& o) {
            QLineEdit* edit = Edit(o, box);
            if (!edit) return;
            out.reached = true;
            Type(edit, value);
            // A window the road opens over the dialog (a browse that Enter pressed, a question
            // of its own) is closed as it comes, so the road returns.
            QTimer strays;
            strays.setInterval(20);
            QObject::connect(&strays, &QTimer::timeout, [&o] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal || modal == o.widget || modal == o.top) return;
                Opened other = Recognise(modal);
                if (auto* files = dynamic_cast<fw::CFileDialog*>(other.dialog))
                    files->GetFileDialog()->reject();
                else if (other.dialog && other.dialog->IsInModalLoop())
                    other.dialog->EndDialog(fw::IDCANCEL);
                else if (auto* qt = qobject_cast<QDialog*>(modal))
                    qt->reject();
                else
                    modal->close();
            });
            strays.start();
            QPushButton* ok = closer ? Button(o, closer) : nullptr;
            switch (road) {
            case Road::Reference:
                QTest::keyClick(edit, Qt::Key_Tab);
                Pump(2);
                if (putBack && box.restorer && o.Alive())
                    Switch(Holder(o, box.page), box.restorer, box.choice < 0 ? -1 : box.formerChoice);
                if (ok && o.Alive()) QTest::mouseClick(ok, Qt::LeftButton);
                break;
            case Road::Enter:
                QTest::keyClick(edit, Qt::Key_Return);
                break;
            case Road::OkAtOnce:
                if (ok) QTest::mouseClick(ok, Qt::LeftButton);
                break;
            case Road::Apply:
                QTest::mouseClick(Button(o, fw::ID_APPLY_NOW), Qt::LeftButton);
                Pump(2);
                if (ok && o.Alive()) QTest::mouseClick(ok, Qt::LeftButton);
                break;
            }
            Pump(5);
            strays.stop();
            out.stayedOpen = o.Alive();
        });
        CloseStrays();
        leftovers.reset();
        WithWindow(command, [&](Opened& o) {
            if (QLineEdit* edit = Edit(o, box)) out.shown = edit->text();
        });
        CloseStrays();
        return out;
    }

    QTemporaryDir work;
    QString previousFolder;
    QFile gatedIni;
    bool fileDialog = false; // the item's window was the common file dialog
};

TEST_P(EveryBox, ATypedValueIsKeptByEnterOkAndApplyAsByLeavingTheBoxThenOk)
{
    const uint32_t command = GetParam().command;
    if (const char* reason = ExcludedBecause(command)) GTEST_SKIP() << reason;
    bool apply = false;
    fw::UINT closer = 0;
    std::vector<fw::UINT> own;
    std::vector<Box> boxes;
    int unreached = 0; // disabled boxes no switch of their page enables
    std::map<std::pair<int, fw::UINT>, QString> original;
    if (MenuItem(command) && !EnabledItem(command) && command != cmd::Pulsers) ChooseGeneratorFor(command);
    const bool opened = WithWindow(command, [&](Opened& o) {
        closer = Applying(o);
        if (!closer) own = OwnButtons(o);
        apply = Button(o, fw::IDOK) && Button(o, fw::ID_APPLY_NOW);
        boxes = Boxes(o, unreached);
        for (const Box& box : boxes)
            if (fw::CDialog* holder = Holder(o, box.page))
                if (auto* edit = holder->Control<QLineEdit>(box.id))
                    original[{box.page, box.id}] = edit->text();
    });
    if (!opened && fileDialog)
        GTEST_SKIP()
            << "the item opens the common file dialog: its name box chooses a file, it stores no setting";
    if (!opened && !MenuItem(command))
        GTEST_SKIP()
            << "the program takes the item out of its menus with this camera and every timing generator";
    if (!opened)
        GTEST_SKIP()
            << "the item is off, or opens no dialog or sheet, with this camera, an image or a spectrum, "
               "and every timing generator";
    if (boxes.empty() && unreached)
        GTEST_SKIP()
            << "the window's " << unreached
            << " boxes are disabled and no check box, radio button or list item of their page enables them";
    if (boxes.empty()) GTEST_SKIP() << "the window has no box to type into";
    if (!closer && own.empty())
        GTEST_SKIP()
            << "the window has no OK, Apply, action or Close button: its boxes act as they are typed";
    // Without OK or Apply, each own button is a road of its own; the first (the default where
    // there is one) is the one Enter is held to.
    std::vector<fw::UINT> closers = closer ? std::vector<fw::UINT>{closer} : own;

    QStringList wrong;
    int driven = 0;
    std::size_t excluded = 0;
    for (const Box& box : boxes) {
        if (const char* reason = BoxExcludedBecause(command, box.id)) {
            std::cout << "box " << box.id << " not driven: " << reason << "\n";
            ++excluded;
            continue;
        }
        const QString before = original[{box.page, box.id}];
        const QString value = Other(before);
        bool reached = false;
        for (std::size_t c = 0; c < closers.size(); ++c) {
            const Outcome reference = Drive(command, box, value, Road::Reference, closers[c]);
            if (!reference.reached) break; // a box the page enables only in another state
            reached = true;
            std::vector<Road> roads{Road::OkAtOnce};
            if (c == 0) roads.push_back(Road::Enter);
            if (apply) roads.push_back(Road::Apply);
            for (Road road : roads) {
                Drive(command, box, before, Road::Reference, closers[c]); // back to where the reference began
                const Outcome got = Drive(command, box, value, road, closers[c]);
                if (got.shown != reference.shown ||
                    (road != Road::Apply && got.stayedOpen != reference.stayedOpen))
                    wrong << QStringLiteral("page %1 box %2, typed \"%3\", button %4: %5 shows \"%6\"%7, "
                                            "Tab then the button \"%8\"%9")
                                 .arg(box.page)
                                 .arg(box.id)
                                 .arg(value)
                                 .arg(closers[c])
                                 .arg(QString::fromLatin1(RoadName(road)), got.shown,
                                      got.stayedOpen ? QStringLiteral(" (stayed open)") : QString(),
                                      reference.shown,
                                      reference.stayedOpen ? QStringLiteral(" (stayed open)") : QString());
            }
        }
        if (!reached) continue;
        ++driven;
        Drive(command, box, before, Road::Reference, closers.front(), true);
    }
    std::cout << boxes.size() << " boxes found ("
              << std::count_if(boxes.begin(), boxes.end(), [](const Box& b) { return b.enabler != 0; })
              << " behind a switch, " << unreached << " left disabled), " << driven
              << " driven on every road, ending by button";
    for (fw::UINT c : closers)
        std::cout << " " << c;
    std::cout << "\n";
    if (excluded == boxes.size()) GTEST_SKIP() << "every box of the window is in the table of exclusions";
    EXPECT_GT(driven, 0);
    EXPECT_EQ(wrong.join(QLatin1Char('\n')).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Menus, EveryBox, ::testing::ValuesIn(WindowCommands()),
                         [](const ::testing::TestParamInfo<Item>& info) { return TestName(info.param); });

} // namespace every_box
