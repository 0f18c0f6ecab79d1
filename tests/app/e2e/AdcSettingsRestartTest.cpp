// The ADC page's number fields in the real program on the simulated Esker: each shows
// the controller's default, keeps a number to its range and refuses text, keeps what OK sent
// through a restart, and the hardware set-up stores it once, under its declared name
// when no row of the set-up's own list keeps it.
#include "app/mainframe/SplashWindow.h"
#include "documents/CameraParam.h"
#include "experiment/setup/ppExpSetADC.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareSetup.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/RegKey.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/CommandIds.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using namespace program_test;

constexpr int32_t kEsker = 17;

class AdcSettingsRestart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ClearConfiguration();
        StoreEsker();
        StartProgram(app);
        ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    }
    void TearDown() override
    {
        ExitProgram(app);
        ClearConfiguration();
    }
    void Restart()
    {
        ExitProgram(app);
        StartProgram(app);
        ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    }
    // The hardware set-up an earlier session stored: one controller, an Esker.
    static void StoreEsker()
    {
        win32::RegKey key, controller;
        ASSERT_EQ(key.Create(win32::HKEY_CURRENT_USER, hw::kHardwareKeyPath), win32::ERROR_SUCCESS);
        const uint8_t firstLine = 0, one = 1, type = kEsker;
        const uint8_t layout[2] = {uint8_t(hw::kHardwareLayoutOldest), 0};
        ASSERT_EQ(key.SetBinary(hw::HardwareValueName(1496), &firstLine, 1), win32::ERROR_SUCCESS);
        ASSERT_EQ(key.SetBinary(hw::HardwareValueName(1237), layout, 2), win32::ERROR_SUCCESS);
        ASSERT_EQ(key.SetBinary(hw::HardwareValueName(1194), &one, 1), win32::ERROR_SUCCESS);
        ASSERT_EQ(key.SetBinary(hw::HardwareValueName(1143), &one, 1), win32::ERROR_SUCCESS);
        ASSERT_EQ(controller.Create(key.Get(), hw::HardwareControllerKeyName(1)), win32::ERROR_SUCCESS);
        ASSERT_EQ(controller.SetBinary(hw::HardwareValueName(1139), &type, 1), win32::ERROR_SUCCESS);
    }
    // Acquisition > Experiment Setup..., on its ADC page.
    CppExpSetADC* OpenAdcPage()
    {
        QAction* item = MenuItem(cmd::ExperimentSetup);
        if (!item || !item->isEnabled()) return nullptr;
        item->trigger();
        Pump(50);
        sheet = CpsExpSet::OpenSheet();
        if (!sheet) return nullptr;
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<CppExpSetADC*>(sheet->GetPage(i))) {
                sheet->SetActivePage(i);
                Pump(10);
                return page;
            }
        return nullptr;
    }
    void Ok()
    {
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
        Pump(20);
    }
    static int32_t Read(int32_t id)
    {
        ControllerFunctionTable* c = GetCurrentController();
        int32_t v = 0;
        if (c) c->GetParam(c, id, &v);
        return v;
    }
    static bool Stored(const char* name)
    {
        win32::RegKey key;
        const std::string path = std::string(hw::kHardwareKeyPath) + "\\" + hw::HardwareControllerKeyName(1);
        return key.Open(win32::HKEY_CURRENT_USER, path) == win32::ERROR_SUCCESS &&
               std::ranges::count(key.ValueNames(), std::string(name)) == 1;
    }

    fw::ScopedMessageBoxPolicy boxes;
    QTemporaryDir folder;
    std::unique_ptr<CPellamApp> app;
    CpsExpSet* sheet = nullptr;
};

TEST_F(AdcSettingsRestart, EachNumberFieldKeepsWhatOkSentThroughARestartUnderItsDeclaredName)
{
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetControllerType(c), kEsker);
    CppExpSetADC* page = OpenAdcPage();
    ASSERT_NE(page, nullptr);
    QWidget* area = page->GetSafeHwnd();

    // Every number field the page draws for a descriptor: the ADC offset's and those the
    // descriptors add.
    std::map<const CameraParam*, int32_t> sent;
    for (const CameraParam& p : camera::kParams) {
        auto* edit = p.page.control ? qobject_cast<QLineEdit*>(page->GetControl(p.page.control)) : nullptr;
        if (!edit || !edit->isVisibleTo(area)) continue;
        SCOPED_TRACE(p.page.script);
        ParamInfo info{};
        ASSERT_TRUE(c->GetParamInfo(c, p.id, &info));
        EXPECT_EQ(page->GetDlgItemInt(p.page.control), int32_t(info.defaultValue))
            << "a fresh controller's value";
        const int32_t def = int32_t(info.defaultValue);
        const int32_t value = def + 3 <= info.maximum ? def + 3 : def - 3;

        // A described field has a spin of its own, by name; a number past the range is kept
        // to it, and text that is no number is refused and sends nothing.
        if (p.id != ostrel::EXP_ADC_OFFSET) {
            auto* spin = area->findChild<fw::CSpinStepper*>(CppExpSetADC::NumberSpinName(p.id));
            ASSERT_NE(spin, nullptr);
            fw::MessageBoxService::ClearLog();
            page->SetDlgItemText(p.page.control, QString::number(int32_t(info.maximum) + 2));
            EXPECT_TRUE(fw::MessageBoxService::Log().empty());
            EXPECT_EQ(Read(p.id), int32_t(info.maximum)) << "a number past the range";
            page->SetDlgItemText(p.page.control, QString::number(def));
            fw::MessageBoxService::ClearLog();
            page->SetDlgItemText(p.page.control, QStringLiteral("abc"));
            ASSERT_FALSE(fw::MessageBoxService::Log().empty());
            EXPECT_EQ(fw::MessageBoxService::Log().front().text, QStringLiteral("INVALID INPUT !"));
            EXPECT_EQ(Read(p.id), def) << "text sent";
        }
        page->SetDlgItemText(p.page.control, QString::number(value));
        sent[&p] = value;
    }
    ASSERT_FALSE(sent.empty()) << "the Esker's page shows no number field";
    Ok();
    for (const auto& [p, value] : sent)
        EXPECT_EQ(Read(p->id), value) << p->page.script;

    Restart();
    for (const auto& [p, value] : sent) {
        SCOPED_TRACE(p->page.script);
        EXPECT_EQ(Read(p->id), value) << "after the restart";
        // Stored once: under the list's name when a row keeps it, else under the declared one.
        EXPECT_EQ(Stored(p->page.script), !hw::HardwareRowsKeep(p->id));
    }
    page = OpenAdcPage();
    ASSERT_NE(page, nullptr);
    for (const auto& [p, value] : sent)
        EXPECT_EQ(page->GetDlgItemInt(p->page.control), value) << p->page.script;
    Ok();
}

} // namespace
