// Registering the program's file types in the user's shared MIME database.
#include "app/application/DesktopFileTypes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

// The resource lives in a static library: it is pulled in by name.
static void InitPackageResource()
{
    Q_INIT_RESOURCE(desktop_types);
}

namespace appsvc {

void RegisterDesktopFileTypes()
{
    InitPackageResource();
    QFile package(QStringLiteral(":/mime/lumetra.xml"));
    if (!package.open(QIODevice::ReadOnly)) return;
    const QByteArray ours = package.readAll();
    // The package files decide, not the database: reading the database here would make
    // this program keep its view of it from before the package was written.
    const QString name = QStringLiteral("/mime/packages/lumetra.xml");
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        QFile installed(dir + name);
        if (dir != user && installed.exists()) return;
        if (dir == user && installed.open(QIODevice::ReadOnly) && installed.readAll() == ours) return;
    }
    if (!QDir().mkpath(user + QStringLiteral("/mime/packages"))) return;
    QSaveFile out(user + name);
    if (!out.open(QIODevice::WriteOnly) || out.write(ours) != ours.size() || !out.commit()) return;
    // File managers read only the compiled database. The start waits for its rebuild (a
    // fraction of a second, once): a file dialog opened while the database is half written
    // names the type without its description.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (tool.isEmpty()) return;
    QProcess rebuild;
    rebuild.start(tool, {user + QStringLiteral("/mime")});
    if (rebuild.waitForStarted() && !rebuild.waitForFinished(10000)) rebuild.kill();
}

} // namespace appsvc
