// The "Camera State" dialog: Keep In Safe Mode is selected at opening and each
// radio button gives its answer; OK alone, Escape and the close box keep the last one.
#include "acquisition/dialogs/CameraStateDlg.h"
#include "tests/app/e2e/ProgramFixture.h"

#include <QAbstractButton>
#include <QTimer>

namespace {

using namespace program_test;

TEST(CameraState, EachChoiceGivesItsAnswerAndOkAloneKeepsTheCameraSafe)
{
    const struct
    {
        const char* what;
        unsigned click; // 0: none
        unsigned leave; // IDOK, or WM_CLOSE
        int answer;
    } cases[] = {
        {"OK alone", 0, fw::IDOK, 0},
        {"Restore To Last Settings", CCameraStateDlg::IDC_RESTORE_LAST, fw::IDOK, 1},
        {"Restore Defaults", CCameraStateDlg::IDC_RESTORE_DEFAULTS, fw::IDOK, 2},
        {"Restore Defaults, then Keep In Safe Mode", CCameraStateDlg::IDC_KEEP_SAFE, fw::IDOK, 0},
        {"Restore To Last Settings, close box", CCameraStateDlg::IDC_RESTORE_LAST, fw::WM_CLOSE, 1},
    };
    for (const auto& c : cases) {
        std::int16_t answer = 7;
        CCameraStateDlg dialog(&answer, nullptr);
        bool keepSelected = false;
        QTimer::singleShot(0, [&] {
            keepSelected = dialog.IsDlgButtonChecked(CCameraStateDlg::IDC_KEEP_SAFE) != 0;
            if (c.click == CCameraStateDlg::IDC_KEEP_SAFE) dialog.ClickControl(CCameraStateDlg::IDC_RESTORE_DEFAULTS);
            if (c.click) dialog.ClickControl(c.click);
            if (c.leave == fw::IDOK)
                dialog.ClickControl(fw::IDOK);
            else
                dialog.SendMessage(fw::WM_CLOSE, 0, 0);
        });
        dialog.DoModal();
        EXPECT_TRUE(keepSelected) << c.what;
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(dialog.GetSafeHwnd() ? dialog.GetSafeHwnd()->windowTitle() : QStringLiteral("Camera State"),
                  QStringLiteral("Camera State"));
    }
}

} // namespace

#include "hardware/ControllerTable.h"
#include "hardware/HardwareSetup.h"
#include "libs/ostrel/OstrelApi.h"

#include <QApplication>

namespace {

using namespace program_test;

// The program restarted on a stored gated controller that was left in gate mode.
class CameraStateAtStart : public ProgramTest
{
protected:
    // Stores a type-15 controller in gate mode, then starts the program again; the
    // Camera State dialog, when it comes, gets the choice clicked.
    bool RestartOnGatedCamera(unsigned choice, bool& asked)
    {
        SetInterfaceCardCount(1);
        SetCurrentController(1);
        if (ControllerFunctionTable* old = GetCurrentController()) DestroyController(old);
        ControllerFunctionTable* c = CreateController(15);
        if (!c) return false;
        c->SetParam(c, ostrel::EXP_SHT_GATE_MODE, 1);
        // The program stores the set-up as it exits, with the gate mode the camera had.
        ProgramTest::TearDown();
        asked = false;
        std::function<void()> answer;
        answer = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal->windowTitle() != QStringLiteral("Camera State")) return QTimer::singleShot(5, answer);
            asked = true;
            auto* dialog = dynamic_cast<fw::CDialog*>(fw::CWnd::FromHandlePermanent(modal));
            if (!dialog) return;
            if (choice) dialog->ClickControl(choice);
            dialog->ClickControl(fw::IDOK);
        };
        QTimer::singleShot(0, answer);
        ProgramTest::SetUp();
        return true;
    }
};

TEST_F(CameraStateAtStart, TheNextStartAsksAndRestoresAsChosen)
{
    const struct
    {
        unsigned choice;
        int32_t gate, units, gain;
        double exposure;
    } cases[] = {
        {0, 0, -1, -1, -1.0},
        {CCameraStateDlg::IDC_RESTORE_LAST, 1, -1, -1, -1.0},
        {CCameraStateDlg::IDC_RESTORE_DEFAULTS, 0, 2, 128, 10.0},
    };
    for (const auto& k : cases) {
        bool asked = false;
        ASSERT_TRUE(RestartOnGatedCamera(k.choice, asked));
        EXPECT_TRUE(asked) << k.choice;
        ControllerFunctionTable* c = GetCurrentController();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->GetControllerType(c), 15);
        int32_t gate = -1, gain = -1;
        c->GetParam(c, ostrel::EXP_SHT_GATE_MODE, &gate);
        EXPECT_EQ(gate, k.gate) << k.choice;
        if (k.units >= 0) {
            c->GetParam(c, ostrel::EXP_INTENSIFER_GAIN, &gain);
            EXPECT_EQ(gain, k.gain);
            EXPECT_EQ(c->GetExposureUnits(c), k.units);
            EXPECT_DOUBLE_EQ(c->GetExposureTime(c), k.exposure);
        }
    }
    // The next program of this process starts on the usual camera again.
    if (ControllerFunctionTable* c = GetCurrentController()) DestroyController(c);
    ASSERT_NE(CreateController(10), nullptr);
}

} // namespace
