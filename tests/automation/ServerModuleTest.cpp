// The server's start-up: registration records, class objects of the object
// map, the lifetime rule and the type library's constant names.
#include "automation/server/ObjectMap.h"
#include "automation/server/PellamObjectFactory.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "automation/server/ServerRegistration.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/ModuleLock.h"
#include "platform/win32/Registry.h"
#include "tests/automation/RunScript.h"

#include <gtest/gtest.h>

using namespace automation;
using namespace com;

namespace {

QString Default(const QString& key)
{
    QString value;
    return ServerRegistration::ReadDefaultValue(key, value) ? value : QStringLiteral("<missing>");
}

QString Guid(const com::Guid& g) { return QString::fromStdString(g.ToString()); }

class ServerModule : public testing::Test
{
protected:
    void SetUp() override
    {
        ServerRegistration::SetExecutablePath(QStringLiteral("/opt/lumetra/bin/lumetra"));
        ModuleLock::SetLockCount(0);
        PellamServerModule::Instance().SetQuitHandler([this] { ++m_quits; });
    }
    void TearDown() override
    {
        PellamServerModule::Instance().Reset();
        ModuleLock::SetQuitHandler({});
        ClassRegistry::Clear();
    }
    int m_quits = 0;
};

TEST_F(ServerModule, RegistryAfterStartShowsTheClassesOfTheObjectMap)
{
    ASSERT_TRUE(PellamServerModule::Instance().StartServer());
    win32::RegFlushAll();
    win32::RegUnloadHives(); // read back what the hive file holds
    ASSERT_EQ(ObjectMap().size(), 32u);
    for (const ObjectMapEntry& e : ObjectMap()) {
        const QString clsid = Guid(e.clsid);
        EXPECT_EQ(Default(QLatin1String(e.progId)), QLatin1String(e.description)) << e.progId;
        EXPECT_EQ(Default(QLatin1String(e.progId) + QStringLiteral("\\CLSID")), clsid);
        EXPECT_EQ(Default(QLatin1String(e.versionIndependentProgId) + QStringLiteral("\\CLSID")), clsid);
        EXPECT_EQ(Default(QStringLiteral("CLSID\\") + clsid), QLatin1String(e.description));
        EXPECT_EQ(Default(QStringLiteral("CLSID\\%1\\ProgID").arg(clsid)), QLatin1String(e.progId));
        EXPECT_EQ(Default(QStringLiteral("CLSID\\%1\\VersionIndependentProgID").arg(clsid)),
                  QLatin1String(e.versionIndependentProgId));
        EXPECT_EQ(Default(QStringLiteral("CLSID\\%1\\LocalServer32").arg(clsid)),
                  QStringLiteral("/opt/lumetra/bin/lumetra"));
    }
    EXPECT_EQ(Default(QStringLiteral("Pellam32.ProcDilate")), QStringLiteral("Pellam32 ProcErode Class"));
    const QString app = Guid(APPID_Lumetra);
    EXPECT_EQ(Default(QStringLiteral("AppID\\") + app), QStringLiteral("Lumetra/32"));
    EXPECT_EQ(Default(QStringLiteral("Pellam32.Application\\CLSID")), app);
    EXPECT_EQ(Default(QStringLiteral("CLSID\\%1\\ProgID").arg(app)), QStringLiteral("Pellam32.Application"));
    EXPECT_EQ(Default(QStringLiteral("TypeLib\\%1\\3.1").arg(Guid(LIBID_PELLAM32Lib))),
              QStringLiteral("Varnel' Pellam/32 3.1 Type Library"));
}

TEST_F(ServerModule, DialogClassesRegisterAsLocalServersStartedForAutomation)
{
    // A key that already has a default keeps it; LocalServer32 is always rewritten.
    ServerRegistration::SetDefaultValue(QStringLiteral("Pellam32.ExpSetupUI"), QStringLiteral("kept"));
    ASSERT_TRUE(PellamServerModule::Instance().StartServer());
    PellamObjectFactory::UpdateRegistryAll(true);
    PellamObjectFactory* f = PellamObjectFactory::Find(QStringLiteral("Pellam32.ExpSetupUI"));
    ASSERT_NE(f, nullptr);
    const QString clsid = Guid(f->Clsid());
    EXPECT_EQ(Default(QStringLiteral("Pellam32.ExpSetupUI")), QStringLiteral("kept"));
    EXPECT_EQ(Default(QStringLiteral("Pellam32.ExpSetupUI\\CLSID")), clsid);
    EXPECT_EQ(Default(QStringLiteral("CLSID\\") + clsid), QStringLiteral("Pellam32.ExpSetupUI"));
    EXPECT_EQ(Default(QStringLiteral("CLSID\\%1\\InprocHandler32").arg(clsid)), QStringLiteral("ole32.dll"));
    EXPECT_EQ(Default(QStringLiteral("CLSID\\%1\\LocalServer32").arg(clsid)),
              QStringLiteral("/opt/lumetra/bin/lumetra /Automation"));
    ComPtr<Dispatch> dialog;
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Pellam32.VantorSetupUI"), dialog),
              CLASS_E_CLASSNOTAVAILABLE);

