/*
 * Drives the scripting object CQVTG by method name through Call and checks the outcome a second
 * way, by asking the bound library directly through TG(). The fixture replaces the program's
 * active pulser record and stored pulser type with two globals, so a test sets these first and
 * then constructs the object that looks at them. Answers travel on two channels: the status that
 * Call returns, and a result Variant holding 1 or 0 for SetParam. Several tests keep a generator
 * handle beyond the object's life to see what its release did to the library.
 */
#include "TimingTestSupport.h"

#include "automation/setup/QVTG.h"
#include "platform/com/SafeArray.h"
#include "timing/ActivePulser.h"

namespace {

using namespace com;
using automation::CQVTG;

// The provider hands out this record's address, so tests and object share one record. A generator
// placed here belongs to the test, and TearDown destroys it.
timing::ActivePulserRecord g_active;
int32_t g_storedType = 0;

class QvtgObject : public timingtest::BoundLibraryBase
{
protected:
    void SetUp() override
    {
        // The base binds the library first; TG() has no entry points to call before that.
        BoundLibraryBase::SetUp();
        g_active = {};
        g_storedType = 0;
        timing::SetActivePulserRecordProvider([] { return &g_active; });
        timing::SetStoredPulserTypeReader([](int32_t* type) {
            *type = g_storedType;
            return true;
        });
    }
    void TearDown() override
    {
        // Order matters: the providers go first, so nothing can reach the generator through the
        // record while it is being destroyed, and the base goes last because unloading the library
        // clears the TG() entry points.
        timing::SetActivePulserRecordProvider(nullptr);
        timing::SetStoredPulserTypeReader(nullptr);
        if (g_active.generator) TG().QVTG_DestroyTimingGenerator(uint32_t(g_active.generator));
        BoundLibraryBase::TearDown();
    }
    // Builds a zero-based array of VARIANTs that each hold a text, so the object has to convert
    // the elements itself. {"1.5", "2"} puts "1.5" at index 0 and "2" at index 1.
    static Variant Strings(std::initializer_list<const char*> texts)
    {
        auto array = SafeArray::CreateVector(VT_VARIANT, 0, uint32_t(texts.size()));
        int32_t i = 0;
        for (const char* t : texts) {
            array->PutElement(std::span<const int32_t>(&i, 1), Variant(QString::fromLatin1(t)));
            ++i;
        }
        return Variant(std::move(array));
    }
    static int16_t I2(const Variant& v)
    {
        // Starts from -9, which is neither of the expected answers 0 and 1, so a conversion that
        // writes nothing cannot pass for a result.
        int16_t x = -9;
        v.ToI2(x);
        return x;
    }
};

TEST_F(QvtgObject, ANewObjectBorrowsTheActivePulserOfTheFirstThreeTypesAndCreateLeavesItAlive)
{
    // Generator and stored type are both set before the constructor runs, because the object is
    // already borrowing when the first check looks at it.
    g_active.generator = TG().QVTG_CreateTimingGenerator(SRS_DG535);
    g_storedType = SRS_DG535;
    ComPtr<CQVTG> borrowing(new CQVTG);
    EXPECT_TRUE(borrowing->Borrowed());
    EXPECT_EQ(borrowing->Generator(), uint32_t(g_active.generator));
    // Create swaps the borrowed generator for one of the object's own. The borrowed one is only
    // let go of, not destroyed, as its type still reads SRS_DG535 below.
    ASSERT_EQ(borrowing->Call(QStringLiteral("Create"), {Variant(int32_t(QV_STROBIX))}), S_OK);
    EXPECT_FALSE(borrowing->Borrowed());
    EXPECT_EQ(TG().QVTG_GetType(uint32_t(g_active.generator)), SRS_DG535); // the program's pulser lives
    // The handle is copied now because the object is gone after Reset. The library answers type 0
    // for a generator that no longer exists.
    const uint32_t own = borrowing->Generator();
    EXPECT_EQ(TG().QVTG_GetType(own), QV_STROBIX);
    borrowing.Reset();
    EXPECT_EQ(TG().QVTG_GetType(own), 0); // released with the object

    // The record still holds the DG535 generator, so the stored type alone makes the difference:
    // with QV_KESTRA the object starts with no generator.
    g_storedType = QV_KESTRA;
    ComPtr<CQVTG> kestra(new CQVTG);
    EXPECT_EQ(kestra->Generator(), 0u);
    EXPECT_FALSE(kestra->Borrowed());
}

TEST_F(QvtgObject, ASequenceOfTextsStoresDoublesAndABadElementChangesNothing)
{
    ComPtr<CQVTG> object(new CQVTG);
    ASSERT_EQ(object->Call(QStringLiteral("Create"), {Variant(int32_t(SRS_DG535))}), S_OK);
    Variant script = Strings({"1.5", "2"});
    Variant result;
    // Call returns S_OK whether or not the value is accepted; the verdict is the 1 or 0 in result.
    ASSERT_EQ(object->Call(QStringLiteral("SetParam"), {Variant(int32_t(TGC_SEQ_DELAY_ARRAY_HANDLE)), script},
                           &result),
              S_OK);
    EXPECT_EQ(I2(result), 1);
    // The script's own array is not converted in place.
    Variant first;
    const int32_t zero = 0;
    script.ArrayVal()->GetElement(std::span<const int32_t>(&zero, 1), first);
    EXPECT_EQ(first.Type(), VT_BSTR);

    // "3" would convert but "x" does not, so the sequence is refused as a whole. The stored values
    // stay 1.5 and 2 rather than becoming a mixture such as 3 and 2.
    ASSERT_EQ(object->Call(QStringLiteral("SetParam"),
                           {Variant(int32_t(TGC_SEQ_DELAY_ARRAY_HANDLE)), Strings({"3", "x"})}, &result),
              S_OK);
    EXPECT_EQ(I2(result), 0);
    Variant stored;
    ASSERT_EQ(
        object->Call(QStringLiteral("GetParam"), {Variant(int32_t(TGC_SEQ_DELAY_ARRAY_HANDLE))}, &stored),
        S_OK);
    ASSERT_TRUE(stored.IsArray());
    ASSERT_EQ(stored.ArrayVal()->ElementCount(), 2u);
    // Reading the raw data as doubles relies on the sequence having been stored as VT_R8 and not
    // as the VARIANTs that were passed in.
    const auto* values = static_cast<const double*>(stored.ArrayVal()->Data());
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[1], 2.0);
    // A copy: changing it leaves the stored sequence alone.
    const_cast<double*>(values)[0] = 99;
    Variant again;
    object->Call(QStringLiteral("GetParam"), {Variant(int32_t(TGC_SEQ_DELAY_ARRAY_HANDLE))}, &again);
    EXPECT_EQ(static_cast<const double*>(again.ArrayVal()->Data())[0], 1.5);
}

