// A processing step another program runs and the program cannot carry out: the client
// reads the code and why, and no result file is left; a filter's or Image Math's result
// that a full disk refuses is answered with the output's code and the system's reason, and
// nothing stands in for it.
#include "documents/DataType.h"
#include "documents/FileHeader.h"
#include "libs/qvdp/Qvdp.h"
#include "platform/win32/ErrorText.h"
#include "processing/ProcCmd.h"
#include "tests/automation/bounds/ProgramOnBus.h"
#include "tests/common/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace failed_step {

using namespace com;
using namespace lumetra::test;

// A native file of one float frame of threes.
bool WriteFloatFrame(const QString& path, uint16_t width, uint16_t height)
{
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = width;
    v.ydim = height;
    v.frames = 1;
    v.dataType = X_FLOAT;
    v.swVersion = "test";
    header.InitNew(v);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // The pixels have to fill exactly what the header announces, one frame of four-byte floats: 16
    // x 8 gives 512 bytes.
    const std::vector<float> pixels(std::size_t(width) * std::size_t(height), 3.0f);
    // True only if the header and then the pixels were taken in full, so a test does not go on
    // with a cut input.
    return f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize) ==
               qint64(FileHeader::kSize) &&
           f.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * sizeof(float))) ==
               qint64(pixels.size() * sizeof(float));
}

// Apart from the fixture below so that each can be instantiated for its own choice of hidden and
// visible program.
class FailedStepOnBus : public ProgramOnBusTest
{
protected:
    FailedStepOnBus() : ProgramOnBusTest(20000) {}
};

