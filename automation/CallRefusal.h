// What a refused call tells the program that made it. Another program's call, or any
// call in a hidden program, never sees the boxes the program showed or answered
// unseen: it fails with their text as the error description, and the log keeps it.
// Calls from the program's own macros keep their plain False. User-interface thread.
#pragma once

#include "platform/com/Dispatch.h"

#include <QString>
#include <cstdint>

namespace automation {

class CallRefusal
{
public:
    // Notes the boxes asked for so far: only those of the call itself are told.
    CallRefusal();
    // Fails the call with the messages of the call, or with otherwise where there were
    // none; S_OK for a call of the program's own macros in a visible program.
    com::HRESULT Refuse(com::CallArgs& a, const QString& otherwise) const;

private:
    std::uint64_t m_boxesBefore, m_maskedBefore;
};

} // namespace automation