    PellamObjectFactory nameless(UiClassGuid(999), nullptr, true, QString());
    EXPECT_TRUE(nameless.UpdateRegistry(true));
    EXPECT_EQ(Default(QStringLiteral("CLSID\\") + Guid(UiClassGuid(999))), QStringLiteral("<missing>"));
}

class AppObject : public Dispatch
{
public:
    AppObject() : Dispatch(&EnumVariant::Interface()) {}
};

TEST_F(ServerModule, ClassesNotBuiltAnswerUnavailableAndApplicationResolves)
{
    auto& module = PellamServerModule::Instance();
    module.SetClassCreator(QStringLiteral("Pellam32App"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new AppObject);
        return S_OK;
    });
    ASSERT_TRUE(module.StartServer());
    ComPtr<Dispatch> a, b, c;
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Pellam32.DocFile"), a), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Pellam32.DocFile.3"), a), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Pellam32.Pellam32App"), b), S_OK);
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Pellam32.Application"), c), S_OK);
    ASSERT_TRUE(c);
    EXPECT_NE(dynamic_cast<AppObject*>(c.Get()), nullptr);
    module.SetClassCreator(QStringLiteral("Pellam32App"), nullptr);
}

TEST_F(ServerModule, UserStartedProgramOutlivesItsObjectsAndAutomationStartedOneDoesNot)
{
    auto& module = PellamServerModule::Instance();
    ASSERT_TRUE(module.StartServer());
    {
        ComPtr<EnumVariant> object = EnumVariant::Create({});
    }
    EXPECT_EQ(m_quits, 0); // the start-up lock holds

    module.EnterAutomationMode();
    EXPECT_TRUE(module.StartedByAutomation());
    EXPECT_EQ(ModuleLock::LockCount(), 0);
    {
        ComPtr<EnumVariant> object = EnumVariant::Create({});
        EXPECT_EQ(m_quits, 0);
    }
    EXPECT_EQ(m_quits, 1);
}

TEST_F(ServerModule, VisibleRequestBeforeStartKeepsTheStartUpLock)
{
    auto& module = PellamServerModule::Instance();
    ASSERT_TRUE(module.StartServer());
    module.SetVisibilityRequest(1);
    module.EnterAutomationMode();
    EXPECT_FALSE(module.StartedByAutomation());
    EXPECT_EQ(ModuleLock::LockCount(), 1);
    EXPECT_TRUE(PellamServerModule::IsAutomationCommandLine({QStringLiteral("lumetra"), QStringLiteral("/Automation")}));
    EXPECT_TRUE(PellamServerModule::IsAutomationCommandLine({QStringLiteral("lumetra"), QStringLiteral("-Embedding")}));
    EXPECT_FALSE(PellamServerModule::IsAutomationCommandLine({QStringLiteral("lumetra"), QStringLiteral("x.kxd")}));
}

TEST_F(ServerModule, NoSessionBusLeavesAutomationOffWithoutFailing)
{
    auto& module = PellamServerModule::Instance();
    ASSERT_TRUE(module.StartServer());
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                         QStringLiteral("nobus"));
    EXPECT_FALSE(module.StartBusServer(none));
    EXPECT_EQ(module.Bridge(), nullptr);
    ComPtr<Dispatch> a;
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Pellam32.QVTG"), a), CLASS_E_CLASSNOTAVAILABLE);
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

