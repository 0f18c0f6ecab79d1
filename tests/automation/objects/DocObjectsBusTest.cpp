// A client process drives "Pellam32.DocFile" over a private session bus: a new
// 64 x 32 x 3 file, a frame put, saved, reopened and read back, header
// parameters by id, the frame range, and a For Each over the collection.
#include "tests/automation/PrivateBus.h"

#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "platform/com/DBusBridge.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/SafeArray.h"
#include "tests/common/TestEnv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace com;
using lumetra::test::PrivateBus;

namespace {

const QString kService = QString::fromLatin1(DBusBridge::kServiceName);

TEST(DocObjectsBus, ClientCreatesSavesReopensAndReadsAFile)
{
    PrivateBus bus;
    // Without a daemon the test is skipped and not failed, as nothing about the objects could be
    // shown.
    if (!bus.Ok())
        GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    // The test does not start the server itself. The bus runs this command line when the service
    // name is first needed, and the argument makes the server's main enter automation mode.
    bus.AddService(kService, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/doc_object_server /Automation"));
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("bus.kxd"));

    // Declared after the bus and before the objects made through it, so on leaving the test the
    // remote objects are released first, then the bridge, then the bus.
    DBusBridge bridge(bus.Connection());
    ComPtr<Dispatch> file;
    ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.DocFile"), file), S_OK);
    Variant ok;
    ASSERT_EQ(file->Call(QStringLiteral("Open"), {Variant(QString()), Variant(std::int16_t{64}), Variant(std::int16_t{32}),
                                                   Variant(std::int16_t{3}), Variant(X_SHORT),
                                                   Variant(QStringLiteral("bus"))},
                         &ok),
              S_OK);
    ASSERT_EQ(ok, Variant::Bool(true));

    // The first bound is the pixel within a strip and the second the strip, both counted from 0,
    // while frame numbers in the calls count from 1.
    const SafeArrayBound b[] = {{64, 0}, {32, 0}};
    auto arr = SafeArray::Create(VT_I2, b);
    auto* px = static_cast<std::int16_t*>(arr->Data());
    // The values run from 30000 down to 30000 - 13 * 2047 = 3389. They fit 16 bits and no two are
    // alike, so a shifted or swapped pixel shows up.
    for (int i = 0; i < 64 * 32; ++i)
        px[i] = static_cast<std::int16_t>(30000 - 13 * i);
    // The array is moved into the argument, so px must not be used after this call.
    ASSERT_EQ(file->Call(QStringLiteral("PutFrame"), {Variant(std::int16_t{3}), Variant(std::move(arr))}), S_OK);
    Variant saved;
    ASSERT_EQ(file->Call(QStringLiteral("SaveAs"), {Variant(target), Variant(dt_KXD)}, &saved), S_OK);
    ASSERT_EQ(saved, Variant::Bool(true));
    // Closing first makes the reopening below read the file and not the document still in memory.
    ASSERT_EQ(file->Call(QStringLiteral("Close")), S_OK);

    ASSERT_EQ(file->Call(QStringLiteral("Open"), {Variant(target)}, &ok), S_OK);
    ASSERT_EQ(ok, Variant::Bool(true));
    Variant frame;
    ASSERT_EQ(file->Call(QStringLiteral("GetFrame"), {Variant(std::int16_t{3}), Variant::Ref(&frame)}), S_OK);
    ASSERT_EQ(frame.Type(), VT_ARRAY | VT_I2);
    const auto* back = static_cast<const std::int16_t*>(frame.ArrayVal()->Data());
    for (int i = 0; i < 64 * 32; ++i)
        ASSERT_EQ(back[i], static_cast<std::int16_t>(30000 - 13 * i)) << i;

    // Asked after the reopening, so these values come from the saved file. The document type is
    // now that of the format it was saved in.
    const struct
    {
        std::int32_t id;
        std::int32_t value;
    } header[] = {{DM_XDIM, 64}, {DM_YDIM, 32}, {DM_FRAMECOUNT, 3}, {DM_DATATYPE, X_SHORT}, {DM_DOCTYPE, dt_KXD}};
    for (const auto& h : header) {
        Variant v;
        ASSERT_EQ(file->Call(QStringLiteral("GetParam"), {Variant(h.id)}, &v), S_OK) << h.id;
        EXPECT_EQ(v, Variant(h.value)) << h.id;
    }
    Variant unused;
    // Frames run from 1 to 3, so 0 and 4 are the nearest numbers on either side that must be
    // refused.
    EXPECT_EQ(file->Call(QStringLiteral("GetFrame"), {Variant(std::int16_t{0}), Variant::Ref(&unused)}), E_INVALIDARG);
    EXPECT_EQ(file->Call(QStringLiteral("GetFrame"), {Variant(std::int16_t{4}), Variant::Ref(&unused)}), E_INVALIDARG);

    // For Each over the collection: every element is a working file object, and
    // releasing them closes nothing.
    ComPtr<Dispatch> files;
    // The collection is a second object in the same server process, which is why it sees the
    // document that file holds open.
    ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.DocFiles"), files), S_OK);
    Variant e;
    ASSERT_EQ(files->Get(QStringLiteral("_NewEnum"), e), S_OK);
    // The enumerator may come back as a Dispatch or as an Unknown. If neither gives a usable
    // Dispatch, en is null and the assertion below stops the test.
    Dispatch* en = e.DispatchVal() ? e.DispatchVal() : dynamic_cast<Dispatch*>(e.UnknownVal());
    ASSERT_NE(en, nullptr);
    int seen = 0;
    for (;;) {
        Variant got;
        // SUCCEEDED also lets S_FALSE through, since an enumerator can answer that when it has
        // fewer elements than asked. The end is told by a missing or empty array.
        ASSERT_TRUE(SUCCEEDED(en->Call(QStringLiteral("Next"), {Variant(1)}, &got)));
        if (!got.ArrayVal() || got.ArrayVal()->ElementCount() == 0)
            break;
        Variant item;
        std::int32_t lb = 0;
        got.ArrayVal()->GetLBound(1, lb);
        // The element is fetched at the array's own lower bound, so the test does not depend on
        // where the indexes start.
        const std::int32_t index[] = {lb};
        ASSERT_EQ(got.ArrayVal()->GetElement(index, item), S_OK);
        // f is borrowed from item and is valid only while item holds the object. Both end with
        // this pass of the loop, which releases the element.
        Dispatch* f = item.DispatchVal();
        ASSERT_NE(f, nullptr);
        Variant x;
        ASSERT_EQ(f->Call(QStringLiteral("GetParam"), {Variant(DM_XDIM)}, &x), S_OK);
        EXPECT_EQ(x, Variant(64));
        ++seen;
    }
    EXPECT_EQ(seen, 1);
    // The enumerator is released before counting, so a count of 1 shows that neither it nor the
    // elements closed the document.
    e = Variant();
    Variant count;
    ASSERT_EQ(files->Get(QStringLiteral("Count"), count), S_OK);
    EXPECT_EQ(count, Variant(std::int16_t{1}));
}

TEST(DocObjectsBus, A200MegabyteDocumentIsReadByStripAndItsMemoryStaysInProcess)
{
    PrivateBus bus;
    if (!bus.Ok())
        GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    bus.AddService(kService, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/doc_object_server /Automation"));
    DBusBridge bridge(bus.Connection());
    ComPtr<Dispatch> file;
    ASSERT_EQ(bridge.CreateRemoteObject(kService, QStringLiteral("Pellam32.DocFile"), file), S_OK);
    // Three frames of 4096 x 4100 32-bit pixels: 201 MB, each frame more than one bus array holds.
    Variant ok;
    // One frame is 4096 * 4100 * 4 = 67,174,400 bytes. A D-Bus array may hold 67,108,864, which is
    // exactly 4096 strips of this width, so the four extra strips put a frame just over the limit.
    ASSERT_EQ(file->Call(QStringLiteral("Open"), {Variant(QString()), Variant(std::int16_t{4096}), Variant(std::int16_t{4100}),
                                                   Variant(std::int16_t{3}), Variant(X_LONG), Variant(QStringLiteral("big"))},
                         &ok),
              S_OK);
    ASSERT_EQ(ok, Variant::Bool(true));

    Variant pointer;
    // Frame 1 and strip 2 both exist, so the refusal is about handing out an address, which would
    // mean nothing in the client's process.
    EXPECT_EQ(file->Call(QStringLiteral("GetFramePointer"), {Variant(std::int16_t{1})}, &pointer), E_ACCESSDENIED);
    EXPECT_EQ(file->Call(QStringLiteral("GetStripPointer"), {Variant(std::int16_t{1}), Variant(std::int16_t{2})}, &pointer),
              E_ACCESSDENIED);
    // A real one-element array is passed, so the property is not refused for want of an argument.
    Variant buffer(SafeArray::CreateVector(VT_I4, 0, 1));
    EXPECT_EQ(file->Get(QStringLiteral("bufPtr"), pointer, {Variant::Ref(&buffer)}), E_ACCESSDENIED);
    EXPECT_TRUE(pointer.IsEmpty());

    Variant frame;
    // The oversized frame must come back as an error for this one call, with the caller's variable
    // left empty.
    EXPECT_EQ(file->Call(QStringLiteral("GetFrame"), {Variant(std::int16_t{2}), Variant::Ref(&frame)}), E_OUTOFMEMORY);
    EXPECT_TRUE(frame.IsEmpty());

    // The program keeps serving: a strip travels, and typed references keep their type.
    Variant strip;
    // The last strip of the last frame is 4096 * 4 = 16,384 bytes and travels easily. Number 4100
    // being valid also shows that strips count from 1.
    ASSERT_EQ(file->Call(QStringLiteral("GetStrip"), {Variant(std::int16_t{3}), Variant(std::int16_t{4100}), Variant::Ref(&strip)}),
              S_OK);
    ASSERT_NE(strip.ArrayVal(), nullptr);
    EXPECT_EQ(strip.ArrayVal()->ElementCount(), 4096u);
    // Starts as a 16-bit 99, so the type check below tells whether the reference came back with
    // the same type.
    Variant result(std::int16_t{99});
    Variant value;
    ASSERT_EQ(file->Call(QStringLiteral("GetParam"), {Variant(std::int32_t{DM_YDIM}), Variant::Ref(&result)}, &value), S_OK);
    EXPECT_EQ(value, Variant(4100));
    EXPECT_EQ(result.Type(), VT_I2) << "the result code comes back as the member declares it";
    ASSERT_EQ(file->Call(QStringLiteral("Close")), S_OK);
}

} // namespace
