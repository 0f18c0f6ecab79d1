// What the header of a run document is filled from at the end of a run (the
// experiment settings, the current controller, the active pulser), the
// registration of those sources, and the path and exposure helpers of the same
// code. User-interface thread (the end-of-run work runs there).
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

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

// Exposure time to seconds: unit 1 us, 2 ms, 3 s, 4 min, 5 h; any other unit is milliseconds.
double ExposureToSeconds(double time, int32_t unit);

// Splits a path as the C library's splitter does: drive with its colon (always
// empty here), folder with its trailing separator, name without extension,
// extension with its dot.
void SplitPathToStrings(const QString& path, QString& drive, QString& directory, QString& name,
                        QString& extension);
// The same, filling only the parts asked for (null pointers are left alone).
void SplitPath(const QString& path, QString* drive, QString* directory, QString* name, QString* extension);