TEST_F(QvtgObject, EverySequenceIdKeepsASequenceOfItsElementType)
{
    ComPtr<CQVTG> object(new CQVTG);
    ASSERT_EQ(object->Call(QStringLiteral("Create"), {Variant(int32_t(SRS_DG535))}), S_OK);
    // Three of the ids keep doubles and the on-chip accumulation sequence keeps 32-bit integers,
    // although the same three texts are given to each of them.
    const struct
    {
        int32_t id;
        VARTYPE type;
    } cases[] = {{TGC_SEQ_DELAY_ARRAY_HANDLE, VT_R8},
                 {TGC_SEQ_WIDTH_ARRAY_HANDLE, VT_R8},
                 {TGC_SEQ_AUX_ARRAY_HANDLE, VT_R8},
                 {TGC_SEQ_ONCHIP_ACCUM_ARRAY_HANDLE, VT_I4}};
    for (const auto& c : cases) {
        Variant result;
        ASSERT_EQ(
            object->Call(QStringLiteral("SetParam"), {Variant(c.id), Strings({"7", "8", "9"})}, &result),
            S_OK);
        EXPECT_EQ(I2(result), 1) << c.id;
        Variant stored;
        ASSERT_EQ(object->Call(QStringLiteral("GetParam"), {Variant(c.id)}, &stored), S_OK);
        ASSERT_TRUE(stored.IsArray()) << c.id;
        EXPECT_EQ(stored.Type(), VT_ARRAY | c.type) << c.id;
        ASSERT_EQ(stored.ArrayVal()->ElementCount(), 3u) << c.id;
        Variant last;
        const int32_t two = 2;
        // The last element, index 2, shows that the conversion reached the end of the array. Going
        // through ToR8 lets one comparison serve both element types: "9" is stored as 9.0 or as 9
        // and compares equal to 9.0 either way.
        stored.ArrayVal()->GetElement(std::span<const int32_t>(&two, 1), last);
        double value = 0;
        last.ToR8(value);
        EXPECT_EQ(value, 9.0) << c.id;
    }
}

