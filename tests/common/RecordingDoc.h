// The recording fixture of a page or dialog test: a macro document of lines, without the
// macro window, that the recorder writes into as it writes into a macro file. A test
// records what the user does through the real controls and reads the lines back:
//
//   test_support::Recording rec;            // recording starts
//   ... change the page's controls, OK ...
//   EXPECT_THAT(rec.Lines(), Contains(...)); // "ADLevel1.ADCOffset 5 ' ADC Offset"
//
// The program's own macro window is the e2e tests' road (Macro > Record Macro).
#pragma once

#include "platform/framework/docview/Document.h"
#include "ui/MacroRecorder.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace test_support {

class RecordingDoc : public fw::CDocument, public ui::IRecordingDoc
{
public:
    ~RecordingDoc() override
    {
        for (ui::IRecordingDoc** w : m_watchers)
            *w = nullptr;
    }
    // The text lines written so far, without the last line break's empty line.
    QStringList Lines() const { return m_lines.mid(0, m_lines.size() - 1); }

    fw::CDocument& AsDocument() override { return *this; }
    // A macro file's text ends with a line break: the last line is always the empty one.
    int GetLineCount() const override { return int(m_lines.size()); }
    // Lines count from 1 here, as the macro document's do.
    QString& GetLine(QString& out, int line) const override
    {
        line = std::min(line, GetLineCount() - 1);
        out = line >= 1 ? m_lines[line - 1] : QString();
        return out;
    }
    // Replaces line `line` (from 0; -1 the last); the last one written gets a new empty line.
    fw::BOOL InsertLine(int line, const QString& text, fw::BOOL) override
    {
        const int last = GetLineCount() - 1;
        line = line < 0 ? last : std::clamp(line, 0, last);
        m_lines[line] = text;
        if (line == last) m_lines << QString();
        return TRUE;
    }
    fw::BOOL AppendLine(const QString& text) override { return InsertLine(-1, text, TRUE); }
    QString GetText() const override { return m_lines.join(QStringLiteral("\r\n")); }
    fw::BOOL StartRecording() override { return TRUE; }
    fw::BOOL StopRecording() override { return TRUE; }
    void SetUseActiveWindow(fw::BOOL) override {}
    void AddRecorderWatcher(ui::IRecordingDoc** pointer) override { m_watchers.push_back(pointer); }
    void RemoveRecorderWatcher(ui::IRecordingDoc** pointer) override { std::erase(m_watchers, pointer); }

private:
    QStringList m_lines{QString()};
    std::vector<ui::IRecordingDoc**> m_watchers;
};

// Records into its own document from construction to destruction.
class Recording
{
public:
    Recording()
    {
        ui::ResetRecorderStateForTests();
        started = ui::StartRecordingInto(&doc);
    }
    ~Recording()
    {
        ui::OnStopRecording();
        ui::ResetRecorderStateForTests();
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    QStringList Lines() const { return doc.Lines(); }
    // The lines that call method on some object, trimmed ("ADLevel1.ADCOffset 5 ' ADC Offset").
    QStringList CallsOf(const QString& method) const
    {
        QStringList out;
        for (const QString& line : doc.Lines())
            if (line.contains(QLatin1Char('.') + method + QLatin1Char(' '))) out << line.trimmed();
        return out;
    }

    RecordingDoc doc;
    bool started = false;
};

} // namespace test_support
