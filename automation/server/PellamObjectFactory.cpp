// Factories of the creatable dialog classes.
#include "automation/server/PellamObjectFactory.h"

#include "automation/server/PellamTypeLib.h"
#include "automation/server/ServerRegistration.h"
#include "platform/com/ClassRegistry.h"

#include <algorithm>
#include <map>

namespace automation {

namespace {

// Holds each factory from its constructor to its destructor, as borrowed pointers; the
// registration passes and Find walk it. Being local to a function, it is built on first use, so a
// factory constructed during static initialisation finds it ready.
std::vector<PellamObjectFactory*>& Factories()
{
    // Never destroyed: factories owned by other statics leave it at exit.
    static auto* list = new std::vector<PellamObjectFactory*>;
    return *list;
}

// The creatable dialogs, pages and sheets, with the index of their fixed class id.
constexpr struct
{
    // Not the position in the table: the numbers jump from 18 to 30. UiClassGuid derives the class
    // id from it, so renumbering a row would change the class id that clients know.
    std::uint16_t index;
    const char* progId;
} kUiClasses[] = {
    {1, "Pellam32.ExpSetupUI"},         {2, "Pellam32.HWSetupUI"},          {3, "Pellam32.DisplayLayoutUI"},
    {4, "Pellam32.PreferencesUI"},      {5, "Pellam32.TemperatureUI"},      {6, "Pellam32.TTLUI"},
    {7, "Pellam32.VideoFocusUI"},       {8, "Pellam32.VirtualChipUI"},      {9, "Pellam32.EasyBinUI"},
    {10, "Pellam32.ASCIIOutputSetupUI"}, {11, "Pellam32.PeakFindUI"},        {12, "Pellam32.ProcOrientUI"},
    {13, "Pellam32.ProcStatsUI"},       {14, "Pellam32.ThreshSetupUI"},     {15, "Pellam32.DG535SetupUI"},
    {16, "Pellam32.VantorSetupUI"},     {17, "Pellam32.StrobixSetupUI"},    {18, "Pellam32.PreferencesStrobixUI"},
    {30, "Pellam32.ADLevel"},           {31, "Pellam32.psPhotonEstimation"}, {32, "Pellam32.ppPESetup"},
    {33, "Pellam32.ppLookUpTable"},
};

std::vector<std::unique_ptr<PellamObjectFactory>>& ProgramFactories()
{
    // Never destroyed, like the list above: the program may name creators before
    // the class registry exists, and a factory going at exit would revoke into it.
    static auto* list = new std::vector<std::unique_ptr<PellamObjectFactory>>;
    return *list;
}

std::map<QString, PellamObjectFactory::Creator>& ProgramCreators()
{
    // Keyed by the lower-cased ProgID. Both the store in SetProgramCreator and the lookup in
    // CreateProgramFactories must lower the case, or a creator would not be found.
    static std::map<QString, PellamObjectFactory::Creator> creators;
    return creators;
}

} // namespace

PellamObjectFactory::PellamObjectFactory(const com::Guid& clsid, Creator creator, bool multipleInstances,
                                         QString progId)
    : m_clsid(clsid), m_creator(std::move(creator)), m_multipleInstances(multipleInstances),
      m_progId(std::move(progId))
{
    // Construction only lists the factory; the class registry hears of it when Register runs. The
    // list keeps this address, so the object must not move.
    Factories().push_back(this);
}

PellamObjectFactory::~PellamObjectFactory()
{
    // Withdraws the class object first, while the members are still intact, then leaves the list
    // so that later passes do not reach a dead factory.
    Revoke();
    auto& list = Factories();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool PellamObjectFactory::UpdateRegistry(bool doRegister)
{
    // Only registering writes anything: with doRegister false, or for a factory without a ProgID,
    // the call does nothing.
    if (doRegister && !m_progId.isEmpty())
        ServerRegistration::RegisterAutomationServerClass(m_clsid, m_progId, m_progId, m_progId,
                                                          ServerRegistration::DispatchObject);
    return true; // the caller reports success whatever the registry said
}

void PellamObjectFactory::UpdateRegistryAll(bool doRegister)
{
    // Lives until the loop has ended, so one batch spans the entries of all factories.
    ServerRegistration::Batch batch;
    for (PellamObjectFactory* f : Factories())
        f->UpdateRegistry(doRegister);
}

bool PellamObjectFactory::Register()
{
    // A non-zero cookie means already registered. A repeated call succeeds without a second
    // registration, so one Revoke is enough to undo it.
    if (m_cookie)
        return true;
    // A copy, because the next statement moves from it; m_creator has to survive for a Register
    // that follows a Revoke.
    Creator creator = m_creator;
    // A class without a creator is registered all the same, with the unavailable factory, so its
    // class id and ProgID are known before a creator is supplied.
    auto factory = creator ? com::FunctionClassFactory::Create(std::move(creator))
                           : com::UnavailableClassFactory::Create();
    if (com::FAILED(com::ClassRegistry::RegisterClassObject(m_clsid, factory, &m_cookie)))
        return false;
    // Reached only once the class object is in, so a failed registration adds no ProgID.
    if (!m_progId.isEmpty())
        com::ClassRegistry::RegisterProgId(m_progId, m_clsid);
    return true;
}

void PellamObjectFactory::Revoke()
{
    if (m_cookie)
        com::ClassRegistry::RevokeClassObject(m_cookie);
    // Zero marks the factory as unregistered: another Revoke does nothing and Register can run
    // again. The ProgID entry is not withdrawn here.
    m_cookie = 0;
}

void PellamObjectFactory::RegisterAll()
{
    for (PellamObjectFactory* f : Factories())
        f->Register();
}

void PellamObjectFactory::RevokeAll()
{
    for (PellamObjectFactory* f : Factories())
        f->Revoke();
}

PellamObjectFactory* PellamObjectFactory::Find(const QString& progId)
{
    // Factories without a ProgID are skipped, so an empty name finds nothing. If two share a
    // ProgID, the one constructed first wins.
    for (PellamObjectFactory* f : Factories())
        if (!f->m_progId.isEmpty() && f->m_progId.compare(progId, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

std::unique_ptr<std::byte[]> PellamObjectFactory::ZeroAlloc(std::size_t size)
{
    return std::make_unique<std::byte[]>(size); // value-initialised: zeros
}

void PellamObjectFactory::CreateProgramFactories()
{
    // The factories are made once and later calls return here. A creator named after that reaches
    // its factory through SetProgramCreator instead.
    if (!ProgramFactories().empty())
        return;
    for (const auto& c : kUiClasses) {
        const QString progId = QString::fromLatin1(c.progId);
        const auto it = ProgramCreators().find(progId.toLower());
        // A dialog with no creator named so far gets a null one and still has its factory. The
        // constructor adds it to the common list, so RegisterAll and Find cover it too.
        ProgramFactories().push_back(std::make_unique<PellamObjectFactory>(
            UiClassGuid(c.index), it != ProgramCreators().end() ? it->second : nullptr, true, progId));
    }
}

void PellamObjectFactory::SetProgramCreator(const QString& progId, Creator creator)
{
    // Stored even when no factory exists yet, which lets the program name creators before or after
    // CreateProgramFactories. The creator is copied here because it may be moved into the factory
    // below.
    ProgramCreators()[progId.toLower()] = creator;
    if (PellamObjectFactory* f = Find(progId)) {
        f->SetCreator(std::move(creator));
        // The registered class object holds its own copy of the earlier creator, so it must be
        // replaced for the new one to take effect. Revoke has to come first, since Register
        // returns at once while the cookie is set. An unregistered factory picks the creator up at
        // its next Register.
        if (f->IsRegistered()) {
            f->Revoke();
            f->Register();
        }
    }
}

} // namespace automation