TEST_F(QvtgObject, ScalarsConvertOnlyToTheirKindAndReferencesOfOtherTypesReceiveNothing)
{
    ComPtr<CQVTG> object(new CQVTG);
    object->Call(QStringLiteral("Create"), {Variant(int32_t(SRS_DG535))});
    Variant result;
    object->Call(QStringLiteral("SetParam"),
                 {Variant(int32_t(TGC_PULSE_WIDTH)), Variant(QStringLiteral("250.5"))}, &result);
    EXPECT_EQ(I2(result), 1);
    object->Call(QStringLiteral("SetParam"),
                 {Variant(int32_t(TGC_PULSE_WIDTH)), Variant(QStringLiteral("abc"))}, &result);
    EXPECT_EQ(I2(result), 0);
    // Read from the library and not through the object, so that a value cached in the object could
    // not hide a changed generator.
    double width = 0;
    TG().QVTG_GetDoubleParam(object->Generator(), TGC_PULSE_WIDTH, &width, 0);
    EXPECT_EQ(width, 250.5); // "abc" never became 0

    // A client's VARIANT that refers to a text receives nothing.
    QString text = QStringLiteral("kept");
    Variant textRef = Variant::Ref(VT_BSTR, &text);
    Variant res;
    Variant value;
    // The second argument receives the success flag and the third the value. The width cannot go
    // into a text reference, so the text stays "kept", yet the flag is 1 because the read itself
    // succeeded.
    ASSERT_EQ(object->Call(QStringLiteral("GetParam"),
                           {Variant(int32_t(TGC_PULSE_WIDTH)), Variant::Ref(&res), Variant::Ref(&textRef)},
                           &value),
              S_OK);
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(I2(res), 1);
    double byRef = 0;
    Variant numberRef = Variant::Ref(VT_R8, &byRef);
    // Missing stands for an omitted flag argument; the value still has to arrive through the third
    // one.
    object->Call(QStringLiteral("GetParam"),
                 {Variant(int32_t(TGC_PULSE_WIDTH)), Variant::Missing(), Variant::Ref(&numberRef)}, &value);
    EXPECT_EQ(byRef, 250.5);
}

TEST_F(QvtgObject, IsAvailWithoutAnOutIsAPointerErrorAndResourcesWorkWithoutAGenerator)
{
    ComPtr<CQVTG> object(new CQVTG);
    // No Create has run yet, and the absent result pointer is reported as the failure of the call
    // itself.
    EXPECT_EQ(object->Call(QStringLiteral("IsAvail"), {Variant(int32_t(TGC_PULSE_WIDTH))}, nullptr),
              E_POINTER);
    Variant text;
    ASSERT_EQ(object->Call(QStringLiteral("GetResString"), {Variant(int32_t(171))}, &text), S_OK);
    EXPECT_TRUE(text.StrVal().contains(QLatin1String("%d")));
    object->Call(QStringLiteral("Create"), {Variant(int32_t(QV_VANTOR))});
    Variant range;
    ASSERT_EQ(object->Call(QStringLiteral("IsAvail"), {Variant(int32_t(TGC_PULSE_WIDTH))}, &range), S_OK);
    // The range comes back as an object, so it must be non-null before its MaxValue property can
    // be asked for.
    ASSERT_NE(range.DispatchVal(), nullptr);
    Variant maximum;
    ASSERT_EQ(range.DispatchVal()->Get(QStringLiteral("MaxValue"), maximum), S_OK);
    EXPECT_EQ(maximum.R8Val(), 1e9);
}

TEST_F(QvtgObject, ReplacingOrReleasingASequenceLetsTheGeneratorGoOfItFirst)
{
    g_active.generator = TG().QVTG_CreateTimingGenerator(SRS_DG535);
    g_storedType = SRS_DG535;
    // The stored type lets this object borrow the active pulser, so the SetParam below writes its
    // sequence handle into a generator that outlives the object.
    ComPtr<CQVTG> object(new CQVTG);
    Variant result;
    object->Call(QStringLiteral("SetParam"),
                 {Variant(int32_t(TGC_SEQ_WIDTH_ARRAY_HANDLE)), Strings({"5", "6"})}, &result);
    ASSERT_EQ(I2(result), 1);
    uint32_t handle = 0;
    TG().QVTG_GetULongParam(uint32_t(g_active.generator), TGC_SEQ_WIDTH_ARRAY_HANDLE, &handle, 0);
    EXPECT_NE(handle, 0u);
    // Releasing the object frees the sequence it owns. The generator's handle has to be 0
    // afterwards, or the surviving pulser would point at released memory.
    object.Reset();
    TG().QVTG_GetULongParam(uint32_t(g_active.generator), TGC_SEQ_WIDTH_ARRAY_HANDLE, &handle, 0);
    EXPECT_EQ(handle, 0u); // the active pulser keeps no freed address
    EXPECT_EQ(TG().QVTG_GetType(uint32_t(g_active.generator)), SRS_DG535);
}

} // namespace
