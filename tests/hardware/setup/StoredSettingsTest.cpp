// Every value the set-up sheets and the camera dialogs keep, as a user sets it: each control
// of each page of Setup > Hardware and Acquisition > Experiment Setup (found by its id on the
// page, not listed here) and of the camera dialogs is given a value other than
// the one it shows, OK; the program exits and starts again (a new controller table, as a new
// process has); every control reads back what it showed after OK. A control whose value is
// kept in no stored row comes back as its default and fails. The stored rows themselves
// (the program's registry key, set-up and profile) come back written as they were read. A
// set-up file saved from the pages brings back what they showed then, once they were given
// other values.
#include "acquisition/dialogs/CameraStateDlg.h"
#include "acquisition/dialogs/DlgTemp430.h"
#include "acquisition/dialogs/OnlineExposureDlg.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/ppExpSetLdSv.h"
#include "experiment/setup/ppExpSetROI.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ControllerTable.h"
#include "hardware/setup/PpHWSetAddRemove.h"
#include "hardware/setup/PpHwInterface.h"
#include "hardware/setup/PsHWSetupWizard.h"
#include "tests/hardware/setup/HwSetupFixture.h"
#include "ui/CommandIds.h"
#include "ui/InputHelpers.h"

#include <QAbstractSlider>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <algorithm>
#include <set>

