// The program on a private bus, hidden ("/Automation") or as the user starts it, and a
// client calling it as another program would.
#pragma once

#include "platform/com/DBusBridge.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lumetra::test {

// One call over the bus as a client makes it: the answer, the result and the error description.
struct Answer
{
    com::HRESULT hr = com::E_FAIL;
    com::Variant result;
    QString description;
};

inline Answer Ask(com::Dispatch* object, const QString& member, std::vector<com::Variant> args = {},
                  std::uint16_t flags = com::DISPATCH_METHOD)
{
    Answer answer;
    com::DISPID id = com::DISPID_UNKNOWN;
    if (object->GetIDsOfNames(std::span<const QString>(&member, 1), std::span<com::DISPID>(&id, 1)) !=
        com::S_OK)
        return answer;
    com::ExcepInfo excep;
    answer.hr = object->Invoke(id, flags, args, &answer.result, &excep, nullptr);
    answer.description = excep.description;
    return answer;
}

// The parameter says whether the program runs hidden. A client gives up on a call after
// `callTimeoutMs`, so a box nobody clicks fails the call instead of holding the test.
class ProgramOnBusTest : public ::testing::TestWithParam<bool>
{
protected:
    explicit ProgramOnBusTest(int callTimeoutMs) : callTimeoutMs_(callTimeoutMs) {}

    void SetUp() override
    {
        if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        ASSERT_TRUE(bus.StartProgram(program, QString::fromStdString(BinaryDir() + "/bin/lumetra"), root,
                                     service,
                                     Hidden() ? QStringList{QStringLiteral("/Automation")} : QStringList{}));
        bridge = std::make_unique<com::DBusBridge>(bus.Connection());
        bridge->SetCallTimeout(callTimeoutMs_);
    }
    void TearDown() override
    {
        bridge.reset();
        // A hidden program ends with its last client; the user's program is ended here.
        if (!Hidden() || !program.waitForFinished(15000)) program.kill();
        program.waitForFinished(5000);
    }
    bool Hidden() const { return GetParam(); }
    com::ComPtr<com::Dispatch> Create(const char* progId)
    {
        com::ComPtr<com::Dispatch> object;
        EXPECT_EQ(bridge->CreateRemoteObject(service, QLatin1String(progId), object), com::S_OK) << progId;
        return object;
    }
    // An object the program may refuse to make (a generator's sheet while another model is
    // the active pulser): null then, and the test goes on.
    com::ComPtr<com::Dispatch> TryCreate(const char* progId)
    {
        com::ComPtr<com::Dispatch> object;
        bridge->CreateRemoteObject(service, QLatin1String(progId), object);
        return object;
    }

    // The result code of a SetParam; -1 when the call failed.
    static int Set(com::Dispatch* exp, std::int32_t id, const com::Variant& value)
    {
        com::Variant result;
        if (exp->Call(QStringLiteral("SetParam"), {com::Variant(id), value}, &result) != com::S_OK) return -1;
        std::int32_t code = -1;
        return result.ToI4(code) == com::S_OK ? code : -1;
    }
    // A GetParam's value; -1 when the call failed.
    static double Read(com::Dispatch* object, std::int32_t id)
    {
        com::Variant value;
        double v = -1;
        if (object->Call(QStringLiteral("GetParam"), {com::Variant(id)}, &value) != com::S_OK ||
            value.ToR8(v) != com::S_OK)
            return -1;
        return v;
    }

    PrivateBus bus;
    const QString service = QLatin1String(com::DBusBridge::kServiceName);
    const QString root = QString::fromStdString(MakeTempDir("program"));
    QProcess program;
    std::unique_ptr<com::DBusBridge> bridge;

private:
    int callTimeoutMs_;
};

inline std::string ProgramName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Hidden" : "Visible";
}

} // namespace lumetra::test
