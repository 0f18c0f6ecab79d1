/*
 * Stands in for the line to a pulser: MakePort returns either a port that accepts and drops what
 * it is sent, or an instrument that checks DG535 commands. On a DG535, WriteLine queues the answer
 * to an ES or IS query and ReadLine takes the oldest one out, so the query must be written first.
 * The instrument refuses both until Open is called.
 */
#include "libs/qvtg/SimPort.h"

#include "libs/qvtg/QvtgApi.h"

#include <cctype>

namespace qvtg {
namespace {

// Offline: nothing goes anywhere and every step succeeds.
class OfflinePort : public Port
{
public:
    bool Open() override { return true; }
    void Close() override {}
    bool Reset() override { return true; }
    bool WriteLine(const std::string&) override { return true; }
    bool ReadLine(std::string&) override { return false; }
};

bool IsDg535Command(const std::string& head)
{
    static const char* const kCommands[] = {"CL", "DT", "DL", "TM", "TR", "TZ", "TL", "TS", "BT", "OM",
                                            "OA", "OO", "OP", "SS", "ST", "SP", "GT", "CS", "DS"};
    for (const char* c : kCommands)
        if (head == c) return true;
    return false;
}

} // namespace

bool SimInstrument::WriteLine(const std::string& line)
{
    if (!m_open) return false;
    lastLine = line;
    lastUnknown = false;
    if (m_type != 3) return true; // the other models take their register lines as they come
    std::string head;
    // The head is at most two leading letters in upper case: "dt 2,1" gives DT, while a line that
    // starts with a digit gives an empty head and is refused below.
    for (char c : line) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        head += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (head.size() == 2) break;
    }
    if (head == "ES") {
        m_answers.push_back(std::to_string(es));
        es = 0; // reading the error status clears it
        return true;
    }
    if (head == "IS") {
        m_answers.push_back(std::to_string(is));
        return true;
    }
    if (!IsDg535Command(head)) {
        // The bit is or-ed in, so it outlasts later good commands until an ES query reads and
        // clears it.
        es |= 1;
        lastUnknown = true;
        return false;
    }
    return true;
}

bool SimInstrument::ReadLine(std::string& line)
{
    if (!m_open || m_answers.empty()) return false;
    line = m_answers.front();
    m_answers.pop_front();
    return true;
}

std::unique_ptr<Port> MakePort(int type, int portType)
{
    if (portType == QVTG_PORT_OFFLINE) return std::make_unique<OfflinePort>();
    return std::make_unique<SimInstrument>(type);
}

} // namespace qvtg
