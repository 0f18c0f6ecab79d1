// The class factories of the dialogs, property pages and sheets that scripts
// and other programs create ("...UI" ProgIDs): each registers its class as a
// local automation server under its ProgID at every start and as a running
// class object. Dialog classes not built yet answer CLASS_E_CLASSNOTAVAILABLE.
// UI thread.
#pragma once

#include "platform/com/ClassFactory.h"
#include "platform/com/Guid.h"

#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

namespace automation {

class PellamObjectFactory
{
public:
    using Creator = com::FunctionClassFactory::Creator;

    // progId may be empty: such a factory writes nothing.
    PellamObjectFactory(const com::Guid& clsid, Creator creator, bool multipleInstances, QString progId);
    ~PellamObjectFactory();
    PellamObjectFactory(const PellamObjectFactory&) = delete;
    PellamObjectFactory& operator=(const PellamObjectFactory&) = delete;

    const com::Guid& Clsid() const { return m_clsid; }
    const QString& ProgId() const { return m_progId; }
    bool IsRegistered() const { return m_cookie != 0; }
    bool MultipleInstances() const { return m_multipleInstances; }
    void SetCreator(Creator creator) { m_creator = std::move(creator); }

    // TRUE registers the class with its own ProgID; unregistering does nothing. Always TRUE.
    bool UpdateRegistry(bool doRegister);
    static void UpdateRegistryAll(bool doRegister);

    // Running class objects of every factory (and their ProgIDs in the class registry).
    bool Register();
    void Revoke();
    static void RegisterAll();
    static void RevokeAll();

    // The factory of a ProgID, null when none.
    static PellamObjectFactory* Find(const QString& progId);

    // A new zero-filled block of size bytes.
    static std::unique_ptr<std::byte[]> ZeroAlloc(std::size_t size);

    // The creatable dialog classes of the program, one factory each (their
    // creators are set when the dialog classes are built).
    static void CreateProgramFactories();
    // The creator of a dialog class, kept for its factory whether or not it exists yet.
    static void SetProgramCreator(const QString& progId, Creator creator);

private:
    com::Guid m_clsid;
    Creator m_creator;
    bool m_multipleInstances;
    QString m_progId;
    std::uint32_t m_cookie = 0;
};

} // namespace automation
