#include "automation/CallRefusal.h"

#include "platform/framework/dialogs/MessageBox.h"
#include "ui/MessageReporter.h"

#include <QStringList>

namespace automation {

CallRefusal::CallRefusal()
    : m_boxesBefore(fw::MessageBoxService::AskedCount()), m_maskedBefore(MaskedMessageCount())
{
}

com::HRESULT CallRefusal::Refuse(com::CallArgs& a, const QString& otherwise) const
{
    if (!fw::MessageBoxService::IsHiddenMode() && !fw::MessageBoxService::Unattended()) return com::S_OK;
    // A hidden program's reporter keeps its messages off the screen, not from the client.
    const QStringList said = MessagesSaidSince(m_boxesBefore, m_maskedBefore);
    const QString text = said.isEmpty() ? otherwise : said.join(QLatin1Char(' '));
    qWarning("%s", qPrintable(text));
    return a.Fail(com::E_FAIL, text);
}

} // namespace automation
