// Another program drives the processing script objects of the real program, started hidden for
// automation, over a private session bus: arrays travel both ways, bad arguments fail with an
// answer and the program ends when the client lets go.
#include "libs/qvip/Qvip.h"
#include "platform/com/DBusBridge.h"
#include "platform/com/SafeArray.h"
#include "processing/ProcCmd.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QProcess>
#include <gtest/gtest.h>

using lumetra::test::PrivateBus;
using namespace com;

namespace {

const QString kService = QLatin1String(DBusBridge::kServiceName);

// Builds an x by y array with lower bounds of 0 and the first index running fastest: for x = 6,
// element (2, 1) lies at 1 * 6 + 2 = 8. The type must be VT_R4 or VT_R8, since everything other
// than VT_R4 is written as doubles.
Variant Array2D(VARTYPE type, int x, int y, const std::function<double(int, int)>& value)
{
    const SafeArrayBound b[] = {{uint32_t(x), 0}, {uint32_t(y), 0}};
    auto arr = SafeArray::Create(type, b);
    for (int j = 0; j < y; ++j)
        for (int i = 0; i < x; ++i) {
            const double v = value(i, j);
            if (type == VT_R4)
                static_cast<float*>(arr->Data())[j * x + i] = float(v);
            else
                static_cast<double*>(arr->Data())[j * x + i] = v;
        }
    return Variant(std::move(arr));
}

TEST(ProcessingScriptObjectsBus, AClientFiltersArraysThroughQvipAndBadArgumentsOnlyFail)
{
    PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    QProcess program;
    ASSERT_TRUE(
        bus.StartHiddenProgram(program, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra"),
                               QString::fromStdString(lumetra::test::MakeTempDir("procbus")), kService));
    DBusBridge bridge(bus.Connection());
    {
        constexpr int kW = 6, kH = 4;
        // The two indices weigh differently, so swapped or shifted elements show up: pixel(2, 1)
        // is 4 + 3 = 7 but pixel(1, 2) is 1 + 6 = 7 only by chance, while pixel(3, 0) is 9 and
        // pixel(0, 3) is also 9. All values are small whole numbers and exact in a float.
        auto pixel = [](int i, int j) { return double(i * i + 3 * j); };
        ComPtr<Dispatch> qvip;
        ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.QVIP"), qvip), S_OK);
        ASSERT_EQ(qvip->Call(QStringLiteral("Create"), {Variant(int32_t(FILTERING))}), S_OK);
        Variant source = Array2D(VT_R4, kW, kH, pixel);
        Variant dest = Array2D(VT_R4, kW, kH, [](int, int) { return 0.0; });
        // Only the centre is set, so each output is twice its own source pixel, 7 giving 14. The
        // neighbours count for nothing, which lets the edge pixels be checked by the same rule.
        Variant kernel = Array2D(VT_R8, 3, 3, [](int i, int j) { return i == 1 && j == 1 ? 2.0 : 0.0; });
        // The array parameters are VARIANT references, as a script passes its variables: a
        // client sends them with the by-reference code.
        Variant done;
        ASSERT_EQ(qvip->Call(QStringLiteral("Process"),
                             {Variant::Ref(&source), Variant::Ref(&dest), Variant::Ref(&kernel)}, &done),
                  S_OK);
        // Checked before the data is read as floats, because the variant was filled again from the
        // program's answer.
        ASSERT_EQ(dest.Type(), VT_ARRAY | VT_R4);
        const auto* out = static_cast<const float*>(dest.ArrayVal()->Data());
        for (int j = 0; j < kH; ++j)
            for (int i = 0; i < kW; ++i)
                EXPECT_FLOAT_EQ(out[j * kW + i], float(2 * pixel(i, j))) << i << "," << j;

        // Refusals answer; none ends the program.
        Variant small = Array2D(VT_R4, 2, 2, [](int, int) { return 0.0; });
        // S_FALSE is a success code in COM, so a test with FAILED would miss this refusal; the
        // exact code is compared.
        EXPECT_EQ(qvip->Call(QStringLiteral("Process"),
                             {Variant::Ref(&source), Variant::Ref(&small), Variant::Ref(&kernel)}),
                  S_FALSE)
            << "a destination smaller than the output";
        Variant text(QStringLiteral("abc"));
        EXPECT_EQ(qvip->Call(QStringLiteral("Process"), {Variant::Ref(&text), Variant::Ref(&dest)}), S_FALSE);
        // The same source worked by reference above. By value it is turned down with an error
        // code, while a reference to text gets as far as S_FALSE.
        EXPECT_EQ(qvip->Call(QStringLiteral("Process"), {source, Variant::Ref(&dest)}), DISP_E_TYPEMISMATCH)
            << "an array sent by value";
        // The image arrays are floats but the kernel has to be doubles, as in the accepted call
        // above.
        Variant singleKernel = Array2D(VT_R4, 3, 3, [](int, int) { return 1.0; });
        EXPECT_EQ(qvip->Call(QStringLiteral("Process"),
                             {Variant::Ref(&source), Variant::Ref(&dest), Variant::Ref(&singleKernel)}),
                  S_FALSE)
            << "a kernel of floats";
        EXPECT_EQ(qvip->Call(QStringLiteral("SetParam"), {Variant(int32_t(KERNEL)), Variant(int32_t(12345))}),
                  S_FALSE)
            << "a number is no address";
        // A text where a number is expected must give a real error code here, so S_FALSE would not
        // pass.
        EXPECT_TRUE(FAILED(qvip->Call(QStringLiteral("Create"), {Variant(QStringLiteral("filter"))})));

        ComPtr<Dispatch> qvdp, manager, converter;
        ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.QVDP"), qvdp), S_OK);
        ASSERT_EQ(qvdp->Call(QStringLiteral("Create"), {Variant(int32_t(1))}), S_OK);
        // Filled with zeros, so the 7 expected at index 8 can only have come from the source.
        Variant copy = Array2D(VT_R4, kW, kH, [](int, int) { return 0.0; });
        EXPECT_EQ(qvdp->Call(QStringLiteral("Process"), {Variant::Ref(&source), Variant::Ref(&copy)}), S_OK);
        EXPECT_FLOAT_EQ(static_cast<const float*>(copy.ArrayVal()->Data())[kW + 2], float(pixel(2, 1)));
        EXPECT_EQ(qvdp->Call(QStringLiteral("Process"), {Variant::Ref(&small), Variant::Ref(&copy)}), S_FALSE)
            << "smaller than the first array";

        ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.ProcessManager"), manager),
                  S_OK);
        Variant display;
        ASSERT_EQ(manager->Call(QStringLiteral("SetProcParam"),
                                {Variant(int32_t(PRC_DISPLAYOUTPUT)), Variant(int32_t(0))}),
                  S_OK);
        ASSERT_EQ(
            manager->Call(QStringLiteral("GetProcParam"), {Variant(int32_t(PRC_DISPLAYOUTPUT))}, &display),
            S_OK);
        // Compares the variant's type as well as its value: the parameter must come back as a
        // 32-bit integer 0.
        EXPECT_EQ(display, Variant(int32_t(0)));

        ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.ArrayConverter"), converter),
                  S_OK);
        Variant converted;
        // Unlike Process, this call takes the source array by value; only the result is a
        // reference, and it starts as an empty variant.
        ASSERT_EQ(converter->Call(QStringLiteral("CopyConvert"),
                                  {source, Variant(int32_t(VT_R8)), Variant::Ref(&converted)}),
                  S_OK);
        ASSERT_EQ(converted.Type(), VT_ARRAY | VT_R8);
        // Index 8 again, now in doubles: the 7 must survive the change of type.
        EXPECT_DOUBLE_EQ(static_cast<const double*>(converted.ArrayVal()->Data())[kW + 2], pixel(2, 1));
        EXPECT_TRUE(
            FAILED(converter->Call(QStringLiteral("Convert"), {Variant::Ref(&text), Variant(int32_t(4))})))
            << "no array";
    }
    EXPECT_TRUE(program.waitForFinished(15000)) << "the last reference gone, the hidden program ends";
    if (program.state() != QProcess::NotRunning) program.kill();
    // A crash would also end the wait above, so the kind of exit is checked too: the refused calls
    // must not have brought the program down.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
}

} // namespace
