// Helpers of the processing-tool tests in the program: native fixture files written
// directly, and the pixels of an open result document.
#pragma once

#include "automation/macros/MacroDoc.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/PropertySheet.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/MacroRecorder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <functional>

namespace program_test {

// A native file of w x h x frames pixels of one type, pixel(f, i) at index i of frame f.
inline QString WriteFile(const QTemporaryDir& folder, const QString& name, int w, int h, int frames, int32_t type,
                  const std::function<double(int, int)>& pixel)
{
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = uint16_t(w);
    v.ydim = uint16_t(h);
    v.frames = uint32_t(frames);
    v.dataType = type;
    v.swVersion = "test";
    header.InitNew(v);
    const QString path = folder.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
    for (int fr = 1; fr <= frames; ++fr)
        for (int i = 0; i < w * h; ++i) {
            const double p = pixel(fr, i);
            if (type == X_FLOAT) {
                const float x = float(p);
                f.write(reinterpret_cast<const char*>(&x), 4);
            } else {
                const uint16_t x = uint16_t(p);
                f.write(reinterpret_cast<const char*>(&x), 2);
            }
        }
    return path;
}

// Every pixel of every frame of the open document of path, frame after frame.
inline std::vector<double> OpenPixels(const QString& path)
{
    std::vector<double> out;
    CPellamDoc* d = CPellamDoc::FindOpenDocumentByPath(path);
    if (!d) return out;
    int32_t x = 0, y = 0, n = 0;
    d->GetParam(DM_XDIM, x);
    d->GetParam(DM_YDIM, y);
    d->GetParam(DM_NUMFRAMES, n);
    for (int f = 1; f <= n; ++f) {
        CDataBlock* block = d->GetFramePointer(uint32_t(f), FALSE);
        for (int i = 0; i < x * y; ++i) out.push_back(GetPixel(block, i % x + 1, i / x + 1));
    }
    return out;
}

// The main frame's update answer for a command, as a menu or toolbar would ask it.
inline bool CommandEnabledNow(fw::UINT id)
{
    fw::CCmdUI state;
    state.m_nID = id;
    return MainFrame->OnCmdMsg(id, fw::CN_UPDATE_COMMAND_UI, &state, nullptr) && state.m_bEnabled;
}

// Ends the recording and answers its lines without their indent, each ended by "\n";
// empty when nothing was being recorded.
inline QString StopRecordingLines()
{
    automation::CMacroDoc* macro = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
    QString body;
    if (macro)
        for (const QString& line : macro->GetText().split(QLatin1Char('\n'))) body += line.trimmed() + QLatin1Char('\n');
    ui::OnStopRecording();
    return body;
}

// ---- the user's hands: clicks and keys through the window system, as a user gives them ----

// The window of the widget made the active one, so that focus moves as a user's clicks move it.
inline bool ActivateWindowOf(QWidget* widget)
{
    QWidget* window = widget ? widget->window() : nullptr;
    if (!window) return false;
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// A left click on a control: a push button in its middle, a check box or radio button on
// its indicator (only the indicator and the text answer a click).
inline void UserClick(QWidget* control)
{
    if (!control) return;
    const bool indicator = qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control);
    const QPoint at = indicator ? QPoint(std::min(6, control->width() / 2), control->height() / 2)
                                : control->rect().center();
    QTest::mouseClick(control, Qt::LeftButton, {}, at);
    Pump(5);
}

// A click into an edit, its text selected and typed over (the edit keeps the focus).
inline void UserType(QWidget* edit, const QString& text)
{
    if (!edit) return;
    UserClick(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
    Pump(5);
}

// A key pressed on the control that has the focus.
inline void UserKey(Qt::Key key)
{
    if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, key);
    Pump(5);
}

// A click on a sheet's tab, where it is drawn.
inline bool UserClickTab(fw::CPropertySheet& sheet, int index)
{
    QWidget* window = sheet.GetSafeHwnd();
    QWidget* rows = window ? window->findChild<QWidget*>(QStringLiteral("SheetTabs")) : nullptr;
    const QRect tab = sheet.TabRect(index);
    if (!rows || tab.isEmpty()) return false;
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->mapFrom(window, tab.center()));
    Pump(5);
    return sheet.GetActiveIndex() == index;
}

// The sheet's Apply button as it stands: shown and enabled.
inline bool ApplyUsable(const fw::CPropertySheet& sheet)
{
    QPushButton* apply = sheet.GetButton(fw::ID_APPLY_NOW);
    return apply && apply->isVisible() && apply->isEnabled();
}

} // namespace program_test
