// The command enable and toggle tables with their special rows, the
// acquisition group, and the hardware start-up and exit without hardware.
#include "app/mainframe/HardwareStartup.h"
#include "app/application/PellamApp.h"
#include "experiment/FactoryIni.h"
#include "hardware/CardDetection.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "hardware/HardwareSetup.h"
#include "platform/win32/Paths.h"
#include "platform/win32/RegKey.h"
#include "tests/common/TestEnv.h"
#include "ui/ProcessOperations.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(CommandEnable, SpecialRowsAndIdsOutsideTheTables)
{
    ResetCommandState();
    // The hardware's own rows, and one for every operation the registry gives a flag.
    const auto operations = procops::FlagCommands();
    EXPECT_EQ(CommandEnableRowCount(), int(HardwareEnableCommands().size() + operations.size()));
    for (UINT id : operations) {
        SetCommandEnable(id, FALSE);
        EXPECT_FALSE(IsCommandEnabled(id)) << id;
        SetCommandEnable(id, TRUE);
        EXPECT_TRUE(IsCommandEnabled(id)) << id;
    }
    EXPECT_EQ(ToggleRowCount(), int(ToggleCommands().size()));
    for (UINT id : ToggleCommands()) {
        if (id == 32776) continue; // below
        SetToggleState(id, TRUE);
        EXPECT_TRUE(IsToggleChecked(id)) << id;
        SetToggleState(id, FALSE);
        EXPECT_FALSE(IsToggleChecked(id)) << id;
    }

    // Display of new data never turns on, as flag or as check mark.
    SetCommandEnable(32776, TRUE);
    SetToggleState(32776, TRUE);
    EXPECT_FALSE(IsCommandEnabled(32776));
    EXPECT_FALSE(IsToggleChecked(32776));

    // Show Run As Dialog follows Stop Acquisition, both ways.
    SetCommandEnable(32787, TRUE);
    EXPECT_TRUE(IsCommandEnabled(32786));
    SetCommandEnable(32786, FALSE);
    EXPECT_FALSE(IsCommandEnabled(32787));

    // Avalanche Gain Setup carries Hardware LUT along, on and off.
    SetCommandEnable(32989, TRUE);
    EXPECT_TRUE(IsCommandEnabled(32781));
    SetCommandEnable(32989, FALSE);
    EXPECT_FALSE(IsCommandEnabled(32781));

    // Virtual Chip needs a controller that offers the fast readout.
    SetCommandEnable(32940, TRUE);
    EXPECT_FALSE(IsCommandEnabled(32940));

    // Ids outside the tables are ignored.
    SetCommandEnable(12345, TRUE);
    SetToggleState(32785, TRUE);
    EXPECT_FALSE(GetCommandEnable(12345).has_value());
    EXPECT_FALSE(GetToggleState(32785).has_value());
    SetToggleState(32788, TRUE);
    EXPECT_TRUE(IsToggleChecked(32788));
    ResetCommandState();
    EXPECT_FALSE(IsToggleChecked(32788));
}

TEST(CommandEnable, AcquisitionGroupTurnsOffAndBackOn)
{
    ResetCommandState();
    const UINT group[] = {32778, 32785, 32780, 32774, 32775, 32779, 32783, 32784, 32837,
                          32841, 32878, 32879, 32876, 32877, 2179, 32871, 32881};
    SetAcquisitionCommands(TRUE);
    for (UINT id : group) EXPECT_TRUE(IsCommandEnabled(id)) << id;
    // Without a controller the gain-during-run query cannot answer 1: Gain/Options goes off too.
    SetAcquisitionCommands(FALSE);
    for (UINT id : group) EXPECT_FALSE(IsCommandEnabled(id)) << id;
    // Commands outside the group are left alone.
    SetCommandEnable(32787, TRUE);
    SetAcquisitionCommands(TRUE);
    EXPECT_TRUE(IsCommandEnabled(32787));
}

// Hardware start-up and exit with no card of either line and no stored set-up.
class HardwareStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string dir = lumetra::test::MakeTempDir("hw");
        m_sysfs = dir + "/sysfs";
        QDir().mkpath(QString::fromStdString(m_sysfs));
        const std::string ini = dir + "/SimulatedHardware.ini";
        QFile f(QString::fromStdString(ini));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; no interface card\n");
        f.close();
        // A factory file that does not load: with no stored set-up no controller comes up.
        m_factory = QString::fromStdString(win32::DataFolder() + "vizozer.ini");
        QFile factory(m_factory);
        ASSERT_TRUE(factory.open(QIODevice::WriteOnly));
        factory.write("; not a factory file\n");
        factory.close();
        hw::SetPciSysfsRoot(m_sysfs);
        hw::SetSimulatedHardwareFile(ini);
        hw::ResetControllerTableForTests();
        ResetCommandState();
        // As on a machine without the timing-generator library.
        HardwareStartupHooks::Get().timingModuleName = "QVTGABSENT.DLL";
    }
    void TearDown() override
    {
        ShutdownHardware();
        HardwareStartupHooks::Get().timingModuleName = "QVTG.DLL";
        hw::RestoreCardDetectionDefaults();
        hw::ResetControllerTableForTests();
        hw::SetHardwareServices({});
        win32::RegDeleteKey(win32::HKEY_CURRENT_USER, hw::kHardwareKeyPath);
        QFile::remove(m_factory);
    }
    CPellamApp m_app;
    std::string m_sysfs;
    QString m_factory;
};

