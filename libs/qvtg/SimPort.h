// The port the library's process steps talk through, and the simulated
// instruments behind it. A real GPIB or serial port would be one more Port.
#pragma once

#include <deque>
#include <memory>
#include <string>

namespace qvtg {

class Port
{
public:
    virtual ~Port() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool Reset() = 0;
    virtual bool WriteLine(const std::string& line) = 0;
    // False when nothing is waiting.
    virtual bool ReadLine(std::string& line) = 0;
};

// An instrument that keeps what it was sent and answers status queries.
class SimInstrument : public Port
{
public:
    explicit SimInstrument(int type) : m_type(type) {}
    bool Open() override { return m_open = true; }
    void Close() override { m_open = false; }
    bool Reset() override
    {
        m_answers.clear();
        return m_open;
    }
    bool WriteLine(const std::string& line) override;
    bool ReadLine(std::string& line) override;

    int es = 0;               // DG535 error status byte
    int is = 0;               // DG535 instrument status byte
    bool lastUnknown = false; // the last line was no command of the instrument
    std::string lastLine;

private:
    int m_type;
    bool m_open = false;
    std::deque<std::string> m_answers;
};

std::unique_ptr<Port> MakePort(int type, int portType);

} // namespace qvtg