TEST(TypeLibConstantNames, NeedTheRegisteredLibrary)
{
    com::TypeLib::Unregister(&PellamTypeLib());
    QString out;
    EXPECT_EQ(GetTypeLibConstantName(QStringLiteral("DM_CMD"), 6, out), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(out, QStringLiteral("6"));
}

TEST(TypeLibConstantNames, NameTheFirstMemberWithTheValue)
{
    ServerRegistration::SetExecutablePath(QStringLiteral("/opt/lumetra/bin/lumetra"));
    ServerRegistration::RegisterTypeLibrary(PellamTypeLib());
    const struct
    {
        const char* enumName;
        std::int32_t value;
        const char* expected;
    } kCases[] = {
        {"DM_CMD", 6, "DM_XDIM"},
        {"DM_CMD", 123456, "123456"},
        {"TG_CMD", 3002, "TGC_ERROR_CODE"},
        {"TG_PROCESS", 1601, "TGP_RESET_TRIGGER_COUNT"},
        {"QVTG_ERROR_CODES", 1472, "EC_DG535_ERROR_MASK"},
        {"QVTG_BRACKET_TYPE", -1, "CUSTOM_BRACKET_DELAY"},
        {"QVTG_TYPES", 2, "QV_STROBIX"},
        {"dataType", 3, "X_FLOAT"},
        {"docType", 2, "dt_TIFF"},
        {"CALIB_USAGE", 3, "CALIB_OFF"},
        {"XCALIBUNIT", 4, "XW_WAVELENGTH"},
        {"YCALIBUNIT", 1, "XW_YSYSTEM"},
        {"CosMethod", 2, "COS_SPATIAL"},
        {"AbsMethod", 1, "ABS_NORMAL"},
        {"ExpFileAccessType", 2, "EXPFA_APPEND"},
        {"ExpSaveOpts", 3, "EXPAS_NOSAVE"},
        {"IDocFile", 1, "1"},
        {"NO_SUCH_ENUM", -5, "-5"},
    };
    for (const auto& c : kCases) {
        QString out;
        EXPECT_EQ(GetTypeLibConstantName(QLatin1String(c.enumName), c.value, out), S_OK);
        EXPECT_EQ(out, QLatin1String(c.expected)) << c.enumName << " " << c.value;
    }
}

TEST(TypeLibDescription, EnumerationsKeepDeclarationOrderAndCounts)
{
    const TypeLib& lib = PellamTypeLib();
    const EnumInfo* cmd = lib.FindEnum(QStringLiteral("TG_CMD"));
    const EnumInfo* proc = lib.FindEnum(QStringLiteral("TG_PROCESS"));
    ASSERT_TRUE(cmd && proc);
    EXPECT_EQ(cmd->members.size(), 173u);
    EXPECT_EQ(proc->members.size(), 60u);
    // Out of ascending order as declared: the Kestra ids follow 1619.
    auto position = [](const EnumInfo* e, const char* name) {
        for (std::size_t i = 0; i < e->members.size(); ++i)
            if (QLatin1String(e->members[i].name) == QLatin1String(name))
                return static_cast<int>(i);
        return -1;
    };
    EXPECT_EQ(position(cmd, "TGC_KESTRA_SPECIFIC"), position(cmd, "TGC_FINE_DEL_RES_AUX") + 1);
    EXPECT_LT(position(proc, "TGP_AUX_DELAY"), position(proc, "TGP_BURST_FREQUENCY"));
    EXPECT_EQ(lib.Info().coclasses.size(), 32u);
    EXPECT_EQ(lib.FindCoClass(QStringLiteral("DocFile"))->interfaces.size(), 4u);
    int constants = 0;
    lib.ForEachConstant([&](const EnumMember&, const EnumInfo&) { ++constants; });
    EXPECT_GT(constants, 173 + 60);
}

TEST(TypeLibDescription, MacrosSeeTheCalibrationAndExperimentOptionConstants)
{
    ASSERT_TRUE(PellamServerModule::Instance().StartServer()); // registers the type library
    QString shown;
    const HRESULT hr = lumetra::test::RunVbScript(
        QStringLiteral("MsgBox XW_YSYSTEM & \" \" & COS_TEMPORAL & \" \" & ABS_DUAL & \" \" & EXPFA_OVERWRITE & \" \" & "
                       "EXPAS_AUTO\r\n"),
        &shown);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(shown, QStringLiteral("1 1 2 1 2\n"));
}

} // namespace
