// A processing step another program runs and the program cannot carry out: the client
// reads the code and why, and no result file is left.
#include "documents/DataType.h"
#include "documents/FileHeader.h"
#include "processing/ProcCmd.h"
#include "tests/automation/bounds/ProgramOnBus.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <vector>

namespace failed_step {

using namespace com;
using namespace lumetra::test;

class FailedStepOnBus : public ProgramOnBusTest
{
protected:
    FailedStepOnBus() : ProgramOnBusTest(20000) {}
};

TEST_P(FailedStepOnBus, AFilterWithoutAKernelAnswersWhyAndWritesNoResult)
{
    // One 16 x 8 float frame.
    const QString input = root + QStringLiteral("/input.kxd");
    {
        FileHeader header;
        FileHeader::NewValues v;
        v.xdim = 16;
        v.ydim = 8;
        v.frames = 1;
        v.dataType = X_FLOAT;
        v.swVersion = "test";
        header.InitNew(v);
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
        const std::vector<float> pixels(16 * 8, 3.0f);
        f.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * sizeof(float)));
    }
    const QString output = root + QStringLiteral("/filtered.kxd");
    ComPtr<Dispatch> filter = Create("Pellam32.ProcFilter"), range = Create("Pellam32.ProcInput");
    ASSERT_TRUE(filter && range);
    ASSERT_EQ(range->Put(QStringLiteral("Value"), Variant(input)), S_OK);
    for (const auto& [side, value] :
         {std::pair{"XStart", 1}, {"XEnd", 16}, {"YStart", 1}, {"YEnd", 8}, {"ZStart", 1}, {"ZEnd", 1}})
        ASSERT_EQ(range->Put(QLatin1String(side), Variant(value)), S_OK) << side;
    ASSERT_EQ(
        filter->Call(QStringLiteral("SetProcParam"), {Variant(int32_t(PRC_AUTOSAVE)), Variant(PRCAS_AUTO)}),
        S_OK);

    const Answer run = Ask(filter.Get(), QStringLiteral("Run"),
                           {Variant(range.Get()), Variant(output), Variant(int32_t(X_FLOAT))});
    EXPECT_EQ(run.result, Variant(int32_t(PROCERR_BADPARAM)));
    EXPECT_TRUE(run.description.contains(QLatin1String("kernel"))) << run.description.toStdString();
    EXPECT_FALSE(QFile::exists(output)) << "the failed step wrote a result";
    const QStringList left = QDir(root).entryList({QStringLiteral("*filtered*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, FailedStepOnBus, ::testing::Values(true), ProgramName);

} // namespace failed_step
