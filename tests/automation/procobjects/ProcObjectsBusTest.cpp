// A client process runs "Pellam32.ProcSobel" over a private session bus on a file it made
// through "Pellam32.DocFile", and reads the result back.
#include "tests/automation/PrivateBus.h"

#include "documents/DataType.h"
#include "platform/com/DBusBridge.h"
#include "platform/com/SafeArray.h"
#include "tests/common/TestEnv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace com;
using lumetra::test::PrivateBus;

namespace {

// Drives the processing objects from another process: each test starts a private session bus,
// gives it the server's command line and creates objects by ProgID through a bridge on that bus's
// connection. The first test passes object references and by-reference results across the bus,
// from the file to the input record, into a Sobel run and back as pixels. The second only creates
// ten classes and asks whether they know SetKernel. Both skip when no bus daemon can be started.
const QString kService = QString::fromLatin1(DBusBridge::kServiceName);

TEST(ProcObjectsBus, AClientRunsSobelOnAFileAndGetsTheResult)
{
    PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    bus.AddService(
        kService, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/proc_object_server /Automation"));
    QTemporaryDir dir;
    DBusBridge bridge(bus.Connection());

    ComPtr<Dispatch> file;
    ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.DocFile"), file), S_OK);
    Variant ok;
    ASSERT_EQ(
        file->Call(QStringLiteral("Open"),
                   {Variant(QString()), Variant(std::int16_t{16}), Variant(std::int16_t{8}),
                    Variant(std::int16_t{1}), Variant(X_SHORT), Variant(dir.filePath(QStringLiteral("in")))},
                   &ok),
        S_OK);
    // The HRESULT covers the call and the returned boolean covers the file, so both have to be
    // right before the frame is put.
    ASSERT_EQ(ok, Variant::Bool(true));
    // A vertical edge: columns 0-7 hold 0, columns 8-15 hold 100.
    const SafeArrayBound b[] = {{16, 0}, {8, 0}};
    // The first bound is the one that varies fastest in memory: 16 columns, then 8 rows. VT_I2
    // matches the X_SHORT file opened above.
    auto arr = SafeArray::Create(VT_I2, b);
    auto* px = static_cast<std::int16_t*>(arr->Data());
    // i % 16 is the column: element 23 is row 1, column 7 and gets 0, element 24 is row 1, column
    // 8 and gets 100.
    for (int i = 0; i < 16 * 8; ++i)
        px[i] = std::int16_t(i % 16 >= 8 ? 100 : 0);
    ASSERT_EQ(file->Call(QStringLiteral("PutFrame"), {Variant(std::int16_t{1}), Variant(std::move(arr))}),
              S_OK);
    Variant saved;
    ASSERT_EQ(file->Call(QStringLiteral("SaveAs"),
                         {Variant(dir.filePath(QStringLiteral("in.kxd"))), Variant(dt_KXD)}, &saved),
              S_OK);

    ComPtr<Dispatch> input, sobel;
    ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.ProcInput"), input), S_OK);
    ASSERT_EQ(input->Call(QStringLiteral("GetFromDoc"), {Variant(file.Get())}), S_OK);
    ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.ProcSobel"), sobel), S_OK);
    Variant res, doc;
    const HRESULT hr = sobel->Call(QStringLiteral("Run"),
                                   {Variant(input.Get()), Variant(dir.filePath(QStringLiteral("edge"))),
                                    Variant(X_FLOAT), Variant::Ref(&res), Variant::Ref(&doc)});
    // Starting at -1 keeps a conversion that stores nothing from passing as 0. The code is
    // asserted ahead of the HRESULT so that a refused run shows its own number.
    std::int32_t code = -1;
    res.ToI4(code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(hr, S_OK);
    Dispatch* out = doc.DispatchVal();
    ASSERT_NE(out, nullptr);
    Variant frame;
    ASSERT_EQ(out->Call(QStringLiteral("GetFrame"), {Variant(std::int16_t{1}), Variant::Ref(&frame)}), S_OK);
    // The run asked for X_FLOAT, so the frame must be an array of VT_R4; the cast below reads the
    // memory as float and depends on this check.
    ASSERT_EQ(frame.Type(), VT_ARRAY | VT_R4);
    const auto* edge = static_cast<const float*>(frame.ArrayVal()->Data());
    // Sobel x derivative across the edge: 4 x 100 at columns 7 and 8, 0 far from it.
    EXPECT_FLOAT_EQ(edge[3 * 16 + 7], 400.0f);
    EXPECT_FLOAT_EQ(edge[3 * 16 + 8], 400.0f);
    EXPECT_FLOAT_EQ(edge[3 * 16 + 2], 0.0f);
}

// Every image operation's ProgID makes its object over the bus; the kernel operations' objects
// take a kernel, the others have no such member.
TEST(ProcObjectsBus, EveryImageOperationsProgIdMakesItsObject)
{
    PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    bus.AddService(
        kService, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/proc_object_server /Automation"));
    DBusBridge bridge(bus.Connection());
    const struct
    {
        const char* progId;
        bool kernel;
    } classes[] = {
        {"Pellam32.ProcBinSkip", false},   {"Pellam32.ProcClipThresh", false},
        {"Pellam32.ProcCrossSect", false}, {"Pellam32.ProcDilate", true},
        {"Pellam32.ProcErode", true},      {"Pellam32.ProcFilter", true},
        {"Pellam32.ProcHistogram", false}, {"Pellam32.ProcLUT", false},
        {"Pellam32.ProcSobel", true},      {"Pellam32.ProcOrient", false},
    };
    for (const auto& c : classes) {
        ComPtr<Dispatch> object;
        ASSERT_EQ(bridge.CreateRemoteObject(kService, QLatin1String(c.progId), object), S_OK) << c.progId;
        ASSERT_TRUE(object) << c.progId;
        const QString names[] = {QStringLiteral("SetKernel")};
        DISPID ids[] = {0};
        // Looking a name up fails when the object has no such member, so nothing has to be called
        // to tell the two groups apart.
        EXPECT_EQ(SUCCEEDED(object->GetIDsOfNames(names, ids)), c.kernel) << c.progId;
    }
}

} // namespace
