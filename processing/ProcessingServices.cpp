// The installed processing services; see ProcessingServices.h.
#include "processing/ProcessingServices.h"

namespace {
// Two process-wide pointers, null until set, connect the processing tools to the application; the
// setters replace them without locking or releasing the previous one.
IProcessingServices* g_services = nullptr;
DocFileMaker g_docFileMaker = nullptr;
} // namespace

void SetDocFileMaker(DocFileMaker maker)
{
    g_docFileMaker = maker;
}

com::Dispatch* MakeDocFile(CPellamDoc* document)
{
    // A missing maker and a null document both give null, so callers need one check.
    return g_docFileMaker && document ? g_docFileMaker(document) : nullptr;
}

IProcessingServices* GetProcessingServices()
{
    return g_services;
}

void SetProcessingServices(IProcessingServices* services)
{
    g_services = services;
}