// SetKernel is never called here, and that is the whole cause of the failure: input, range and
// output folder are all usable.
TEST_P(FailedStepOnBus, AFilterWithoutAKernelAnswersWhyAndWritesNoResult)
{
    const QString input = root + QStringLiteral("/input.kxd");
    ASSERT_TRUE(WriteFloatFrame(input, 16, 8));
    const QString output = root + QStringLiteral("/filtered.kxd");
    ComPtr<Dispatch> filter = Create("Pellam32.ProcFilter"), range = Create("Pellam32.ProcInput");
    ASSERT_TRUE(filter && range);
    ASSERT_EQ(range->Put(QStringLiteral("Value"), Variant(input)), S_OK);
    // The bounds count from 1 and include the end, so 1 to 16 and 1 to 8 cover the whole 16 x 8
    // frame.
    for (const auto& [side, value] :
         {std::pair{"XStart", 1}, {"XEnd", 16}, {"YStart", 1}, {"YEnd", 8}, {"ZStart", 1}, {"ZEnd", 1}})
        ASSERT_EQ(range->Put(QLatin1String(side), Variant(value)), S_OK) << side;
    ASSERT_EQ(
        filter->Call(QStringLiteral("SetProcParam"), {Variant(int32_t(PRC_AUTOSAVE)), Variant(PRCAS_AUTO)}),
        S_OK);

    const Answer run = Ask(filter.Get(), QStringLiteral("Run"),
                           {Variant(range.Get()), Variant(output), Variant(int32_t(X_FLOAT))});
    // The step's error code comes back as the call's result, and the reason as the error
    // description.
    EXPECT_EQ(run.result, Variant(int32_t(PROCERR_BADPARAM)));
    EXPECT_TRUE(run.description.contains(QLatin1String("kernel"))) << run.description.toStdString();
    EXPECT_FALSE(QFile::exists(output)) << "the failed step wrote a result";
    // Looks beyond the exact name: the pattern with hidden files included also finds a partial
    // file named after the output, such as one with a prefix or a further suffix. The input's name
    // does not match it.
    const QStringList left = QDir(root).entryList({QStringLiteral("*filtered*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// The value true stands for the hidden program, so this case runs there alone.
INSTANTIATE_TEST_SUITE_P(Program, FailedStepOnBus, ::testing::Values(true), ProgramName);

class RefusedResultOnBus : public ProgramOnBusTest
{
protected:
    RefusedResultOnBus() : ProgramOnBusTest(20000) {}
};

TEST_P(RefusedResultOnBus, AResultAFullDiskRefusesAnswersTheOutputsCodeWithTheSystemsReason)
{
    // Mounting needs rights that not every machine gives, hence the skip.
    SmallDisk disk;
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    // Filled before any step runs, so the output has no room from the start. The input lies in the
    // test's own folder and can still be written.
    ASSERT_TRUE(disk.Fill());
    const QString input = root + QStringLiteral("/input.kxd");
    ASSERT_TRUE(WriteFloatFrame(input, 64, 32));
    ComPtr<Dispatch> range = Create("Pellam32.ProcInput"), files = Create("Pellam32.DocFiles");
    ASSERT_TRUE(range && files);
    ASSERT_EQ(range->Put(QStringLiteral("Value"), Variant(input)), S_OK);
    for (const auto& [side, value] :
         {std::pair{"XStart", 1}, {"XEnd", 64}, {"YStart", 1}, {"YEnd", 32}, {"ZStart", 1}, {"ZEnd", 1}})
        ASSERT_EQ(range->Put(QLatin1String(side), Variant(value)), S_OK) << side;
    const QString output = disk.File(QStringLiteral("result.kxd"));
    // Taken from the same error code the system reports for a full disk, so the test does not
    // repeat the wording.
    const QString reason = QString::fromStdString(win32::SystemErrorText(win32::ERROR_DISK_FULL));

    // Both steps share the input range and the output path, so the checks after the first also
    // make sure that the second starts from the same state.
    const struct
    {
        const char* what;
        std::function<Answer()> run;
    } steps[] = {
        {"a filter",
         [&] {
             ComPtr<Dispatch> filter = Create("Pellam32.ProcFilter");
             // Nine weights of 1/9, which add up to 1: a valid kernel, so unlike in the test above
             // the full disk is what makes the run fail.
             std::unique_ptr<SafeArray> kernel = SafeArray::CreateVector(VT_R8, 0, 9);
             // Written straight into the array's memory, which is right only because its elements
             // are VT_R8, that is doubles.
             for (int i = 0; i < 9; ++i)
                 static_cast<double*>(kernel->Data())[i] = 1.0 / 9;
             EXPECT_EQ(filter->Call(QStringLiteral("SetKernel"), {Variant(std::move(kernel))}), S_OK);
             filter->Call(QStringLiteral("SetProcParam"),
                          {Variant(int32_t(PRC_AUTOSAVE)), Variant(PRCAS_AUTO)});
             return Ask(filter.Get(), QStringLiteral("Run"),
                        {Variant(range.Get()), Variant(output), Variant(int32_t(X_FLOAT))});
         }},
        {"Image Math",
         [&] {
             ComPtr<Dispatch> math = Create("Pellam32.ProcMath"), constant = Create("Pellam32.ProcInput");
             // The second input is a plain number instead of a file path: each pixel of 3 would
             // become 6.
             constant->Put(QStringLiteral("Value"), Variant(2));
             math->Call(QStringLiteral("SetProcParam"),
                        {Variant(int32_t(PRC_AUTOSAVE)), Variant(PRCAS_AUTO)});
             return Ask(math.Get(), QStringLiteral("Run"),
                        {Variant(range.Get()), Variant(constant.Get()),
                         Variant(int32_t(IMAGEMATH_MULTIPLICATION)), Variant(output),
                         Variant(int32_t(X_FLOAT))});
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const Answer run = step.run();
        // The call itself is not an exception: S_FALSE lets the client read the error code in the
        // result along with the description.
        EXPECT_EQ(run.hr, S_FALSE);
        EXPECT_EQ(run.result, Variant(int32_t(PROCERR_FILEOPENOUTPUT)));
        // The description has to name both the system's reason and the file it concerns.
        EXPECT_TRUE(run.description.contains(reason) && run.description.contains(output))
            << run.description.toStdString();
        // The filler must be the only file on the disk. An empty or partial result, or a hidden
        // temporary file, would show up in this list.
        EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{SmallDisk::FillerName()});
        Variant open;
        // Asked after each step, so a document left open by the filter is not blamed on Image
        // Math.
        ASSERT_EQ(files->Get(QStringLiteral("Count"), open), S_OK);
        EXPECT_EQ(open, Variant(int16_t(0))) << "a window stands in for the result";
    }
}

// Both values, since the visible program must not open a window for the refused result either.
INSTANTIATE_TEST_SUITE_P(Program, RefusedResultOnBus, ::testing::Bool(), ProgramName);

} // namespace failed_step
