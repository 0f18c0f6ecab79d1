// A VBScript run as the program runs macros: its script host with the type
// library's constants. With shown, message boxes are answered and their texts
// added there; without, boxes go to whatever policy the caller has set.
#pragma once

#include "automation/macros/PellamScriptEngine.h"
#include "automation/server/PellamTypeLib.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/script/ActiveScript.h"

#include <QString>
#include <optional>

namespace lumetra::test {

inline com::HRESULT RunVbScript(const QString& text, QString* shown = nullptr)
{
    std::optional<fw::ScopedMessageBoxPolicy> boxes;
    if (shown) boxes.emplace();
    automation::CPellamScriptEngine host(nullptr, script::CLSID_VBScript);
    host.AddNamedItem(QStringLiteral("Application"), script::SCRIPTITEM_ISVISIBLE);
    com::HRESULT hr =
        host.AddTypeLib(automation::LIBID_PELLAM32Lib, automation::kTypeLibMajor, automation::kTypeLibMinor, 0);
    if (com::SUCCEEDED(hr)) hr = host.ParseScriptText(text);
    if (com::SUCCEEDED(hr)) hr = host.Run();
    host.Close();
    if (shown)
        for (const auto& b : boxes->Log())
            *shown += b.text + QLatin1Char('\n');
    return hr;
}

} // namespace lumetra::test
