// A client of the running program whose notification sink stops answering:
// it installs the sink with SetNotify, says "installed", and from then on each
// notification keeps it asleep for 40 s. Killed by its test.
#include "platform/com/DBusBridge.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>
#include <cstdio>

using namespace com;

namespace {

constexpr ParamInfo kWindowParam[] = {{"Window", VT_VARIANT}};
constexpr ParamInfo kIndexParam[] = {{"Index", VT_I4}};
constexpr MemberInfo kMembers[] = {
    {"NewWindow", 1, INVOKE_FUNC, VT_EMPTY, kWindowParam},
    {"ClosedWindow", 2, INVOKE_FUNC, VT_EMPTY, kIndexParam},
};
constexpr InterfaceInfo kInterface{"ISleepySink", Guid{0x4C554D33, 0x0096, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 1}},
                                   "", kMembers};

class SleepySink : public DispatchImpl<SleepySink>
{
public:
    SleepySink() : DispatchImpl(&kInterface, kBindings, false) {}
    HRESULT Sleep(CallArgs&)
    {
        QThread::sleep(40);
        return S_OK;
    }
    static constexpr MemberBinding<SleepySink> kBindings[] = {
        {"NewWindow", INVOKE_FUNC, &SleepySink::Sleep},
        {"ClosedWindow", INVOKE_FUNC, &SleepySink::Sleep},
    };
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DBusBridge bridge(QDBusConnection::sessionBus());
    ComPtr<Dispatch> pellam;
    if (FAILED(bridge.CreateRemoteObject(QString::fromLatin1(DBusBridge::kServiceName),
                                         QStringLiteral("Pellam32.Pellam32App"), pellam)))
        return 1;
    ComPtr<SleepySink> sink(new SleepySink);
    if (FAILED(pellam->Call(QStringLiteral("SetNotify"), {Variant(static_cast<Dispatch*>(sink.Get()))})))
        return 2;
    std::printf("installed\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
