/*
 * Gives scripts a timing generator as a dispatch object: a member unpacks its CallArgs, calls the
 * bound library on m_generator and packs the answer into the result or an output argument. The
 * handle is borrowed from the active pulser at construction or owned after Create, and m_borrowed
 * decides whether letting go also destroys it. Sequence arrays reach the library by address, so
 * SetParam keeps them in m_sequences, and they have to be withdrawn while the handle is still
 * valid. A refusal by the library comes back as a 0 flag with S_OK; Create is the member that
 * turns it into an error.
 */
#include "automation/setup/QVTG.h"

#include "automation/ParamCalls.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "automation/setup/ValidRange.h"
#include "libs/qvtg/TgParams.h"
#include "platform/com/SafeArray.h"
#include "timing/ActivePulser.h"
#include "timing/TimingGenerator.h"

#include <cstring>

namespace automation {

using namespace com;

namespace {

constexpr MemberBinding<CQVTG> kBindings[] = {
    {"Create", INVOKE_FUNC, &CQVTG::Create},
    {"GetParam", INVOKE_FUNC, &CQVTG::GetParam},
    {"SetParam", INVOKE_FUNC, &CQVTG::SetParam},
    {"Process", INVOKE_FUNC, &CQVTG::Process},
    {"DLLVersion", INVOKE_PROPERTYGET, &CQVTG::GetDLLVersion},
    {"DLLVersionString", INVOKE_PROPERTYGET, &CQVTG::GetDLLVersionString},
    {"GetEnumString", INVOKE_FUNC, &CQVTG::GetEnumString},
    {"GetEnumParam", INVOKE_FUNC, &CQVTG::GetEnumParam},
    {"IsAvail", INVOKE_FUNC, &CQVTG::IsAvail},
    {"Reset", INVOKE_FUNC, &CQVTG::Reset},
    {"SetGateLive", INVOKE_FUNC, &CQVTG::SetGateLive},
    {"Start", INVOKE_FUNC, &CQVTG::Start},
    {"Stop", INVOKE_FUNC, &CQVTG::Stop},
    {"GetResString", INVOKE_FUNC, &CQVTG::GetResString},
};

// The sequence ids and their element types.
VARTYPE SequenceType(int32_t id)
{
    switch (id) {
    case TGC_SEQ_DELAY_ARRAY_HANDLE:
    case TGC_SEQ_WIDTH_ARRAY_HANDLE:
    case TGC_SEQ_AUX_ARRAY_HANDLE:
        return VT_R8;
    case TGC_SEQ_ONCHIP_ACCUM_ARRAY_HANDLE:
        return VT_I4;
    // VT_EMPTY doubles as "not a sequence id"; GetParam and SetParam choose their path by it.
    default:
        return VT_EMPTY;
    }
}

// Checked before each use of the library, so the object can exist and be called while none is
// bound.
bool Bound()
{
    return IsTimingGeneratorBound();
}

// Finds where output argument i is written: null when the caller left it out, the caller's VARIANT
// if there is one, otherwise the argument itself, which may be a typed reference.
Variant* OutSlot(CallArgs& a, std::size_t i)
{
    if (a.IsMissing(i)) return nullptr;
    if (Variant* v = a.OutVariant(i)) return v;
    return &a[i];
}

// Writes the success flag to an optional output argument. A typed reference is written through and
// keeps its type; a plain VARIANT is replaced by a 16-bit integer.
void PutResult(CallArgs& a, std::size_t i, int16_t result)
{
    if (Variant* out = OutSlot(a, i)) {
        if (out->IsByRef())
            out->AssignThroughRef(Variant(result));
        else {
            out->Clear();
            *out = Variant(result);
        }
    }
}

// Numeric references receive the value converted; other references nothing;
// a plain VARIANT is replaced.
void Deliver(Variant* target, const Variant& value)
{
    if (!target) return;
    if (!target->IsByRef()) {
        target->Clear();
        *target = value;
        return;
    }
    // A Long reference, VT_BYREF | VT_I4, masks to VT_I4 and is written. A String reference masks
    // to VT_BSTR and stays untouched, so its caller takes the value from the function result.
    const VARTYPE vt = target->Type() & ~VT_BYREF;
    if (vt == VT_I2 || vt == VT_I4 || vt == VT_R4 || vt == VT_R8) target->AssignThroughRef(value);
}

// Folds any non-zero library flag to exactly 1, which GetParam relies on when it tests result ==
// 1.
int16_t Answer(uint8_t flag)
{
    return flag ? 1 : 0;
}

} // namespace

CQVTG::CQVTG() : DispatchImpl(LibraryInterface("IQVTG"), kBindings)
{
    if (!Bound()) return;
    int32_t type = 0;
    if (!timing::ReadStoredPulserType(&type)) type = 0;
    m_configuredType = type;
    // For any other stored type nothing is borrowed, and the handle stays 0 until Create.
    if (type == QV_VANTOR || type == QV_STROBIX || type == SRS_DG535) {
        const timing::ActivePulserRecord* active = timing::GetActivePulserRecord();
        m_generator = active ? uint32_t(active->generator) : 0;
        m_borrowed = m_generator != 0;
    }
}

// The sequences go first: withdrawing them needs the handle that ReleaseOwned sets to 0.
CQVTG::~CQVTG()
{
    ReleaseSequences();
    ReleaseOwned();
}

std::span<const Guid> CQVTG::ErrorInfoInterfaces() const
{
    // Static because the returned span only points at the array.
    static const Guid ids[] = {LibraryInterface("IQVTG")->iid};
    return ids;
}

void CQVTG::ReleaseOwned()
{
    // A borrowed generator skips this block and is merely forgotten, since the program goes on
    // using it.
    if (m_generator && !m_borrowed && Bound()) {
        // The port is closed through the generator's handle, so this has to come before the
        // generator is destroyed.
        TG().QVTG_Process(m_generator, TGP_DESTROY_PORT);
        TG().QVTG_DestroyTimingGenerator(m_generator);
    }
    // With the handle at 0 a second call does nothing, as when the destructor follows a failed
    // Create.
    m_generator = 0;
    m_borrowed = false;
}

void CQVTG::ReleaseSequences()
{
    // The generator lets go of each array before it is freed: the active pulser
    // must never keep an address this object no longer owns.
    if (Bound())
        for (const auto& [id, sequence] : m_sequences)
            TG().QVTG_SetULongParam(m_generator, id, 0, 0);
    m_sequences.clear();
}

HRESULT CQVTG::Create(CallArgs& a)
{
    // Without a library the call succeeds and leaves the object as it was.
    if (!Bound()) return S_OK;
    // The old generator is given up before the new one is made, so a failed Create leaves handle 0
    // and not the previous generator.
    ReleaseSequences();
    ReleaseOwned();
    const std::int32_t type = a.I4(0);
    m_generator = TG().QVTG_CreateTimingGenerator(type);
    if (m_generator) TG().QVTG_Process(m_generator, TGP_CREATE_PORT);
    m_borrowed = false;
    if (m_generator) return S_OK;
    return a.Fail(E_INVALIDARG, QStringLiteral("Create made no timing generator: %1 is no generator type the "
                                               "timing library knows (QVTG_TYPES).")
                                    .arg(type));
}

HRESULT CQVTG::GetParam(CallArgs& a)
{
    const int32_t id = a.I4(0);
    int16_t result = 0;
    Variant value;
    // Sequences are answered from this object's own copy, not from the library. An id that was
    // never set gives an empty array with flag 1, even with no library bound.
    if (const VARTYPE vt = SequenceType(id); vt != VT_EMPTY) {
        auto it = m_sequences.find(id);
        const uint32_t n = it == m_sequences.end() ? 0 : it->second->record.count;
        auto array = SafeArray::CreateVector(vt, 0, n);
        if (!array) return E_OUTOFMEMORY;
        // The iterator may be end() when n is 0, so it is followed only in here. Three delays copy
        // 3 * 8 = 24 bytes.
        if (n) {
            const void* source = vt == VT_R8 ? static_cast<const void*>(it->second->doubles.data())
                                             : static_cast<const void*>(it->second->longs.data());
            std::memcpy(array->Data(), source, size_t(n) * (vt == VT_R8 ? sizeof(double) : sizeof(int32_t)));
        }
        value = Variant(std::move(array));
        result = 1;
    } else if (Bound()) {
        uint32_t u = 0;
        double d = 0;
        QByteArray text;
        // The caller gives no type, so the getters are tried as long, double and string, and the
        // first that succeeds fixes the type of the value. The unsigned long is handed out signed:
        // 0xFFFFFFFF reads as -1.
        if ((result = Answer(TG().QVTG_GetULongParam(m_generator, id, &u, 0))))
            value = Variant(int32_t(u));
        else if ((result = Answer(TG().QVTG_GetDoubleParam(m_generator, id, &d, 0))))
            value = Variant(d);
        else if ((result = Answer(GetTGStrParam(m_generator, int16_t(id), text))))
            value = Variant(QString::fromLatin1(text));
    }
    // On failure the value argument and the function result keep what they held; only the flag in
    // argument 1 tells.
    if (result == 1) {
        if (a.Count() > 2 && !a.IsMissing(2)) Deliver(OutSlot(a, 2), value);
        a.Result() = value;
    }
    PutResult(a, 1, result);
    return S_OK;
}

HRESULT CQVTG::SetParam(CallArgs& a)
{
    const int32_t id = a.I4(0);
    Variant setVal;
    if (const HRESULT hr = ReadValueArgument(a, 1, setVal); FAILED(hr)) return hr;
    int16_t result = 0;
    if (setVal.IsArray()) {
        const VARTYPE vt = SequenceType(id);
        SafeArray* source = setVal.ArrayVal();
        // These bounds describe an empty array until the source supplies its own.
        int32_t lower = 0, upper = -1;
        if (vt != VT_EMPTY && source && SUCCEEDED(source->GetLBound(1, lower)) &&
            SUCCEEDED(source->GetUBound(1, upper))) {
            const VARTYPE from = source->ElementType();
            // Converted from a copy: the script's array stays as it was, and a
            // failure leaves the stored sequence unchanged.
            auto sequence = std::make_unique<Sequence>();
            // The element type must match exactly, or be VARIANT, whose elements are converted one
            // by one. An array of Longs is therefore refused for a delay sequence, with result 0.
            bool ok = from == vt || from == VT_VARIANT;
            // Bounds 1 to 5 give 5 elements; bounds 0 to -1 give none.
            const uint32_t n = upper >= lower ? uint32_t(upper - lower + 1) : 0;
            // A failed allocation becomes result 0 instead of an exception leaving the dispatch
            // call.
            try {
                if (vt == VT_R8)
                    sequence->doubles.resize(n);
                else
                    sequence->longs.resize(n);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
            for (uint32_t i = 0; ok && i < n; ++i) {
                Variant element;
                // Indexes follow the script's own lower bound: with bounds 1 to 5, i = 0 reads
                // element 1.
                const int32_t index = lower + int32_t(i);
                ok = SUCCEEDED(source->GetElement(std::span<const int32_t>(&index, 1), element));
                if (!ok) break;
                if (vt == VT_R8)
                    ok = SUCCEEDED(element.ToR8(sequence->doubles[i]));
                else
                    ok = SUCCEEDED(element.ToI4(sequence->longs[i]));
            }
            if (ok && Bound()) {
                // The record points into the vector's buffer, so the vector must not be resized
                // from here on.
                sequence->record = {vt == VT_R8 ? static_cast<void*>(sequence->doubles.data())
                                                : static_cast<void*>(sequence->longs.data()),
                                    n, uint32_t(vt == VT_R8 ? sizeof(double) : sizeof(int32_t))};
                // The library receives the record's address. The Sequence lives on the heap, so
                // moving its unique_ptr into the map leaves that address valid.
                result = Answer(TG().QVTG_SetULongParam(m_generator, id,
                                                        reinterpret_cast<uintptr_t>(&sequence->record), 0));
                if (result) {
                    // The new address is in the generator; the old buffer can go.
                    m_sequences[id] = std::move(sequence);
                }
            }
        }
    } else if (Bound()) {
        // An omitted value resets the parameter to 0, as a long or else as a double. For a
        // sequence id the 0 takes the place of the array's address.
        if (setVal.IsMissing() || setVal.Type() == VT_ERROR) {
            result = Answer(TG().QVTG_SetULongParam(m_generator, id, 0, 0));
            if (!result) result = Answer(TG().QVTG_SetDoubleParam(m_generator, id, 0.0, 0));
        } else {
            // A setter is tried only with a value of its kind: "abc" never sets a number to 0.
            int32_t i = 0;
            double d = 0;
            QString text;
            // Long, double and string are tried in this order; the next is reached when the value
            // does not convert or the library refuses the setter.
            if (SUCCEEDED(setVal.ToI4(i)))
                result = Answer(TG().QVTG_SetULongParam(m_generator, id, uint32_t(i), 0));
            if (!result && SUCCEEDED(setVal.ToR8(d)))
                result = Answer(TG().QVTG_SetDoubleParam(m_generator, id, d, 0));
            if (!result && SUCCEEDED(setVal.ToString(text)))
                result = Answer(TG().QVTG_SetStrParam(m_generator, id, text.toLatin1().constData()));
        }
        // A sequence id set to a number lets the stored array go.
        if (result && SequenceType(id) != VT_EMPTY) m_sequences.erase(id);
    }
    a.Result() = Variant(result);
    return S_OK;
}

HRESULT CQVTG::Process(CallArgs& a)
{
    // The cast keeps both branches 16-bit; a plain 0 would widen the result to a 32-bit integer.
    a.Result() = Variant(Bound() ? Answer(TG().QVTG_Process(m_generator, a.I4(0))) : int16_t(0));
    return S_OK;
}

HRESULT CQVTG::GetDLLVersion(CallArgs& a)
{
    uint32_t version = 0;
    if (Bound()) TG().QVTG_Get_DLLVersion(20, &version);
    a.Result() = Variant(int32_t(version));
    return S_OK;
}

HRESULT CQVTG::GetDLLVersionString(CallArgs& a)
{
    // Zero-filled, so the answer is an empty string when no library is bound.
    char text[20] = {};
    if (Bound()) GetTGDllVersionString(20, text);
    a.Result() = Variant(QString::fromLatin1(text));
    return S_OK;
}

HRESULT CQVTG::GetEnumString(CallArgs& a)
{
    QString text;
    const int16_t result =
        Bound() ? Answer(GetTGEnumString(m_generator, int16_t(a.I4(0)), a.I4(1), text)) : 0;
    PutResult(a, 2, result);
    a.Result() = Variant(text);
    return S_OK;
}

HRESULT CQVTG::GetEnumParam(CallArgs& a)
{
    int32_t value = 0;
    // The flag in argument 2 tells a genuine value of 0 from a failed lookup, which also returns
    // 0.
    const int16_t result =
        Bound() ? Answer(TG().QVTG_GetEnumParam(m_generator, a.I4(0), a.I2(1), &value)) : 0;
    PutResult(a, 2, result);
    a.Result() = Variant(value);
    return S_OK;
}

HRESULT CQVTG::IsAvail(CallArgs& a)
{
    // The range object is the function's result, so a call that discards it is refused before the
    // library is asked.
    if (!a.WantsResult()) return E_POINTER;
    // Starts as a null object, which is what the script gets for an unavailable parameter.
    a.Result() = Variant(static_cast<Dispatch*>(nullptr));
    QvtgRange range{};
    const int16_t result = Bound() ? Answer(TG().QVTG_IsAvail(m_generator, a.I4(0), &range)) : 0;
    if (result) {
        ComPtr<CValidRange> object(new CValidRange);
        // The fields are copied, so the object keeps these values when the generator's settings
        // change later.
        object->Fill(range.count, range.dataType, range.minimum, range.maximum, range.defaultValue,
                     range.current, range.increment);
        a.Result() = Variant(static_cast<Dispatch*>(object.Get()));
    }
    PutResult(a, 1, result);
    return S_OK;
}

HRESULT CQVTG::Reset(CallArgs& a)
{
    a.Result() = Variant(Bound() ? Answer(TG().QVTG_Reset(m_generator)) : int16_t(0));
    return S_OK;
}

HRESULT CQVTG::SetGateLive(CallArgs& a)
{
    a.Result() = Variant(Bound() ? Answer(TG().QVTG_SetGateLive(m_generator, a.R8(0), a.R8(1))) : int16_t(0));
    return S_OK;
}

HRESULT CQVTG::Start(CallArgs& a)
{
    a.Result() = Variant(Bound() ? Answer(TG().QVTG_Start(m_generator)) : int16_t(0));
    return S_OK;
}

HRESULT CQVTG::Stop(CallArgs& a)
{
    a.Result() = Variant(Bound() ? Answer(TG().QVTG_Stop(m_generator)) : int16_t(0));
    return S_OK;
}

HRESULT CQVTG::GetResString(CallArgs& a)
{
    char buffer[256] = {};
    const int16_t result = Bound() ? Answer(TG().QVTG_GetResource(buffer, a.I4(0), sizeof buffer)) : 0;
    // Ends the text even if the library filled all 256 bytes; fromLatin1 reads up to the first
    // zero.
    buffer[sizeof buffer - 1] = 0;
    PutResult(a, 1, result);
    if (result) a.Result() = Variant(QString::fromLatin1(buffer)); // else left as it was
    return S_OK;
}

void RegisterTimingObjectClass()
{
    // Each creation makes a separate CQVTG, with its own handle and its own sequences.
    PellamServerModule::Instance().SetClassCreator(QStringLiteral("QVTG"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CQVTG);
        return S_OK;
    });
}

} // namespace automation
