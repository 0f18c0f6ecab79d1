// The default document host and the installed-host switch.
#include "documents/DocHost.h"

#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/ErrorText.h"

#include <QDebug>
#include <atomic>

namespace {

// Gives the documents default strings, message boxes, frame geometry and export separators, and
// selects the host that answers them. DocHost holds one atomic pointer; Get reads it on each call
// and falls back to a static default object when it is null. The defaults are the base class's
// virtual methods, so an installed host overrides only what it needs. The separators are stored
// per host object, so they do not carry over when hosts are switched.
struct StringResource
{
    int id;
    // UTF-8 text; LoadString returns placeholders such as %d, %s and %1 unfilled, for the caller
    // to replace.
    const char* text;
};

// The string resources of the documents, one table.
constexpr StringResource kStrings[] = {
    {IDS_SW_VERSION, "2.5.7"},
    {IDS_SW_DATE, "NOV2001"},
    {IDS_KXD_TEMPLATE, "\nKXD\nKXD\nData Files (*.kxd)\n.KXD\nPellam32.Document\nKXD Document"},
    {IDS_FIX_FRAME_COUNT, "The number of frames stored in the file header (%d)\n"
                          "do not fit into the actual length of the file.\n"
                          "The program can fix this problem by correcting\n"
                          "the header value.\n"
                          "Press OK to change the header to %d frames\n"
                          "or Cancel to stop opening the file."},
    {IDS_NOT_EXPERIMENT_FORMAT, "%s does not have experiment format"},
    {IDS_CLOSE_STOPS_RUN, "Closing This View Now Will STOP Data Collection!  Continue?"},
    {IDS_READ_ONLY_BECAUSE, "%1 is Read Only because %2"},
};

IDocumentHost g_defaultHost;
std::atomic<IDocumentHost*> g_host{nullptr};

} // namespace

QString IDocumentHost::LoadString(int id) const
{
    for (const auto& s : kStrings)
        if (s.id == id) return QString::fromUtf8(s.text);
    return {};
}

int IDocumentHost::ReportMessage(int severity, const QString& text, uint32_t type)
{
    uint32_t icon = fw::MB_ICONINFORMATION;
    if (severity == fw::SEV_WARNING) icon = fw::MB_ICONWARNING;
    // The test is >=, so severities above SEV_ERROR also get the stop icon.
    if (severity >= fw::SEV_ERROR) icon = fw::MB_ICONSTOP;
    // The icon is ORed in, so type should bring button flags without an icon of its own.
    return fw::AfxMessageBox(text, type | icon);
}

void IDocumentHost::ShowLastSystemError(const QString& caption, uint32_t code, const QString& file)
{
    const QString text = QString::fromStdString(win32::SystemErrorText(code));
    fw::MessageBox(file.isEmpty() ? text : fw::AboutFile(file, text), caption, fw::MB_OK | fw::MB_ICONSTOP);
}

void IDocumentHost::ShowStatusMessage(const QString& text)
{
    // No status bar until the main frame installs its host.
    qInfo().noquote() << text;
}

void IDocumentHost::ExperimentGeometry(uint32_t& xdim, uint32_t& ydim, uint32_t& frames) const
{
    // Without experiment settings: one full frame of the simulated default camera.
    xdim = 512;
    ydim = 512;
    frames = 1;
}

void IDocumentHost::AsciiSeparators(QString& delimiter, QString& terminator) const
{
    delimiter = m_asciiDelimiter;
    terminator = m_asciiTerminator;
}

void IDocumentHost::SetAsciiSeparators(const QString* delimiter, const QString* terminator)
{
    if (delimiter) m_asciiDelimiter = *delimiter;
    if (terminator) m_asciiTerminator = *terminator;
}

void IDocumentHost::DisplayDefaults(QString& xLabel, QString& yLabel, QString& dLabel, CalibRecord& calib) const
{
    // The outputs are overwritten, so a caller's earlier labels and calibration do not survive.
    xLabel.clear();
    yLabel.clear();
    dLabel.clear();
    calib = CalibRecord{};
}

IDocumentHost& DocHost::Get()
{
    IDocumentHost* host = g_host.load();
    // The reference stays bound to this host even after a later Install.
    return host ? *host : g_defaultHost;
}

IDocumentHost* DocHost::Install(IDocumentHost* host)
{
    // Returns the previous pointer, null if the default was active; passing it back restores that
    // state.
    return g_host.exchange(host);
}