namespace {

// Page title / control id -> what the control shows.
using Shown = std::map<std::string, std::string>;

class StoredSettings : public HwSetupSheet
{
protected:
    void TearDown() override
    {
        if (CpsExpSet* open = CpsExpSet::OpenSheet()) open->DestroyWindow();
        CpsExpSet::SetBrowseHandler({});
        Pump(10);
        EmptyTable();
        OnlyControllerOne();
        HwSetupSheet::TearDown();
    }
    // File > Exit and a new start: the controller table goes with the process. A gated camera
    // asks how to come up; the user restores the last settings.
    void Restart()
    {
        Stop();
        EmptyTable();
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (auto* asked = dynamic_cast<CCameraStateDlg*>(fw::CWnd::FromHandle(QApplication::activeModalWidget()))) {
                asked->ClickControl(CCameraStateDlg::IDC_RESTORE_LAST);
                asked->ClickControl(fw::IDOK);
            }
        });
        answer.start();
        Start();
    }

    // The controls of a page that show a value the user sets, by id, in the page's order.
    static std::vector<std::pair<fw::UINT, QWidget*>> ValueControls(fw::CDialog* page)
    {
        std::vector<std::pair<fw::UINT, QWidget*>> out;
        QWidget* window = page->GetSafeHwnd();
        if (!window) return out;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const fw::UINT id = fw::CWnd::WidgetCtrlID(w);
            if (!id || page->GetControl(id) != w || !w->isVisibleTo(window)) continue;
            auto* edit = qobject_cast<QLineEdit*>(w);
            if ((edit && !edit->isReadOnly()) || qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
                qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w))
                out.emplace_back(id, w);
        }
        return out;
    }
    static std::string ValueOf(QWidget* w)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
        if (auto* box = qobject_cast<QComboBox*>(w)) return box->currentText().toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->isChecked() ? "on" : "off";
        if (auto* slider = qobject_cast<QAbstractSlider*>(w)) return std::to_string(slider->value());
        return {};
    }
    static std::string Key(fw::CPropertySheet* sheet, int index, fw::UINT id)
    {
        return sheet->GetPage(index)->GetCaption().toStdString() + " / " + std::to_string(id);
    }
    static fw::CDialog* ShowPage(fw::CPropertySheet* sheet, int index)
    {
        sheet->SetActivePage(index);
        Pump(5);
        return dynamic_cast<fw::CDialog*>(sheet->GetPage(index));
    }
    // What every page of the sheet shows.
    static Shown Read(fw::CPropertySheet* sheet)
    {
        Shown out;
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            if (fw::CDialog* page = ShowPage(sheet, i))
                for (const auto& [id, w] : ValueControls(page))
                    out[Key(sheet, i, id)] = ValueOf(w);
        return out;
    }
    static Shown Read(fw::CDialog* dialog, const std::string& name)
    {
        Shown out;
        for (const auto& [id, w] : ValueControls(dialog))
            out[name + " / " + std::to_string(id)] = ValueOf(w);
        return out;
    }

    // Types over the whole text key by key and leaves the box with Tab, as a user does.
    static void Type(QLineEdit* box, const QString& text)
    {
        QWidget* window = box->window();
        if (!window->isActiveWindow()) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        }
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
        Pump(2);
    }
    // Gives the control a value other than the one it shows, as the user would; false when
    // none it was offered was taken. A typed number counts once the page, shown again (reshow),
    // shows it: a box keeps what was typed past its range until then. A page that refuses to be
    // left keeps the user on the refused value (reshow answers false): the next one is typed.
    bool Change(fw::CDialog* page, fw::UINT id, QWidget* w, const std::function<bool()>& reshow = {})
    {
        const std::string before = ValueOf(w);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            const QString text = edit->text().trimmed();
            QStringList tries;
            bool isNumber = false;
            const double number = text.toDouble(&isNumber);
            if (isNumber && !text.contains(QLatin1Char('.')))
                for (long long step : {2LL, -2LL, 1LL, -1LL, 10LL, -10LL})
                    tries << QString::number(static_cast<long long>(number) + step);
            else if (isNumber)
                for (double step : {1.5, -1.5, 0.25, -0.25})
                    tries << QString::number(number + step);
            else
                tries << file << QStringLiteral("kept");
            for (const QString& t : tries) {
                Type(edit, t);
                if (reshow && !reshow()) continue;
                QWidget* shown = page->GetControl(id);
                if (shown && ValueOf(shown) != before) return true;
            }
            return false;
        }
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            if (box->count() < 2) return false;
            page->SelectControlItem(id, (box->currentIndex() + 1) % box->count());
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            // The group's value changes by one of its other buttons.
            if (radio->isChecked()) return true;
            page->ClickControl(id);
        } else if (qobject_cast<QCheckBox*>(w)) {
            page->ClickControl(id);
        } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
            slider->setFocus();
            QTest::keyClick(slider, Qt::Key_PageUp);
        }
        Pump(2);
        return ValueOf(w) != before;
    }
    // Changes every enabled value control of the page once, taking the ones a change
    // enables too; skip names the controls that choose rather than keep a value.
    void ChangeEvery(fw::CPropertySheet* sheet, int index, const std::set<std::string>& skip)
    {
        std::set<fw::UINT> done;
        for (bool again = true; again;) {
            again = false;
            fw::CDialog* page = ShowPage(sheet, index);
            if (!page) return;
            // The ROI page's boxes are a region typed before STORE, not stored values; a region
            // STORE refuses keeps the sheet on its box (their checks: ExpSetupRoiPageTest).
            const bool regionBoxes = dynamic_cast<CppExpSetROI*>(page) != nullptr;
            for (const auto& [id, w] : ValueControls(page)) {
                if (done.count(id) || !w->isEnabled() || skip.count(Key(sheet, index, id))) continue;
                if (regionBoxes && qobject_cast<QLineEdit*>(w)) continue;
                done.insert(id);
                auto reshow = [&] {
                    const int other = index == 0 ? 1 : 0;
                    sheet->SetActivePage(other);
                    Pump(2);
                    const bool left = sheet->GetActiveIndex() == other;
                    sheet->SetActivePage(index);
                    Pump(2);
                    return left;
                };
                if (!Change(page, id, w, reshow)) unchanged.push_back(Key(sheet, index, id));
                again = true;
                break; // a change may rebuild the page: enumerate afresh
            }
        }
    }

    // Setup > Hardware from the menu; body runs on the open sheet, then OK.
    void OnHardware(const std::function<void(CpsHwSetup&)>& body)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* sheet = dynamic_cast<CpsHwSetup*>(fw::CWnd::FromHandle(QApplication::activeModalWidget()));
            ASSERT_NE(sheet, nullptr);
            seen = true;
            body(*sheet);
            sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
        });
        MainFrame->SendMessage(fw::WM_COMMAND, cmd::HardwareSetup, 0);
        Pump(20);
        EXPECT_TRUE(seen) << "Hardware Setup did not open";
    }
    CpsExpSet* OpenExperiment()
    {
        MainFrame->SendMessage(fw::WM_COMMAND, cmd::ExperimentSetup, 0);
        Pump(50);
        return CpsExpSet::OpenSheet();
    }
    static void Close(fw::CPropertySheet* sheet, fw::UINT button)
    {
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(button, fw::BN_CLICKED), 0);
        Pump(20);
    }
    Shown ReadHardware()
    {
        Shown out;
        OnHardware([&](CpsHwSetup& sheet) { out = Read(&sheet); });
        return out;
    }
    Shown ReadExperiment()
    {
        CpsExpSet* sheet = OpenExperiment();
        if (!sheet) return {};
        Shown out = Read(sheet);
        Close(sheet, fw::IDCANCEL);
        return out;
    }
    // A camera dialog of the menus or the toolbar that sends what it shows with a button.
    struct CameraDialog
    {
        const char* name;
        fw::UINT command;
        std::function<fw::CDialog*()> open; // the dialog the command opened
        fw::UINT send, close;
    };
    // Exposure / Intensity is not among them: its one value here is the Main page's exposure
    // (its video sliders are off without video output), and closing it applies that exposure
    // in seconds, so reading it would change the unit the Main page shows.
    static const std::vector<CameraDialog>& CameraDialogs()
    {
        static const std::vector<CameraDialog> dialogs = {
            {"Detector Temperature", cmd::DetectorTemperature, [] { return CDlgTemp430::ProgramDialog(); },
             CDlgTemp430::IDC_SET_TEMP, fw::IDOK},
            {"Online Exposure", cmd::OnlineExposure, [] { return COnlineExposureDlg::Current(); }, fw::IDOK,
             fw::IDCANCEL},
        };
        return dialogs;
    }
    // The menu item or toolbar button of the command, its state brought up to date.
    static QAction* CommandAction(fw::UINT id)
    {
        std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
            emit menu->aboutToShow();
            for (QAction* a : menu->actions())
                if (QAction* found = a->menu() ? find(a->menu()) : fw::ActionCommandId(a) == id ? a : nullptr)
                    return found;
            return nullptr;
        };
        for (QAction* top : MainFrame->GetMenuBar()->actions())
            if (QMenu* menu = top->menu())
                if (QAction* found = find(menu)) return found;
        for (QToolBar* bar : MainFrame->widget()->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (fw::ActionCommandId(a) == id) return a;
        return nullptr;
    }
    // Opens the dialog by its menu item or button; null while the command is off.
    static fw::CDialog* Open(const CameraDialog& d)
    {
        Pump(5);
        QAction* action = CommandAction(d.command);
        if (!action || !action->isEnabled()) return nullptr;
        action->trigger();
        Pump(20);
        return d.open();
    }
    static void Press(fw::CDialog* dialog, fw::UINT button)
    {
        dialog->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(button, fw::BN_CLICKED), 0);
        Pump(10);
    }
    Shown ReadAll()
    {
        Shown out = ReadHardware();
        out.merge(ReadExperiment());
        for (const CameraDialog& d : CameraDialogs())
            if (fw::CDialog* dialog = Open(d)) {
                out.merge(Read(dialog, d.name));
                Press(dialog, d.close);
            }
        return out;
    }
    // What differs between two readings, one line per control.
    static std::vector<std::string> Differences(const Shown& want, const Shown& got)
    {
        std::vector<std::string> out;
        for (const auto& [key, value] : want) {
            const auto it = got.find(key);
            const std::string seen = it == got.end() ? "(not shown)" : it->second;
            if (seen != value) out.push_back(key + ": '" + value + "' came back as '" + seen + "'");
        }
        return out;
    }
    static std::map<std::string, std::vector<uint8_t>> StoredRows()
    {
        std::map<std::string, std::vector<uint8_t>> out;
        win32::RegKey key;
        if (key.Open(win32::HKEY_CURRENT_USER, "Software\\Quillan") == win32::ERROR_SUCCESS)
            Flatten(key.Get(), "", out);
        return out;
    }

    // A button of the Experiment Setup's Load/Save page, the page shown first.
    static void OnLoadSave(CpsExpSet* sheet, fw::UINT button)
    {
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<CppExpSetLdSv*>(sheet->GetPage(i))) {
                sheet->SetActivePage(i);
                Pump(5);
                EXPECT_TRUE(page->ClickControl(button)) << button;
                return;
            }
        ADD_FAILURE() << "no Load/Save page";
    }
    // Setup > Hardware, Controller/Camera page: the type chosen in its list, OK, and a new start.
    void ChooseType(int type)
    {
        OnHardware([&](CpsHwSetup& sheet) {
            fw::CDialog* page = sheet.ControllerPage();
            ASSERT_TRUE(sheet.SetActivePage(sheet.ControllerPage()));
            fw::CComboBox types = page->ComboBox(376);
            for (int i = 0; i < types.GetCount(); ++i)
                if (int(types.GetItemData(i)) == type && types.GetCurSel() != i) page->SelectControlItem(376, i);
        });
        Restart();
        ControllerFunctionTable* controller = GetCurrentController();
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(controller->GetControllerType(controller), type);
    }
    // Types a number past each end of its range into every number box of the page, as a user
    // reaching for the largest (end > 0) or smallest value: the box keeps it to the range.
    // The ROI page's boxes are a region typed before STORE, not stored values.
    void TypeRangeEnd(fw::CPropertySheet* sheet, int index, int end)
    {
        std::set<fw::UINT> done;
        for (bool again = true; again;) {
            again = false;
            fw::CDialog* page = ShowPage(sheet, index);
            if (!page || dynamic_cast<CppExpSetROI*>(page)) return;
            for (const auto& [id, w] : ValueControls(page)) {
                auto* edit = qobject_cast<QLineEdit*>(w);
                bool number = false;
                if (!edit || done.count(id) || !w->isEnabled()) continue;
                edit->text().trimmed().toDouble(&number);
                if (!number) continue;
                done.insert(id);
                Type(edit, end > 0 ? QStringLiteral("999999999") : QStringLiteral("-999999999"));
                sheet->SetActivePage(index == 0 ? 1 : 0);
                Pump(2);
                again = true;
                break; // a value may rebuild the page: enumerate afresh
            }
        }
    }
    // Setup > Hardware with controller number n chosen in the Controller page's list, OK: n
    // is the current controller from then on. The sheet opened again comes up on it.
    void MakeCurrent(int n)
    {
        OnHardware([&](CpsHwSetup& sheet) {
            if (sheet.ControllerNumber() == n) return;
            ASSERT_TRUE(sheet.SetActivePage(sheet.ControllerPage()));
            fw::CDialog* page = sheet.ControllerPage();
            fw::CComboBox numbers = page->ComboBox(5599);
            for (int i = 0; i < numbers.GetCount(); ++i)
                if (int(numbers.GetItemData(i)) == n) page->SelectControlItem(5599, i);
            ASSERT_EQ(sheet.ControllerNumber(), n);
        });
        ControllerFunctionTable* current = GetCurrentController();
        ASSERT_NE(current, nullptr);
        ASSERT_EQ(hw::EntryOf(current), n);
    }
    // What the Hardware Setup shows for controller n, the sheet opened on it.
    Shown ReadHardwareOf(int n)
    {
        MakeCurrent(n);
        return ReadHardware();
    }
    QTemporaryDir folder;
    QString file; // an existing file for the boxes that name one
    std::vector<std::string> unchanged;
};

