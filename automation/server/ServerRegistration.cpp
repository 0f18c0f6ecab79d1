// Registration records in the HKEY_CLASSES_ROOT hive.
#include "automation/server/ServerRegistration.h"

#include "automation/server/PellamTypeLib.h"
#include "platform/win32/Registry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <map>

namespace automation {

namespace {

// Empty means no override, in which case ExecutablePath() falls back to the running application's
// own path. Setting an empty path restores that fallback.
QString g_exePath;
// Open handles of a batch: the hive is saved when a handle that changed it is
// closed, so a batch keeps them open and saves once at its end.
std::map<QString, win32::HKEY>* g_batch = nullptr;

QString GuidText(const com::Guid& g) { return QString::fromStdString(g.ToString()); }

// Opens (creating) a key below HKEY_CLASSES_ROOT; null on failure.
win32::HKEY CreateKey(const QString& path)
{
    // A handle found here still belongs to the batch's map, so the caller must not close it.
    if (g_batch) {
        // Registry key names ignore case, so the lowercased path is the lookup key: "CLSID\X" and
        // "clsid\x" share one handle.
        auto it = g_batch->find(path.toLower());
        if (it != g_batch->end())
            return it->second;
    }
    win32::HKEY key = nullptr;
    const QByteArray p = path.toUtf8();
    if (win32::RegCreateKeyEx(win32::HKEY_CLASSES_ROOT, p.constData(), 0, nullptr, win32::REG_OPTION_NON_VOLATILE,
                              win32::KEY_ALL_ACCESS, nullptr, &key, nullptr) != win32::ERROR_SUCCESS)
        return nullptr;
    // Failed opens have already returned, so the map holds only valid handles and a later write to
    // the same path tries again.
    if (g_batch)
        (*g_batch)[path.toLower()] = key;
    return key;
}

// Ends the use of a key opened through CreateKey. Outside a batch the handle is closed at scope
// end; inside one it stays open for Batch to close. A null key, left by a failed open, is ignored.
struct KeyCloser
{
    win32::HKEY key;
    bool batched = g_batch != nullptr;
    ~KeyCloser()
    {
        if (key && !batched)
            win32::RegCloseKey(key);
    }
};

// Replaces %n with symbols[n - 1], so the list needs an entry for the highest digit used in the
// text. A "%" at the end or before anything but 1 to 9 is copied as it stands: "%%1" gives "%"
// followed by the first symbol.
QString Substitute(QString text, const QStringList& symbols)
{
    // %1..%9 in one pass, so a value containing "%" is not substituted again.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] >= QLatin1Char('1') &&
            text[i + 1] <= QLatin1Char('9')) {
            // '1' maps to index 0, so "%3" picks symbols[2].
            out += symbols[text[i + 1].unicode() - '1'];
            // Steps over the digit, which would otherwise be copied after its own replacement.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// Batches nest: only the one that finds no map creates and owns it. A caller can therefore hold a
// Batch around RunServerScript and several RegisterObjectMapEntry calls, and their inner batches
// join it instead of saving separately.
ServerRegistration::Batch::Batch()
{
    if (!g_batch) {
        g_batch = new std::map<QString, win32::HKEY>;
        m_owner = true;
    }
}

ServerRegistration::Batch::~Batch()
{
    if (!m_owner)
        return;
    for (const auto& [path, key] : *g_batch)
        win32::RegCloseKey(key);
    delete g_batch;
    // CreateKey and the next Batch test this pointer, so it must be null again once the map is
    // gone.
    g_batch = nullptr;
}

// Callers write whatever this returns into the records, so an override or a QCoreApplication must
// exist before registration starts; with neither, the path is empty.
QString ServerRegistration::ExecutablePath()
{
    if (!g_exePath.isEmpty())
        return g_exePath;
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

void ServerRegistration::SetExecutablePath(const QString& path) { g_exePath = path; }

bool ServerRegistration::SetDefaultValue(const QString& keyPath, const QString& value)
{
    return SetNamedValue(keyPath, QString(), value);
}

// Creates the key when it is missing. An empty name is passed on as null, which addresses the
// key's default value; SetDefaultValue relies on that.
bool ServerRegistration::SetNamedValue(const QString& keyPath, const QString& name, const QString& value)
{
    KeyCloser k{CreateKey(keyPath)};
    if (!k.key)
        return false;
    const QByteArray data = value.toUtf8();
    const QByteArray n = name.toUtf8();
    // The stored size of a REG_SZ value includes its terminator, hence the added one: "AB" is
    // written as three bytes. QByteArray keeps that terminating null behind its data.
    return win32::RegSetValueEx(k.key, name.isEmpty() ? nullptr : n.constData(), 0, win32::REG_SZ,
                                reinterpret_cast<const win32::BYTE*>(data.constData()),
                                static_cast<win32::DWORD>(data.size() + 1)) == win32::ERROR_SUCCESS;
}

// Opens without creating, so asking for a missing key leaves none behind. On failure out keeps its
// former content.
bool ServerRegistration::ReadDefaultValue(const QString& keyPath, QString& out)
{
    win32::HKEY key = nullptr;
    const QByteArray p = keyPath.toUtf8();
    if (win32::RegOpenKeyEx(win32::HKEY_CLASSES_ROOT, p.constData(), 0, win32::KEY_READ, &key) !=
        win32::ERROR_SUCCESS)
        return false;
    KeyCloser closer{key};
    char buffer[256];
    // Carries the buffer's capacity into the query and the number of bytes stored back out.
    win32::DWORD size = sizeof buffer;
    win32::DWORD type = 0;
    if (win32::RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<win32::BYTE*>(buffer), &size) !=
            win32::ERROR_SUCCESS ||
        (type != win32::REG_SZ && type != win32::REG_EXPAND_SZ))
        return false;
    // Drops the terminator if one was stored: "abc" with its null has size 4 and yields three
    // characters. The size test comes first so that an empty value does not index before the
    // buffer. Variables in a REG_EXPAND_SZ value stay unexpanded.
    out = QString::fromUtf8(buffer, size > 0 && buffer[size - 1] == '\0' ? size - 1 : size);
    return true;
}

bool ServerRegistration::RunServerScript()
{
    Batch batch;
    const QString app = GuidText(APPID_Lumetra);
    const QString exe = ExecutablePath();
    // The &= form still runs each write after an earlier one failed, so as many records as
    // possible are made, and the result is true only if all succeeded.
    bool ok = true;
    ok &= SetDefaultValue(QStringLiteral("AppID\\") + app, QStringLiteral("Lumetra/32"));
    // Clients look the server up by this executable name, which stays fixed whatever the file is called here.
    ok &= SetNamedValue(QStringLiteral("AppID\\Lumetra.EXE"), QStringLiteral("AppID"), app);
    // The application's GUID serves both as AppID and as CLSID, so the same text names a key in
    // each branch.
    ok &= SetDefaultValue(QStringLiteral("CLSID\\") + app, QStringLiteral("Lumetra/32"));
    ok &= SetNamedValue(QStringLiteral("CLSID\\") + app, QStringLiteral("AppID"), app);
    ok &= SetDefaultValue(QStringLiteral("CLSID\\%1\\ProgID").arg(app), QStringLiteral("Pellam32.Application"));
    ok &= SetDefaultValue(QStringLiteral("CLSID\\%1\\LocalServer32").arg(app), exe);
    ok &= SetDefaultValue(QStringLiteral("CLSID\\%1\\InProcServer32").arg(app), QStringLiteral("ole32.dll"));
    ok &= SetDefaultValue(QStringLiteral("Pellam32.Application"), QStringLiteral("Pellam32.Application"));
    ok &= SetDefaultValue(QStringLiteral("Pellam32.Application\\CLSID"), app);
    return ok;
}

bool ServerRegistration::RegisterObjectMapEntry(const ObjectMapEntry& e)
{
    Batch batch;
    const QString clsid = GuidText(e.clsid);
    // With its terminator, a description of 255 ASCII characters just fills the 256-byte buffer of
    // ReadDefaultValue.
    const QString desc = QString::fromLatin1(e.description).left(255);
    const QString p = QLatin1String(e.progId);
    const QString v = QLatin1String(e.versionIndependentProgId);
    bool ok = true;
    ok &= SetDefaultValue(p, desc);
    ok &= SetDefaultValue(p + QStringLiteral("\\CLSID"), clsid);
    ok &= SetDefaultValue(v, desc); // the same key again when both ProgIDs are equal
    ok &= SetDefaultValue(v + QStringLiteral("\\CLSID"), clsid);
    ok &= SetDefaultValue(QStringLiteral("CLSID\\") + clsid, desc);
    ok &= SetDefaultValue(QStringLiteral("CLSID\\%1\\ProgID").arg(clsid), p);
    ok &= SetDefaultValue(QStringLiteral("CLSID\\%1\\VersionIndependentProgID").arg(clsid), v);
    ok &= SetDefaultValue(QStringLiteral("CLSID\\%1\\LocalServer32").arg(clsid), ExecutablePath());
    return ok;
}

bool ServerRegistration::RegisterTypeLibrary(const com::TypeLib& lib)
{
    Batch batch;
    const com::TypeLibInfo& info = lib.Info();
    const QString libid = GuidText(info.libid);
    // Major 3 and minor 1 give "3.1", used both in the key path and as the Version value of each
    // interface, so the two agree.
    const QString version = QStringLiteral("%1.%2").arg(info.major).arg(info.minor);
    const QString base = QStringLiteral("TypeLib\\%1\\%2").arg(libid, version);
    bool ok = true;
    ok &= SetDefaultValue(base, QString::fromLatin1(info.help));
    // The "0" level is the language identifier, here language-neutral.
    ok &= SetDefaultValue(base + QStringLiteral("\\0\\win32"), ExecutablePath());
    ok &= SetDefaultValue(base + QStringLiteral("\\FLAGS"), QStringLiteral("0"));
    ok &= SetDefaultValue(base + QStringLiteral("\\HELPDIR"), QFileInfo(ExecutablePath()).absolutePath());
    for (const com::InterfaceInfo* i : info.interfaces) {
        if (!i->dual)
            continue;
        const QString key = QStringLiteral("Interface\\") + GuidText(i->iid);
        ok &= SetDefaultValue(key, QLatin1String(i->name));
        ok &= SetDefaultValue(key + QStringLiteral("\\TypeLib"), libid);
        ok &= SetNamedValue(key + QStringLiteral("\\TypeLib"), QStringLiteral("Version"), version);
    }
    // Runs even when a key could not be written, so the result speaks for the registry records
    // alone.
    com::TypeLib::Register(&lib);
    return ok;
}

// Expands key and value templates with the class's symbols, in two passes: registerList fills in
// only defaults that cannot be read yet, overwriteList replaces what is there. The first failed
// write ends the call and leaves the earlier keys in place.
bool ServerRegistration::RegisterAutomationServerClass(const com::Guid& clsid, const QString& className,
                                                       const QString& shortTypeName, const QString& longTypeName,
                                                       AppType appType, const KeyList* registerList,
                                                       const KeyList* overwriteList, int /*iconIndex*/,
                                                       const QString& filterName)
{
    // Defaults of the dispatch-object type; the others are never used by this program.
    static const KeyList kDispatchRegister = {{QStringLiteral("%2"), QStringLiteral("%5")},
                                              {QStringLiteral("CLSID\\%1"), QStringLiteral("%5")}};
    // These are rewritten on each call, so a moved executable gets its new path into
    // LocalServer32.
    static const KeyList kDispatchOverwrite = {
        {QStringLiteral("%2\\CLSID"), QStringLiteral("%1")},
        {QStringLiteral("CLSID\\%1\\ProgID"), QStringLiteral("%2")},
        {QStringLiteral("CLSID\\%1\\InprocHandler32"), QStringLiteral("ole32.dll")},
        {QStringLiteral("CLSID\\%1\\LocalServer32"), QStringLiteral("%3")}};
    static const KeyList kNone;
    // Null selects defaults, while a pointer to an empty list means no keys. For types other than
    // DispatchObject the defaults are empty too.
    if (!registerList)
        registerList = appType == DispatchObject ? &kDispatchRegister : &kNone;
    if (!overwriteList)
        overwriteList = appType == DispatchObject ? &kDispatchOverwrite : &kNone;
    if (clsid.IsNull())
        return false;

    QString extension;
    // Takes the text from the first dot after "(" up to the next ")": in "Files (*.abc)" these are
    // at 8 and 12, giving ".abc". If one of the three is missing, the extension stays empty.
    const qsizetype open = filterName.indexOf(QLatin1Char('('));
    if (open >= 0) {
        const qsizetype dot = filterName.indexOf(QLatin1Char('.'), open);
        const qsizetype close = dot >= 0 ? filterName.indexOf(QLatin1Char(')'), dot) : -1;
        if (dot >= 0 && close >= 0)
            extension = filterName.mid(dot, close - dot);
    }
    // The order is the contract with the templates: the first entry is %1 and the ninth %9.
    // Inserting or moving one changes the meaning of each template.
    const QStringList symbols = {GuidText(clsid),
                                 className,
                                 ExecutablePath() + QStringLiteral(" /Automation"),
                                 shortTypeName,
                                 longTypeName,
                                 QStringLiteral("Lumetra/32"),
                                 // The executable carries a single icon: any other index falls back to 0.
                                 QStringLiteral("0"),
                                 filterName,
                                 extension};
    if (appType == DocObjectServer && (extension.isEmpty() || extension == QLatin1String(".*")))
        return false;

    for (const auto& [keyTemplate, valueTemplate] : *registerList) {
        if (keyTemplate.isEmpty())
            continue;
        const QString key = Substitute(keyTemplate, symbols);
        // A template can become empty only here, such as "%9" without an extension; its path would
        // name the root rather than a class key.
        if (key.isEmpty())
            continue;
        QString existing;
        if (ReadDefaultValue(key, existing))
            continue; // a readable default stays as it is
        if (!SetDefaultValue(key, Substitute(valueTemplate, symbols)))
            return false;
    }
    for (const auto& [keyTemplate, valueTemplate] : *overwriteList) {
        if (keyTemplate.isEmpty())
            continue;
        const QString key = Substitute(keyTemplate, symbols);
        if (key.isEmpty())
            continue;
        if (!SetDefaultValue(key, Substitute(valueTemplate, symbols)))
            return false;
    }
    return true;
}

} // namespace automation
