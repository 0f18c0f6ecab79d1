// What the header of a run document is filled from (the experiment settings, the
// current controller, the active pulser), read as the run starts and written at
// its end; the registration of those sources, and the path and exposure helpers
// of the same code. User-interface thread (the run's start and end run there).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CPellamDoc;
struct ControllerFunctionTable;

// The active timing generator as the run header reads it.
class IHeaderPulser
{
public:
    virtual ~IHeaderPulser() = default;
    // The generator's type; 0 when the timing library is not held or no generator is active.
    virtual int32_t ActiveGeneratorType() = 0;
    virtual bool GetULongParam(int32_t id, uint32_t* value) = 0;
    virtual bool GetDoubleParam(int32_t id, double* value) = 0;
};

// The experiment settings as the run header reads them (EXP_ERR answers: 0 done).
class IHeaderSettings
{
public:
    virtual int32_t GetParam(int32_t id, int32_t* value) = 0;
    virtual int32_t GetDoubleParam(int32_t id, double* value) = 0;
    virtual int32_t GetStringParam(int32_t id, QString& text) = 0;

protected:
    ~IHeaderSettings() = default;
};

// The axis and data labels of the window that shows the run (its display state).
class IHeaderLabels
{
public:
    static constexpr std::size_t kLabelLength = 16;
    enum Label
    {
        XAxis,
        YAxis,
        Data
    };
    // At most kLabelLength characters and the terminating zero.
    virtual void GetHeaderLabel(Label label, char* buffer, std::size_t length) const = 0;

protected:
    ~IHeaderLabels() = default;
};

// Where the end-of-run fill finds the settings and the pulser; either may be null.
struct RunHeaderSources
{
    IHeaderSettings* settings = nullptr;
    IHeaderPulser* pulser = nullptr;
};

// The application registers the lookup at start-up (tests their own); without
// one the fill has neither settings nor pulser.
void SetRunHeaderSources(std::function<RunHeaderSources()> lookup);
RunHeaderSources GetRunHeaderSources();

// The header values of a run, read as the run starts: a change made while it runs
// reaches the next run's header, not this one's. Written into the document in the
// order read; a value that could not be read is absent and the field keeps its value.
class RunHeaderRecord
{
public:
    void SetParam(int32_t dm, int32_t value);
    void SetParamDouble(int32_t dm, double value);
    void SetParamString(int32_t dm, const char* text, uint16_t length);
    // Replace a value that was read; one that was not stays absent.
    void ReplaceDouble(int32_t dm, double value);
    void ReplaceLong(int32_t dm, int32_t value);
    void ApplyTo(CPellamDoc& document) const;

private:
    enum class Kind : uint8_t
    {
        Long,
        Double,
        Text
    };
    struct Field
    {
        int32_t dm;
        Kind kind;
        int32_t whole;
        double real;
        QByteArray text;
        uint16_t length;
    };
    std::vector<Field> m_fields;
};

// The values FillHeaderFromExperiment writes, from the settings, the controller and
// the pulser as they are now (with the registered sources when none are given).
RunHeaderRecord CaptureRunHeader(const IHeaderLabels* labels, ControllerFunctionTable* controller,
                                 const RunHeaderSources& sources);
RunHeaderRecord CaptureRunHeader(const IHeaderLabels* labels, ControllerFunctionTable* controller);

// Exposure time to seconds: unit 1 us, 2 ms, 3 s, 4 min, 5 h; any other unit is milliseconds.
double ExposureToSeconds(double time, int32_t unit);

// Splits a path as the C library's splitter does: drive with its colon (always
// empty here), folder with its trailing separator, name without extension,
// extension with its dot.
void SplitPathToStrings(const QString& path, QString& drive, QString& directory, QString& name,
                        QString& extension);
// The same, filling only the parts asked for (null pointers are left alone).
void SplitPath(const QString& path, QString* drive, QString* directory, QString* name, QString* extension);
