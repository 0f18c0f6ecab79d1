// What a refused call tells the program that made it. Another program's call, a call of
// the program's own macros, or any call in a hidden program, never sees the boxes the
// program kept from the screen: it fails with their text as the error description (a
// macro's Err), and the log keeps it. User-interface thread.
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
    // none; S_OK for the user's own command (nobody but the user, who saw the boxes, asked).
    com::HRESULT Refuse(com::CallArgs& a, const QString& otherwise) const;

private:
    std::uint64_t m_boxesBefore, m_maskedBefore;
};

} // namespace automation
