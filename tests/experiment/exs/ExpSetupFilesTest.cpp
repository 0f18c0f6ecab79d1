// The experiment object's Load and Save reach the same setup files, with the
// application's setup files installed.
#include "tests/experiment/exs/SetupFileFixture.h"

#include "app/application/AppServices.h"
#include "automation/server/AutomationHost.h"
#include "automation/setup/ExpSetup.h"

#include <limits>

namespace {

// The experiment object as scripts see it, with the application's setup files installed.
class ExpSetupFilesTest : public SetupFileTest
{
protected:
    // The base part runs first, because it makes the controller, the settings' test state and the
    // temporary path that the tests here go on to use.
    void SetUp() override
    {
        SetupFileTest::SetUp();
        appsvc::InstallAutomationHost();
        setup = com::ComPtr<automation::CExpSetup>(new automation::CExpSetup);
    }
    // Undoes SetUp in reverse: the scripted object is released while the host is still installed,
    // then the installed hooks are cleared. They are set through static calls and would otherwise
    // outlast this test and be met by the next one.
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
    // Save and Load are called below without arguments, so the file they work on is the one named
    // by this setting.
    ASSERT_EQ(settings->SetStringParam(EXP_SETUPNAME, path), EXP_ERR_NONE);
    settings->SetParam(ostrel::EXP_SEQUENTS, 6);
    settings->SetDoubleParam(EXP_MINTHRESHOLDVALUE, 3.25);
    StoreRois(2, 20);
    // A copy, not a reference, so the StoreRois call further down cannot change the expected list.
    const auto rois = settings->Rois();

    com::Variant ok;
    // Two answers are checked: the return code says that the call was carried out, and the variant
    // says whether the file was saved.
    ASSERT_EQ(setup->Call(QStringLiteral("Save"), {}, &ok), com::S_OK);
    EXPECT_EQ(ok, com::Variant::Bool(true));
    EXPECT_TRUE(QFile::exists(path));

    // Everything that was saved is changed, so the old values can come back only from the file:
    // frames go from 6 to 1, the threshold from 3.25 to 0, and two regions become four.
    settings->SetParam(ostrel::EXP_SEQUENTS, 1);
    settings->SetDoubleParam(EXP_MINTHRESHOLDVALUE, 0);
    StoreRois(4, 300);
    // Save left True here; without this reset a Load that stored no answer would still pass.
    ok = com::Variant::Bool(false);
    ASSERT_EQ(setup->Call(QStringLiteral("Load"), {}, &ok), com::S_OK);
    EXPECT_EQ(ok, com::Variant::Bool(true));
    int32_t frames = 0;
    settings->GetParam(ostrel::EXP_SEQUENTS, &frames);
    EXPECT_EQ(frames, 6);
    double threshold = 0;
    settings->GetDoubleParam(EXP_MINTHRESHOLDVALUE, &threshold);
    // 3.25 has an exact binary form, so the comparison needs no tolerance.
    EXPECT_EQ(threshold, 3.25);
    EXPECT_EQ(settings->Rois(), rois);

