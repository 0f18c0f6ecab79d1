// The processing automation objects: "Pellam32.ProcInput" (the box of a data file a run
// reads) and the ten image operations "Pellam32.ProcBinSkip" .. "Pellam32.ProcOrient", each
// owning one library process, the output control of a processing run and, for the four
// kernel operations, a kernel. A run reads the range frame by frame into a new or existing
// data document. User-interface thread.
#pragma once

#include "platform/com/Dispatch.h"
#include "processing/ProcBufferTarget.h"
#include "processing/ProcRange.h"
#include "processing/ProcessBase.h"

#include <QString>
#include <cstdint>
#include <map>
#include <vector>

class CPellamDoc;

namespace automation {

class CDocFile;

class CProcInputObj : public com::DispatchImpl<CProcInputObj>
{
public:
    CProcInputObj();

    CProcRange range;

    com::HRESULT GetValue(com::CallArgs& a);
    com::HRESULT PutValue(com::CallArgs& a);
    com::HRESULT GetField(com::CallArgs& a);
    com::HRESULT PutField(com::CallArgs& a);
    com::HRESULT GetCount(com::CallArgs& a);
    com::HRESULT GetFromDoc(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;
};

// Reads any ProcInput, ours or a client's, through its getters. False when a read failed.
bool ReadProcInput(com::Dispatch* input, CProcRange& range);

// The library wrapper: a process of the image library (kind 1) or the data library.
class CProcDll
{
public:
    CProcDll(int32_t processType, int32_t kind);
    ~CProcDll();
    CProcDll(const CProcDll&) = delete;
    CProcDll& operator=(const CProcDll&) = delete;

    int32_t SetLongParam(int32_t id, intptr_t value);
    int32_t GetLongParam(int32_t id, intptr_t* value);
    int32_t SetDoubleParam(int32_t id, double value);
    int32_t GetDoubleParam(int32_t id, double* value);
    int32_t Process(void* const* sourceCell);
    bool IsCreated() const { return m_handle != -1 && m_handle != 0; }

private:
    int32_t m_kind;
    intptr_t m_handle = -1;
};

class CProcImage : public com::DispatchImpl<CProcImage>, public IProcBufferTarget
{
public:
    // progId names the operation ("Pellam32.ProcFilter", ...); null for an unknown one.
    static CProcImage* Create(const QString& coclass);
    CProcImage(int32_t processType, int32_t kind, bool kernelObject);

    // A run as scripts start it: the result in err, the output attached to a new DocFile.
    com::HRESULT RunWith(com::Dispatch* input, const QString& output, int32_t outType, int32_t& err,
                         com::ComPtr<com::Dispatch>* docFile);
    // Buffers the pages hand over by address (a table, a file name): the object keeps the
    // bytes alive for every later run. False when the library refused the id.
    bool SetBuffer(int32_t id, std::vector<uint8_t> bytes) override;
    // The kernel as the pages set it: x * y doubles, row after row.
    bool SetKernelValues(int32_t x, int32_t y, const std::vector<double>& values);

    CProcDll& Library() { return m_dll; }
    CProcessBase& Output() { return m_output; }
    int32_t ProcessType() const { return m_type; }

    com::HRESULT GetProcParam(com::CallArgs& a);
    com::HRESULT SGetProcParam(com::CallArgs& a);
    com::HRESULT SetProcParam(com::CallArgs& a);
    com::HRESULT GetParam(com::CallArgs& a);
    com::HRESULT SGetParam(com::CallArgs& a);
    com::HRESULT SetParam(com::CallArgs& a);
    com::HRESULT Run(com::CallArgs& a);
    com::HRESULT SRun(com::CallArgs& a);
    com::HRESULT SetKernel(com::CallArgs& a);
    com::HRESULT GetKernel(com::CallArgs& a);
    com::HRESULT PutKernel(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;

private:
    int32_t ProcParamInto(int32_t id, com::Variant& value);
    int32_t LibraryParamInto(int32_t id, com::Variant& value);
    int32_t RunInto(com::CallArgs& a, int32_t& err);
    com::HRESULT KernelIndex(com::CallArgs& a, std::size_t& index);

    int32_t m_type;
    int32_t m_kind;
    bool m_kernelObject;
    CProcDll m_dll;
    CProcessBase m_output;
    std::vector<double> m_kernel;
    std::map<int32_t, std::vector<uint8_t>> m_buffers;
    std::vector<uint8_t> m_fileTable; // "LUT.bin" of the last run of a table no page handed over
    QString m_failure;                // why the last run failed, where more than its code tells
};

// Gives the server module the creators of "ProcInput" and the ten image operations.
void RegisterProcessingObjectClasses();

} // namespace automation