TEST_F(HardwareStartupTest, WithoutCardsTheHardwareCommandsStayOffAndTheOthersComeOn)
{
    ASSERT_TRUE(StartHardware());
    EXPECT_FALSE(HasCurrentController());
    for (UINT id : {32774u, 32775u, 32776u, 32778u, 32777u, 32779u, 32780u, 32871u, 32781u, 32783u, 32784u,
                    32785u, 32883u, 32837u, 983u, 32888u, 32878u, 32879u, 32940u})
        EXPECT_FALSE(IsCommandEnabled(id)) << id;
    for (UINT id : {32841u, 32897u, 32973u, 2179u, 32877u, 32881u, 32990u, 32939u, 32986u, 32890u, 32889u,
                    32895u, 32839u, 32797u, 32827u, 32833u, 32834u, 32831u, 32826u, 32828u, 32823u, 32825u,
                    32963u, 32962u})
        EXPECT_TRUE(IsCommandEnabled(id)) << id;
    for (UINT id : {32787u, 32788u, 32824u, 32806u, 32803u}) EXPECT_FALSE(IsCommandEnabled(id)) << id;
    EXPECT_FALSE(IsToggleChecked(32776));
    // No timing library: the pulser commands are not turned on.
    EXPECT_FALSE(IsCommandEnabled(32876));
    EXPECT_EQ(GetTimingGeneratorBinding().module, nullptr);
}

// The processing operations keep their rows in the enable table, and start-up turns them on
// without hardware; the operations without a flag of their own have no row.
TEST_F(HardwareStartupTest, WithoutCardsTheProcessingOperationsComeOnAndKeepTheirRows)
{
    ASSERT_TRUE(StartHardware());
    for (UINT id : {32884u, 32827u, 32833u, 32834u, 32831u, 32962u, 32963u, 32825u, 32826u, 32823u, 32828u}) {
        ASSERT_TRUE(GetCommandEnable(id).has_value()) << id;
        EXPECT_TRUE(IsCommandEnabled(id)) << id;
    }
    for (UINT id : {32887u, 32870u, 32869u, 32861u, 32862u, 32835u})
        EXPECT_FALSE(GetCommandEnable(id).has_value()) << id;
    EXPECT_FALSE(IsCommandEnabled(32824));
}

TEST_F(HardwareStartupTest, WithTheShippedFactoryDefaultsAControllerComesUpAndItsCommandsAreOn)
{
    QFile::remove(m_factory);
    if (GetFactoryIniFileName().isEmpty() || !QFile::exists(GetFactoryIniFileName()))
        GTEST_SKIP() << "no shipped factory file";
    ASSERT_TRUE(StartHardware());
    ASSERT_TRUE(HasCurrentController());
    for (UINT id : {32785u, 32780u, 32775u, 32779u, 32778u}) EXPECT_TRUE(IsCommandEnabled(id)) << id;
    EXPECT_FALSE(IsCommandEnabled(32776));
    EXPECT_FALSE(IsCommandEnabled(32787));
}

TEST_F(HardwareStartupTest, ShutdownTwiceSavesTheSetupOnce)
{
    ASSERT_TRUE(StartHardware());
    const int before = HardwareSaveCount();
    EXPECT_TRUE(ShutdownHardware());
    EXPECT_TRUE(ShutdownHardware());
    EXPECT_EQ(HardwareSaveCount(), before + 1);
    EXPECT_TRUE(IsHardwareShutDown());
    EXPECT_FALSE(IsHardwareShuttingDown());
}

TEST_F(HardwareStartupTest, StoredSecondLineWithoutItsCardStartsInTheFirstLine)
{
    win32::RegKey key;
    ASSERT_EQ(key.Create(win32::HKEY_CURRENT_USER, hw::kHardwareKeyPath), win32::ERROR_SUCCESS);
    const uint8_t family = 1;
    ASSERT_EQ(key.SetBinary(hw::HardwareValueName(1496), &family, 1), win32::ERROR_SUCCESS);
    key.Close();
    EXPECT_EQ(LoadHardwareFamily(), 1);
    ASSERT_TRUE(StartHardware());
    EXPECT_EQ(m_app.IsZenluxMode(), 0);
    EXPECT_EQ(m_app.m_secondLineCards, 0);
}

TEST_F(HardwareStartupTest, RunFrontEndsThatDoNotStartLeaveTheCommandState)
{
    ASSERT_TRUE(StartHardware());
    SetCommandEnable(32785, TRUE);
    EXPECT_EQ(RunAcquire(nullptr), 0);
    EXPECT_EQ(RunFocus(nullptr), 0);
    EXPECT_FALSE(IsCommandEnabled(32787));
    EXPECT_FALSE(IsCommandEnabled(32788));
    EXPECT_TRUE(IsCommandEnabled(32785));
}

} // namespace