    // A file that is not a setup file answers False.
    QFile::resize(path, 100);
    // The call itself still succeeds with S_OK; the failed load shows in the variant alone, so a
    // script sees False and not an error.
    ASSERT_EQ(setup->Call(QStringLiteral("Load"), {}, &ok), com::S_OK);
    EXPECT_EQ(ok, com::Variant::Bool(false));
}

// ExpSetup.Load of a file patched by hand: a value outside what the pages and a script
// could set is named with its field and left as it was; the rest of the file loads.
TEST_F(ExpSetupFilesTest, AValueOutsideItsRangeIsNamedWithItsFieldAndNotLoadedWhileTheRestLoads)
{
    namespace at = setupfile::at;
    ASSERT_EQ(settings->SetStringParam(EXP_SETUPNAME, path), EXP_ERR_NONE);
    settings->SetParam(ostrel::EXP_SEQUENTS, 6);
    com::Variant ok;
    ASSERT_EQ(setup->Call(QStringLiteral("Save"), {}, &ok), com::S_OK);
    ASSERT_EQ(ok, com::Variant::Bool(true));
    // The unpatched file is the starting point of each case, so one case's bad value never reaches
    // the next.
    const QByteArray good = FileBytes();
    // The cases write through a raw pointer at record offsets, so the buffer has to hold at least
    // a full record.
    ASSERT_GE(good.size(), qsizetype(setupfile::kRecordSize));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // What the program holds for the field (the exposure: the controller's).
    auto held = [&](int32_t id) -> double {
        if (id == ostrel::EXP_EXPOSURE) return controller->GetExposureTime(controller);
        double d = 0;
        int32_t i = 0;
        // The integer getter is tried first and its value widened to double; an id it refuses is
        // read with the double getter. One lambda thus serves both kinds of field.
        if (settings->GetParam(id, &i) == EXP_ERR_NONE) return i;
        settings->GetDoubleParam(id, &d);
        return d;
    };
    const struct
    {
        const char* name;
        std::size_t offset;
        // The alternative held decides how many bytes are patched: 9 writes a four-byte integer,
        // -5.0 an eight-byte double. A literal of the wrong type would spill into a neighbouring
        // field or fill only half of its own.
        std::variant<int32_t, double> bad;
        int32_t id;
        const char* field; // as the message names it
    } cases[] = {
        {"exposure of 1e12 s", at::kExposureTime, 1e12, ostrel::EXP_EXPOSURE, "Exposure Time of 1e+12"},
        {"infinite exposure", at::kExposureTime, inf, ostrel::EXP_EXPOSURE, "Exposure Time of inf"},
        {"exposure not a number", at::kExposureTime, nan, ostrel::EXP_EXPOSURE, "Exposure Time of nan"},
        {"negative exposure", at::kExposureTime, -5.0, ostrel::EXP_EXPOSURE, "Exposure Time of -5"},
        {"cosmic method 9", at::kCosmic, 9, EXP_DOCOSMIC, "Cosmic Ray Method of 9"},
        {"cosmic sensitivity not a number", at::kCosmicSensitivity, nan, EXP_COSMICSENS,
         "Cosmic Ray Sensitivity of nan"},
        {"file access 9", at::kFileAccess, 9, EXP_FILEACCESS, "File Access of 9"},
        {"ROI mode 7", at::kRoiMode, 7, EXP_ROIMODE, "ROI Mode of 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Qt shares the bytes until data() is called on this non-const copy, which detaches it and
        // leaves the good bytes as they were.
        QByteArray bytes = good;
        auto* record = reinterpret_cast<uint8_t*>(bytes.data());
        if (const auto* d = std::get_if<double>(&c.bad))
            StoreLE<double>(record + c.offset, *d);
        else
            StoreLE<int32_t>(record + c.offset, std::get<int32_t>(c.bad));
        StoreLE<int32_t>(record + at::kFrames, 9); // a good value beside it
        WriteBytes(bytes);
        // The program holds 1 and the good file 6, so the 9 expected at the end can come only from
        // the patched file.
        settings->SetParam(ostrel::EXP_SEQUENTS, 1);
        // Read after the patch is written but before the load, as the value that must survive.
        const double before = held(c.id);
        fw::MessageBoxService::ClearLog();
        ok = com::Variant::Bool(false);
        ASSERT_EQ(setup->Call(QStringLiteral("Load"), {}, &ok), com::S_OK);
        EXPECT_EQ(ok, com::Variant::Bool(true)) << "the rest of the file was loaded";
        const auto& log = fw::MessageBoxService::Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(log.back().text.contains(QLatin1String(c.field))) << log.back().text.toStdString();
        EXPECT_TRUE(log.back().text.contains(path)) << log.back().text.toStdString();
        // This also catches a NaN that got through, since NaN compares unequal even to itself.
        EXPECT_EQ(held(c.id), before);
        int32_t frames = 0;
        settings->GetParam(ostrel::EXP_SEQUENTS, &frames);
        EXPECT_EQ(frames, 9);
    }
    // The file as saved loads without a word.
    WriteBytes(good);
    // The last case left its message in the log, which has to be empty for the check below to mean
    // anything.
    fw::MessageBoxService::ClearLog();
    ASSERT_EQ(setup->Call(QStringLiteral("Load"), {}, &ok), com::S_OK);
    EXPECT_EQ(ok, com::Variant::Bool(true));
    EXPECT_TRUE(fw::MessageBoxService::Log().empty());
}

} // namespace
