// A client process runs "Pellam32.ProcMath" over a private session bus on a file it made
// through "Pellam32.DocFile" and reads the difference back through the DocFile it gets.
#include "tests/automation/PrivateBus.h"

#include "documents/DataType.h"
#include "libs/qvdp/Qvdp.h"
#include "platform/com/DBusBridge.h"
#include "platform/com/SafeArray.h"
#include "tests/common/TestEnv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace com;
using lumetra::test::PrivateBus;

namespace {

const QString kService = QString::fromLatin1(DBusBridge::kServiceName);

// The server is a separate process, so every object here is a proxy and each call crosses the bus.
// Assertions are fatal throughout because each step needs the object or file made by the one
// before.
TEST(ProcMathBus, AClientSubtractsAConstantAndGetsTheResultAsADocFile)
{
    PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    // Only registers the command line; the bus starts the program when the service is first
    // needed.
    bus.AddService(kService, QString::fromStdString(lumetra::test::BinaryDir() +
                                                    "/bin/procmath_object_server /Automation"));
    QTemporaryDir dir;
    DBusBridge bridge(bus.Connection());

    ComPtr<Dispatch> file;
    ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.DocFile"), file), S_OK);
    Variant ok;
    // An empty first argument makes Open create a document instead of loading one: 4 wide, 3 high,
    // one frame, with the new name last.
    ASSERT_EQ(file->Call(QStringLiteral("Open"),
                         {Variant(QString()), Variant(std::int16_t{4}), Variant(std::int16_t{3}),
                          Variant(std::int16_t{1}), Variant(X_SHORT), Variant(dir.filePath(QStringLiteral("in")))},
                         &ok),
              S_OK);
    ASSERT_EQ(ok, Variant::Bool(true));
    // Each bound is an element count followed by the lower index, so the array is 4 x 3 and counts
    // from 0.
    const SafeArrayBound b[] = {{4, 0}, {3, 0}};
    auto arr = SafeArray::Create(VT_I2, b);
    auto* px = static_cast<std::int16_t*>(arr->Data());
    // The first index varies fastest in a SafeArray, so px[i] is column i % 4 of row i / 4, the
    // same order as a frame's pixels.
    for (int i = 0; i < 12; ++i)
        px[i] = std::int16_t(10 * i);
    ASSERT_EQ(file->Call(QStringLiteral("PutFrame"), {Variant(std::int16_t{1}), Variant(std::move(arr))}), S_OK);
    Variant saved;
    ASSERT_EQ(file->Call(QStringLiteral("SaveAs"),
                         {Variant(dir.filePath(QStringLiteral("in.kxd"))), Variant(dt_KXD)}, &saved),
              S_OK);

    ComPtr<Dispatch> a, b2, math;
    ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.ProcInput"), a), S_OK);
    // Takes the input from the open document, where b2 below is given a plain number and so acts
    // as the constant.
    ASSERT_EQ(a->Call(QStringLiteral("GetFromDoc"), {Variant(file.Get())}), S_OK);
    ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.ProcInput"), b2), S_OK);
    ASSERT_EQ(b2->Put(QStringLiteral("Value"), Variant(5.0)), S_OK);
    ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.ProcMath"), math), S_OK);
    Variant res, doc;
    const HRESULT hr =
        math->Call(QStringLiteral("Run"), {Variant(a.Get()), Variant(b2.Get()), Variant(int32_t(IMAGEMATH_SUBTRACTION)),
                                           Variant(dir.filePath(QStringLiteral("diff"))), Variant(X_LONG),
                                           Variant::Ref(&res), Variant::Ref(&doc)});
    ASSERT_EQ(hr, S_OK);
    // The call's HRESULT and the engine's own code are separate answers, and both have to report
    // success.
    ASSERT_EQ(res, Variant(int32_t(0)));
    ASSERT_TRUE(doc.IsObject());
    Variant pixel;
    ASSERT_EQ(doc.DispatchVal()->Call(QStringLiteral("GetPixel"),
                                    {Variant(std::int16_t{1}), Variant(std::int16_t{3}), Variant(std::int16_t{2})},
                                    &pixel),
              S_OK);
    int32_t v = 0;
    ASSERT_TRUE(SUCCEEDED(pixel.ToI4(v)));
    // The arguments were frame 1, row 3, column 2, which is element 2 * 4 + 1 = 9. It held 90, so
    // the difference is 85.
    EXPECT_EQ(v, 10 * (2 * 4 + 1) - 5);
}

} // namespace
