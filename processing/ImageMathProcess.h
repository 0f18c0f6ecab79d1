// CImageMathProcess: combines two data files pixel by pixel, or one file with a
// constant, or transforms one file, through the data library's image math, one
// frame at a time into a new output document. Used by the Image Math tool and
// the ProcMath automation object. User-interface thread only.
#pragma once

#include "processing/ProcRange.h"
#include "processing/ProcessBase.h"

#include <QString>
#include <cstdint>
#include <functional>

class CPellamDoc;

class CImageMathProcess : public CProcessBase
{
public:
    // Run's answer when the progress callback stopped it (no type-library code).
    static constexpr int32_t kCancelled = -1;
    // Frames done and frames in all; false stops the run (the output is then discarded).
    using Progress = std::function<bool(int32_t done, int32_t total)>;

    // PROCERR code; *result (when given) is the output document on success, else null.
    int32_t Run(CProcRange a, CProcRange b, int32_t operation, const QString& outputName, int32_t outputType,
                CPellamDoc** result = nullptr, const Progress& progress = {});

    static bool IsUnary(int32_t operation);
    // The formula a result's first comment carries ("a.KXD - 100 = m.KXD"); an empty name
    // shows as its place holder ("[A]", "[B]", "[C]").
    static QString Formula(const QString& a, int32_t operation, const QString& b, const QString& c);
    // False when the last run's result held a comment already and kept it.
    bool FormulaWritten() const { return m_formulaWritten; }
    // Why the last run failed where its code does not say it all (its output refused by the
    // system: the file and the system's reason); empty otherwise.
    const QString& Failure() const { return m_failure; }
    // A name compared as the file it names: the default extension added to a bare name.
    static bool SameFile(const QString& a, const QString& b);

private:
    bool m_formulaWritten = true;
    QString m_failure;
};