// The table runs on each type of controller the Controller/Camera page offers, chosen there.
class StoredSettingsOf : public StoredSettings, public ::testing::WithParamInterface<int>
{
};

TEST_P(StoredSettingsOf, EveryValueOfThePagesComesBackAsSetAfterARestartAndFromASetupFile)
{
    const int type = GetParam();
    ChooseType(type);

    file = folder.filePath(QStringLiteral("dark.kxd"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const Shown defaults = ReadAll();
    ASSERT_FALSE(defaults.empty());

    // The controller's type: another type is another controller, whose pages and values
    // the table would then cover instead of the default one's. The interface is chosen as the
    // one with a DMA channel, so that its box is on the page too.
    const std::set<std::string> skip = {"Controller/Camera / 376", "Interface / 564"};
    OnHardware([&](CpsHwSetup& sheet) {
        CppHwInterface* page = sheet.InterfacePage();
        if (!page || !sheet.SetActivePage(page)) return;
        if (SelectComboItemByData(page->ComboBox(564), 17))
            page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(564, fw::CBN_SELCHANGE), 0);
    });
    // Pages a change offers (the custom chip and timing) come with the sheet's next opening.
    std::set<QString> visited;
    for (int opening = 0; opening < 2; ++opening)
        OnHardware([&](CpsHwSetup& sheet) {
            for (int i = 0; i < sheet.GetPageCount(); ++i)
                if (visited.insert(sheet.GetPage(i)->GetCaption()).second) ChangeEvery(&sheet, i, skip);
        });
    // The camera dialogs after the hardware set-up (a new chip brings its own temperature) and
    // before the Experiment Setup, whose Main page sets the exposure they send. Each value is
    // given and sent with the dialog's button.
    for (const CameraDialog& d : CameraDialogs()) {
        fw::CDialog* dialog = Open(d);
        if (!dialog) continue; // a camera without it
        for (const auto& [id, w] : ValueControls(dialog))
            if (w->isEnabled()) {
                if (!Change(dialog, id, w)) unchanged.push_back(d.name + std::string(" / ") + std::to_string(id));
                Press(dialog, d.send);
            }
        Press(dialog, d.close);
    }
    CpsExpSet* experiment = OpenExperiment();
    ASSERT_NE(experiment, nullptr);
    for (int i = 0; i < experiment->GetPageCount(); ++i)
        ChangeEvery(experiment, i, skip);
    Close(experiment, fw::IDOK);
    ASSERT_EQ(CpsExpSet::OpenSheet(), nullptr)
        << "OK refused: " << (boxes.Log().empty() ? std::string() : boxes.Log().back().text.toStdString());
    EXPECT_EQ(unchanged, std::vector<std::string>{}) << "controls no new value was taken by";

    const Shown afterOk = ReadAll();
    // Every page and dialog shows a value the user set.
    const auto set = Differences(afterOk, defaults);
    std::set<std::string> pages;
    for (const auto& [key, value] : afterOk)
        pages.insert(key.substr(0, key.find(" / ")));
    for (const std::string& page : pages)
        EXPECT_TRUE(std::ranges::any_of(set, [&](const std::string& d) { return d.starts_with(page + " / "); }))
            << page << ": nothing was set";

    Restart();
    const auto rows = StoredRows();
    const Shown afterRestart = ReadAll();
    EXPECT_EQ(Differences(afterOk, afterRestart), std::vector<std::string>{});

    // What was read at the start is written back at the exit as it was.
    Restart();
    const auto again = StoredRows();
    std::vector<std::string> rowFaults;
    for (const auto& [name, data] : rows)
        if (!again.count(name) || again.at(name) != data) rowFaults.push_back(name);
    EXPECT_EQ(rowFaults, std::vector<std::string>{});

    // ---- A set-up file saved from the Load/Save page and loaded there.
    const QString setupFile = folder.filePath(QStringLiteral("kept"));
    CpsExpSet::SetBrowseHandler([&](int, bool, const QString&, const QString&) { return setupFile; });
    experiment = OpenExperiment();
    ASSERT_NE(experiment, nullptr);
    const Shown saved = Read(experiment);
    OnLoadSave(experiment, CppExpSetLdSv::IDC_SAVE);
    Close(experiment, fw::IDCANCEL);
    ASSERT_TRUE(QFileInfo::exists(setupFile + QStringLiteral(".EXS")));
    // Every page given other values again; then the file brings back the ones it held.
    experiment = OpenExperiment();
    ASSERT_NE(experiment, nullptr);
    for (int i = 0; i < experiment->GetPageCount(); ++i)
        ChangeEvery(experiment, i, skip);
    Close(experiment, fw::IDOK);
    experiment = OpenExperiment();
    ASSERT_NE(experiment, nullptr);
    const Shown fresh = Read(experiment);
    fw::MessageBoxService::QueueAnswer(fw::IDYES); // load over the values shown
    OnLoadSave(experiment, CppExpSetLdSv::IDC_LOAD);
    const Shown loaded = Read(experiment);
    // Saved again, the file's fields hold what the first file held.
    const QString resaved = folder.filePath(QStringLiteral("again"));
    CpsExpSet::SetBrowseHandler([&](int, bool, const QString&, const QString&) { return resaved; });
    OnLoadSave(experiment, CppExpSetLdSv::IDC_SAVE);
    Close(experiment, fw::IDOK);
    auto bytes = [](const QString& path) {
        QFile f(path + QStringLiteral(".EXS"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray first = bytes(setupFile), second = bytes(resaved);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_EQ(first.size(), second.size());
    std::vector<int> offsets;
    for (int i = 0; i < first.size(); ++i)
        if (first[i] != second[i]) offsets.push_back(i);
    EXPECT_EQ(offsets, std::vector<int>{});
    // The file has no field for the photon estimation switch: a load leaves the program's own.
    const std::set<std::string> notInTheFile = {"Processes / 2531"};
    std::vector<std::string> faults;
    for (const std::string& d : Differences(saved, loaded))
        if (!notInTheFile.count(d.substr(0, d.find(':')))) faults.push_back(d);
    EXPECT_EQ(faults, std::vector<std::string>{});
    // The pages showed other values in most boxes: the load brought them back.
    EXPECT_GT(Differences(saved, fresh).size(), 30u);
    for (const std::string& key : notInTheFile)
        if (saved.count(key) && fresh.count(key)) {
            EXPECT_NE(saved.at(key), fresh.at(key)) << key << " was not set: the exception hides nothing";
        }
}

// Two controllers of one type on two cards, the second added on the Add/Remove page: every
// number box of the first set to the top of its range, of the second to the bottom. No value
// the first keeps reaches the second, and after a restart each shows its own, the ends
// included (a row stored in 16 bits gave Number of Blocks 1000 for 100000).
TEST_F(StoredSettings, EachOfTwoControllersKeepsItsOwnValuesAtTheEndsOfTheirRangesThroughARestart)
{
    TwoCardMachine();
    OnHardware([&](CpsHwSetup& sheet) {
        CppHWSetAddRemove* add = sheet.AddRemovePage();
        ASSERT_NE(add, nullptr);
        ASSERT_TRUE(sheet.SetActivePage(add));
        fw::MessageBoxService::QueueAnswer(fw::IDYES);
        QTimer::singleShot(0, [] {
            CPsHWSetupWizard* w = CPsHWSetupWizard::Running();
            ASSERT_NE(w, nullptr);
            w->PressButton(fw::ID_WIZNEXT);
            auto* types = dynamic_cast<fw::CDialog*>(w->GetActivePage());
            ASSERT_TRUE(SelectComboItemByData(types->ComboBox(376), 10));
            types->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(376, fw::CBN_SELCHANGE), 0);
            w->PressButton(fw::ID_WIZNEXT);
            w->PressButton(fw::ID_WIZFINISH);
        });
        qobject_cast<QPushButton*>(add->GetControl(223))->click();
        ASSERT_EQ(sheet.ControllerNumber(), 2);
    });
    Restart();
    ASSERT_NE(hw::ControllerAt(1), nullptr);
    ASSERT_NE(hw::ControllerAt(2), nullptr);
    ASSERT_EQ(hw::ControllerAt(2)->GetControllerType(hw::ControllerAt(2)), 10);

    const Shown secondAsMade = ReadHardwareOf(2);
    ASSERT_FALSE(secondAsMade.empty());

    // The first controller at the top of every range, its pages and the experiment's.
    MakeCurrent(1);
    for (int opening = 0; opening < 2; ++opening) // pages a value offers come with the next opening
        OnHardware([&](CpsHwSetup& sheet) {
            for (int i = 0; i < sheet.GetPageCount(); ++i)
                TypeRangeEnd(&sheet, i, +1);
        });
    CpsExpSet* experiment = OpenExperiment();
    ASSERT_NE(experiment, nullptr);
    for (int i = 0; i < experiment->GetPageCount(); ++i)
        TypeRangeEnd(experiment, i, +1);
    Close(experiment, fw::IDOK);
    ASSERT_EQ(CpsExpSet::OpenSheet(), nullptr);
    const Shown firstAtTop = ReadHardwareOf(1);
    EXPECT_GT(Differences(firstAtTop, secondAsMade).size(), 5u) << "the top of the ranges set little";

    // Nothing of it reached the second controller.
    EXPECT_EQ(Differences(secondAsMade, ReadHardwareOf(2)), std::vector<std::string>{});

    // The second at the bottom of every range.
    for (int opening = 0; opening < 2; ++opening)
        OnHardware([&](CpsHwSetup& sheet) {
            for (int i = 0; i < sheet.GetPageCount(); ++i)
                TypeRangeEnd(&sheet, i, -1);
        });
    experiment = OpenExperiment();
    ASSERT_NE(experiment, nullptr);
    for (int i = 0; i < experiment->GetPageCount(); ++i)
        TypeRangeEnd(experiment, i, -1);
    Close(experiment, fw::IDOK);
    const Shown secondAtBottom = ReadHardwareOf(2);
    const Shown secondExperiment = ReadExperiment();
    EXPECT_EQ(Differences(firstAtTop, ReadHardwareOf(1)), std::vector<std::string>{})
        << "the second controller's values reached the first";

    // A new start: each controller shows what it was given, the experiment what the last
    // controller set.
    Restart();
    EXPECT_EQ(Differences(firstAtTop, ReadHardwareOf(1)), std::vector<std::string>{}) << "controller 1";
    EXPECT_EQ(Differences(secondAtBottom, ReadHardwareOf(2)), std::vector<std::string>{}) << "controller 2";
    EXPECT_EQ(Differences(secondExperiment, ReadExperiment()), std::vector<std::string>{}) << "experiment";
}

// The types of the Controller/Camera page's list (the item data), KX430 first: the default.
INSTANTIATE_TEST_SUITE_P(, StoredSettingsOf, ::testing::Values(10, 5, 18, 8, 3, 15, 17, 16, 14, 2, 23, 19),
                         [](const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

} // namespace
