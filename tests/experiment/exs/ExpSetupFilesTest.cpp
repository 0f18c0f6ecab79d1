// The experiment object's Load and Save reach the same setup files, with the
// application's setup files installed.
#include "tests/experiment/exs/SetupFileFixture.h"

#include "app/application/AppServices.h"
#include "automation/server/AutomationHost.h"
#include "automation/setup/ExpSetup.h"

namespace {

// The experiment object as scripts see it, with the application's setup files installed.
class ExpSetupFilesTest : public SetupFileTest
{
protected:
    void SetUp() override
    {
        SetupFileTest::SetUp();
        appsvc::InstallAutomationHost();
        setup = com::ComPtr<automation::CExpSetup>(new automation::CExpSetup);
    }
    void TearDown() override
    {
        setup = nullptr;
        automation::InstallSetupFiles(nullptr);
        automation::RunFrontEnd::Install(nullptr);
        automation::AutomationHost::Install(nullptr);
        SetupFileTest::TearDown();
    }
    com::ComPtr<automation::CExpSetup> setup;
};

TEST_F(ExpSetupFilesTest, LoadAndSaveAnswerTrueAndRoundTrip)
{
    ASSERT_EQ(settings->SetStringParam(EXP_SETUPNAME, path), EXP_ERR_NONE);
    settings->SetParam(ostrel::EXP_SEQUENTS, 6);
    settings->SetDoubleParam(EXP_MINTHRESHOLDVALUE, 3.25);
    StoreRois(2, 20);
    const auto rois = settings->Rois();

    com::Variant ok;
    ASSERT_EQ(setup->Call(QStringLiteral("Save"), {}, &ok), com::S_OK);
    EXPECT_EQ(ok, com::Variant::Bool(true));
    EXPECT_TRUE(QFile::exists(path));

    settings->SetParam(ostrel::EXP_SEQUENTS, 1);
    settings->SetDoubleParam(EXP_MINTHRESHOLDVALUE, 0);
    StoreRois(4, 300);
    ok = com::Variant::Bool(false);
    ASSERT_EQ(setup->Call(QStringLiteral("Load"), {}, &ok), com::S_OK);
    EXPECT_EQ(ok, com::Variant::Bool(true));
    int32_t frames = 0;
    settings->GetParam(ostrel::EXP_SEQUENTS, &frames);
    EXPECT_EQ(frames, 6);
    double threshold = 0;
    settings->GetDoubleParam(EXP_MINTHRESHOLDVALUE, &threshold);
    EXPECT_EQ(threshold, 3.25);
    EXPECT_EQ(settings->Rois(), rois);

    // A file that is not a setup file answers False.
    QFile::resize(path, 100);
    ASSERT_EQ(setup->Call(QStringLiteral("Load"), {}, &ok), com::S_OK);
    EXPECT_EQ(ok, com::Variant::Bool(false));
}

} // namespace
