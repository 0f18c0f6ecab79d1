// The About box.
#include "app/mainframe/AboutDlg.h"

#include "app/mainframe/Version.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextStream>

#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>

using namespace fw;

namespace app {
namespace {

// The set is built from the defaults on the first call and lives until the program ends. Returning
// a reference lets SetAboutSystemQueries swap its functions in place, so a replacement counts from
// the next opening of the box.
AboutSystemQueries& Queries()
{
    static AboutSystemQueries queries = DefaultAboutSystemQueries();
    return queries;
}

// Takes the first number after the colon and scales it from the kernel's kB to bytes:
// "MemAvailable:   16384 kB" gives 16384 * 1024 = 16777216. An unreadable file, a missing line or
// a number that does not parse ends in nullopt, which the box shows as "Unavailable".
std::optional<std::uint64_t> ReadAvailableMemory()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&file);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        if (!line.startsWith(QLatin1String("MemAvailable:"))) continue;
        bool ok = false;
        const std::uint64_t kb =
            line.section(QLatin1Char(':'), 1).trimmed().section(QLatin1Char(' '), 0, 0).toULongLong(&ok);
        if (ok) return kb * 1024u;
    }
    return std::nullopt;
}

// The mount point holding path: the longest mount point that is a prefix of it.
QString MountPointOf(const QString& path)
{
    QString best = QStringLiteral("/");
    QFile file(QStringLiteral("/proc/self/mounts"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return best;
    QTextStream in(&file);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        // The kernel writes a space in a mount point as \040, so the line is split at spaces first
        // and decoded afterwards; the other way round would cut such a path short.
        QString point = line.section(QLatin1Char(' '), 1, 1);
        point.replace(QLatin1String("\\040"), QLatin1String(" "));
        // The added slash keeps /home from claiming /homework. The root needs its own test,
        // because "/" plus a slash is "//", which no ordinary path starts with.
        const bool inside =
            path == point || point == QLatin1String("/") || path.startsWith(point + QLatin1Char('/'));
        if (inside && point.size() > best.size()) best = point;
    }
    return best;
}

std::optional<std::pair<std::uint64_t, QString>> ReadFreeDisk()
{
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return std::nullopt;
    struct statvfs fs
    {
    };
    if (statvfs(cwd, &fs) != 0) return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Widening before
    // the multiplication keeps large disks from overflowing: 1000 blocks of 4096 bytes give
    // 4096000, shown as 4000 KB.
    const std::uint64_t bytes = std::uint64_t(fs.f_bavail) * std::uint64_t(fs.f_frsize);
    return std::make_pair(bytes, MountPointOf(QString::fromLocal8Bit(cwd)));
}

} // namespace

AboutSystemQueries DefaultAboutSystemQueries()
{
    return {ReadAvailableMemory, ReadFreeDisk};
}

// Each function falls back by itself, so a caller may replace one query and leave the other empty.
void SetAboutSystemQueries(AboutSystemQueries queries)
{
    const AboutSystemQueries defaults = DefaultAboutSystemQueries();
    Queries().availableMemory = queries.availableMemory ? queries.availableMemory : defaults.availableMemory;
    Queries().freeDisk = queries.freeDisk ? queries.freeDisk : defaults.freeDisk;
}

QString FormatMemoryLine(std::uint64_t bytes)
{
    return QStringLiteral("%1 KB").arg(qulonglong(bytes / 1024u));
}

QString FormatDiskLine(std::optional<std::pair<std::uint64_t, QString>> free)
{
    if (!free) return QStringLiteral("Unavailable");
    // The path goes in last, so a "%1" inside a folder name is not taken for a placeholder.
    return QStringLiteral("%1 KB Free on %2").arg(qulonglong(free->first / 1024u)).arg(free->second);
}

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CAboutDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* grid = new QGridLayout(area);
    auto* icon = new QLabel(area);
    icon->setPixmap(area->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(AddControl(IDC_VERSION, new QLabel(QStringLiteral("Version"), area)), 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Free Memory:"), area), 1, 1);
    grid->addWidget(AddControl(IDC_MEMORY, new QLabel(area)), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Disk Space:"), area), 2, 1);
    grid->addWidget(AddControl(IDC_DISK, new QLabel(area)), 2, 2);
    grid->addWidget(new QLabel(QString::fromUtf8(kCopyright), area), 3, 1, 1, 2);
    auto* ok = new QPushButton(QStringLiteral("OK"), area);
    ok->setDefault(true);
    grid->addWidget(AddControl(IDOK, ok), 0, 3, Qt::AlignTop);
    // The memory and disk labels in this column are still empty here; OnInitDialog fills them by
    // control id.
    grid->setColumnMinimumWidth(2, 160);
}

// The queries run once per opening, so the figures are those of that moment and do not change
// while the box is up.
BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(QStringLiteral("About %1").arg(QLatin1String(kProductName)));
    SetDlgItemText(
        IDC_VERSION,
        QStringLiteral("%1 Version: %2").arg(QLatin1String(kProductName), QLatin1String(kProductVersion)));
    const std::optional<std::uint64_t> memory = Queries().availableMemory();
    SetDlgItemText(IDC_MEMORY, memory ? FormatMemoryLine(*memory) : QStringLiteral("Unavailable"));
    SetDlgItemText(IDC_DISK, FormatDiskLine(Queries().freeDisk()));
    return TRUE;
}

} // namespace app
