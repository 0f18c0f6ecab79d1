/*
 * Binds the timing library's exports into one table shared by the whole program and wraps its text
 * and error calls. Loading fills the table and sets the bound flag together, and unloading clears
 * both. The wrappers test their own function pointer and fail quietly while nothing is bound; code
 * calling through TG() has to test IsTimingGeneratorBound first.
 */
#include "timing/TimingGenerator.h"

#include "libs/qvtg/TgParams.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/Module.h"

#include <QApplication>
#include <QWidget>
#include <cstring>

namespace {

TimingGeneratorFunctions g_functions;
bool g_bound = false;

QWidget* MainWindow()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app ? app->activeWindow() : nullptr;
}

} // namespace

const TimingGeneratorFunctions& TG()
{
    return g_functions;
}
bool IsTimingGeneratorBound()
{
    return g_bound;
}

bool LoadTimingGeneratorDll(void*& module, const char* moduleName)
{
    module = win32::LoadLibrary(moduleName);
    if (!module) return false;
    // Filled as a local copy, so a library lacking one export leaves the shared table and flag as
    // they were.
    TimingGeneratorFunctions bound;
    bool all = true;
#define LUMETRA_QVTG_RESOLVE(name)                                                                           \
    bound.name = reinterpret_cast<decltype(bound.name)>(win32::GetProcAddress(module, #name));               \
    all = all && bound.name != nullptr;
    LUMETRA_QVTG_EXPORT_LIST(LUMETRA_QVTG_RESOLVE)
#undef LUMETRA_QVTG_RESOLVE
    if (!all) {
        fw::MessageBox(QStringLiteral("Error Loading Functions From QVTG.DLL"),
                       QApplication::applicationName(), fw::MB_OK | fw::MB_ICONSTOP, MainWindow());
        win32::FreeLibrary(module);
        module = nullptr;
        return false;
    }
    g_functions = bound;
    g_bound = true;
    return true;
}

bool UnloadTimingGeneratorDll(void*& module)
{
    if (!module) return false;
    // Cleared before FreeLibrary, so that the table holds no pointer into the unloaded module.
    g_functions = {};
    g_bound = false;
    const bool freed = win32::FreeLibrary(module) != 0;
    module = nullptr;
    return freed;
}

bool GetTGStrParam(uint32_t generator, int16_t id, QByteArray& text)
{
    text.clear();
    if (!g_functions.QVTG_GetStrParam) return false;
    const int length = id == TGC_NVRAM ? 2048 : 256;
    // Zero-filled to the length passed to the library. Ordinary text is cut at its first zero
    // within 256 bytes, so an answer that fills the buffer needs no terminator.
    QByteArray buffer(length, '\0');
    if (!g_functions.QVTG_GetStrParam(generator, id, buffer.data(), int16_t(length))) return false;
    // The NVRAM image is binary: cutting it at its first zero would lose the rest.
    text =
        id == TGC_NVRAM ? buffer : QByteArray(buffer.constData(), int(qstrnlen(buffer.constData(), length)));
    return true;
}

bool GetTGEnumString(uint32_t generator, int16_t id, int32_t member, QString& text)
{
    text.clear();
    if (!g_functions.QVTG_GetEnumString) return false;
    char buffer[256] = {};
    if (!g_functions.QVTG_GetEnumString(generator, id, member, buffer, sizeof buffer)) return false;
    buffer[sizeof buffer - 1] = 0;
    text = QString::fromLatin1(buffer);
    return true;
}

bool GetTGResourceString(QString& text, int16_t resourceId)
{
    text.clear();
    if (!g_functions.QVTG_GetResource) return false;
    char buffer[256] = {};
    if (!g_functions.QVTG_GetResource(buffer, resourceId, sizeof buffer)) return false;
    buffer[sizeof buffer - 1] = 0;
    text = QString::fromLatin1(buffer);
    return true;
}

int32_t GetTGDllVersionString(int32_t reserved, char* buffer)
{
    if (!g_functions.QVTG_Get_DLLVersionString || !buffer) return 0;
    char text[256] = {};
    const int32_t result = g_functions.QVTG_Get_DLLVersionString(reserved, text, sizeof text);
    // The caller's buffer holds 20 characters.
    std::memcpy(buffer, text, 19);
    // 19 bytes are copied whatever the length, shorter text being padded by the zeros of the local
    // buffer; with this terminator exactly 20 are written.
    buffer[19] = 0;
    return result;
}

// An unbound library or a failed query also gives 0, the same as no error, so callers must check
// for a generator first.
uint32_t ReadTGErrorCode(uint32_t generator)
{
    uint32_t code = 0;
    if (!g_functions.QVTG_GetULongParam ||
        !g_functions.QVTG_GetULongParam(generator, TGC_ERROR_CODE, &code, 0))
        return 0;
    return code;
}
