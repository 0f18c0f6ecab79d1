// A private D-Bus daemon per test, with a service folder for activation, so the
// bus tests never touch the user's session bus. Skips when no daemon is installed.
#pragma once

#include "tests/common/TestEnv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <QCoreApplication>

namespace lumetra::test {

class PrivateBus
{
public:
    PrivateBus()
    {
        m_dir = QString::fromStdString(MakeTempDir("bus"));
        QDir(m_dir).mkpath(QStringLiteral("services"));
        const QString config = m_dir + QStringLiteral("/bus.conf");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig><type>session</type><listen>unix:path=%1/socket</listen>"
                               "<servicedir>%1/services</servicedir>"
                               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                    .arg(m_dir)
                    .toUtf8());
        f.close();
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_address = QStringLiteral("unix:path=%1/socket").arg(m_dir);
        // Activated servers and helper processes find the private bus as their session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        m_daemon.setProgram(daemon);
        m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork")});
        m_daemon.start();
        QElapsedTimer t;
        t.start();
        // A loaded machine can take seconds to bring the daemon up: a slow start
        // must not turn into a skipped test.
        m_connectionName = QStringLiteral("test-%1").arg(reinterpret_cast<quintptr>(this));
        while (t.elapsed() < 20000) {
            if (QFile::exists(m_dir + QStringLiteral("/socket"))) {
                m_connection = QDBusConnection::connectToBus(m_address, m_connectionName);
                if (m_connection.isConnected())
                    break;
                QDBusConnection::disconnectFromBus(m_connectionName);
            }
            QThread::msleep(20);
        }
    }

    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }

    bool Ok() const { return m_connection.isConnected(); }
    // Ends the daemon, as a session's bus ends with the session.
    void StopDaemon()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
    QDBusConnection Connection() const { return m_connection; }
    QString Address() const { return m_address; }

    // The environment of a program run on this bus: its own configuration,
    // data and runtime folders under root, the offscreen platform.
    QProcessEnvironment ProgramEnvironment(const QString& root) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = root + QLatin1Char('/') + QLatin1String(name);
            QDir().mkpath(dir);
            env.insert(QLatin1String(name), dir);
        }
        QFile::setPermissions(env.value(QStringLiteral("XDG_RUNTIME_DIR")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return env;
    }

    // Starts binary hidden for automation ("/Automation") on this bus, its folders under root,
    // and waits until it owns serviceName.
    bool StartHiddenProgram(QProcess& program, const QString& binary, const QString& root,
                            const QString& serviceName)
    {
        return StartProgram(program, binary, root, serviceName, {QStringLiteral("/Automation")});
    }

    // Starts binary with arguments on this bus (none: as the user starts it), and waits
    // until it owns serviceName.
    bool StartProgram(QProcess& program, const QString& binary, const QString& root,
                      const QString& serviceName, const QStringList& arguments)
    {
        program.setProcessEnvironment(ProgramEnvironment(root));
        program.setProgram(binary);
        program.setArguments(arguments);
        program.setWorkingDirectory(root); // the files a run names without a folder stay there
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start();
        return program.waitForStarted(5000) && WaitForOwner(serviceName, true, 15000);
    }

    // A service file that starts program with arguments when name is asked for.
    void AddService(const QString& name, const QString& commandLine)
    {
        QFile f(m_dir + QStringLiteral("/services/") + name + QStringLiteral(".service"));
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, commandLine).toUtf8());
    }

    // Processes events until the name has (or has no) owner, up to timeoutMs.
    bool WaitForOwner(const QString& name, bool owned, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (m_connection.interface()->isServiceRegistered(name).value() == owned)
                return true;
            QThread::msleep(20);
        } while (t.elapsed() < timeoutMs);
        return false;
    }

private:
    QString m_dir;
    QString m_address;
    QString m_connectionName;
    QProcess m_daemon;
    QDBusConnection m_connection{QString()};
};

} // namespace lumetra::test
