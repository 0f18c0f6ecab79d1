#include "automation/CallRefusal.h"

#include "platform/framework/dialogs/MessageBox.h"
#include "ui/MessageReporter.h"

#include <QStringList>
#include <algorithm>

namespace automation {

CallRefusal::CallRefusal()
    : m_boxesBefore(fw::MessageBoxService::AskedCount()), m_maskedBefore(MaskedMessageCount())
{
}

com::HRESULT CallRefusal::Refuse(com::CallArgs& a, const QString& otherwise) const
{
    if (!fw::MessageBoxService::IsHiddenMode() && !fw::MessageBoxService::Unattended()) return com::S_OK;
    const std::uint64_t asked = fw::MessageBoxService::AskedCount() - m_boxesBefore;
    const std::vector<fw::MessageBoxRecord> log = fw::MessageBoxService::Log();
    QStringList said;
    for (std::size_t k = log.size() - std::min<std::size_t>(log.size(), asked); k < log.size(); ++k)
        if (!log[k].text.isEmpty()) said << log[k].text;
    // A hidden program's reporter keeps its messages off the screen, not from the client.
    said << MaskedMessagesSince(m_maskedBefore);
    const QString text = said.isEmpty() ? otherwise : said.join(QLatin1Char(' '));
    qWarning("%s", qPrintable(text));
    return a.Fail(com::E_FAIL, text);
}

} // namespace automation
