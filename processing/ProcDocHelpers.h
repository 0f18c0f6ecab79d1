// Helpers shared by the processing tools: carry a source document's
// acquisition parameters over to a result, mark a result as this program's,
// clear its x calibration, name and offer data types, and decide the data
// type of an image-math result. User-interface thread.
#pragma once

#include <QString>
#include <cstdint>

class CPellamDoc;
namespace fw {
class CComboBox;
}

void CopyDocParams(CPellamDoc* source, CPellamDoc* destination);
void SetResultDocParams(CPellamDoc* document);
void ClearCalibrationParams(CPellamDoc* document);
// TRUE for the pixel types 1..7; otherwise "Unknown" and FALSE.
bool GetDataTypeName(int32_t type, uint32_t* stringId, QString& name);
void FillDataTypeCombo(fw::CComboBox& combo);
// The wider of two types (double, float, long, ulong, short, uint16, byte); 0 when neither is a type.
int32_t WiderDataType(int32_t a, int32_t b);
int32_t GetResultDataType(int32_t typeA, bool twoFiles, int32_t typeB, int32_t operation);
// The message a processing run's PROCERR code shows; empty for 0 and unknown codes.
QString ProcErrorText(int32_t code);

// The program's version text and the maker flag written into results.
constexpr const char* kProgramVersion = "2.5.7";
constexpr const char* kProgramBuildDate = "NOV2001";
