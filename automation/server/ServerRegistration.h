// The registration records of the automation server, rewritten into our
// HKEY_CLASSES_ROOT hive at every start and never removed: the application
// id, one set of keys per object-map entry, the type library with its dual
// interfaces, and the keys of the creatable "...UI" dialog classes. UI thread.
#pragma once

#include "automation/server/ObjectMap.h"
#include "platform/com/Guid.h"
#include "platform/com/TypeLib.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace automation {

class ServerRegistration
{
public:
    // The framework's OLE application types; only DispatchObject is used.
    enum AppType { InPlaceServer = 0, Server = 1, Container = 2, DispatchObject = 3, DocObjectServer = 4,
                   DocObjectContainer = 5 };
    using KeyList = std::vector<std::pair<QString, QString>>; // (key template, value template)

    // Writes made while a batch lives are saved to the hive once, at its end.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        bool m_owner = false;
    };

    // The executable's path as registered (there are no short 8.3 paths here,
    // so the long path stands, as the server does when none can be obtained).
    static QString ExecutablePath();
    static void SetExecutablePath(const QString& path); // tests and tools

    // The server script: AppID keys and "Pellam32.Application" under the AppID.
    static bool RunServerScript();
    static bool RegisterObjectMapEntry(const ObjectMapEntry& entry);
    // The library's keys and each dual interface under "Interface"; also makes
    // the library loadable by LIBID in this process.
    static bool RegisterTypeLibrary(const com::TypeLib& lib);

    // Registers one creatable dialog class (null lists: the defaults of the
    // application type). True when every key was written.
    static bool RegisterAutomationServerClass(const com::Guid& clsid, const QString& className,
                                              const QString& shortTypeName, const QString& longTypeName,
                                              AppType appType, const KeyList* registerList = nullptr,
                                              const KeyList* overwriteList = nullptr, int iconIndex = 0,
                                              const QString& filterName = QString());

    // Low-level: the default value of a key under HKEY_CLASSES_ROOT.
    static bool SetDefaultValue(const QString& keyPath, const QString& value);
    static bool SetNamedValue(const QString& keyPath, const QString& name, const QString& value);
    // The default value when the key exists and has a readable one (256 characters at most).
    static bool ReadDefaultValue(const QString& keyPath, QString& out);
};

} // namespace automation
