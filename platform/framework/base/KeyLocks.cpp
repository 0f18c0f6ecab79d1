// The lock-key watch: an application-wide filter that reads the native modifier
// state of key events.
#include "platform/framework/base/KeyLocks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>

namespace fw {

namespace {

// X11 modifier bits of a key event's state.
constexpr quint32 kLockMask = 1u << 1;
constexpr quint32 kNumLockMask = 1u << 4; // Mod2, where X servers put Num Lock

KeyLocks g_locks;

class KeyLockWatch : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(e);
            // A key event of another source (synthesised, other platforms) carries no state.
            if (key->nativeScanCode() != 0 || key->nativeModifiers() != 0) {
                const quint32 state = key->nativeModifiers();
                g_locks.caps = (state & kLockMask) != 0;
                g_locks.num = (state & kNumLockMask) != 0;
            }
        }
        return QObject::eventFilter(watched, e);
    }
};

void StartWatch()
{
    // Goes with the application; a later application gets a watch of its own.
    static QPointer<KeyLockWatch> watch;
    QCoreApplication* app = QCoreApplication::instance();
    if (watch || !app) return;
    watch = new KeyLockWatch;
    watch->setParent(app);
    app->installEventFilter(watch);
}

} // namespace

KeyLocks GetKeyLocks()
{
    StartWatch();
    return g_locks;
}

void SetKeyLocks(KeyLocks locks)
{
    StartWatch();
    g_locks = locks;
}

} // namespace fw
