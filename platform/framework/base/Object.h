// Root of the framework's class tree and its run-time class records: IsKindOf
// tests and creation of a class from its name (document templates, persisted
// class names). Records are constant data; the name table is thread-safe.
#pragma once

#include <string>
#include <vector>

namespace fw {

class CObject;

// One record per class that declares itself dynamic. Aggregate, so records are
// constant-initialised and can be used from any static constructor.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    CObject* (*m_pfnCreateObject)(); // null when the class cannot be created by name
    const CRuntimeClass* m_pBaseClass;

    // A new object of the class, or null when it is not creatable.
    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;

    // Lookup among the records of every class linked into the program
    // (case-sensitive, as class names are).
    static const CRuntimeClass* FromName(const char* className);
    static CObject* CreateObject(const char* className);
    static std::vector<const CRuntimeClass*> AllClasses();
};

// Adds a record to the name table; one static instance per implemented class.
struct CRuntimeClassRegistrar {
    explicit CRuntimeClassRegistrar(const CRuntimeClass* record);
};

class CObject {
public:
    virtual ~CObject() = default;
    static const CRuntimeClass classCObject;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass* cls) const;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

} // namespace fw

#define RUNTIME_CLASS(cls) (&cls::class##cls)

#define DECLARE_DYNAMIC(cls)                                                                                           \
public:                                                                                                                \
    static const ::fw::CRuntimeClass class##cls;                                                                       \
    const ::fw::CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls)                                                                                         \
    DECLARE_DYNAMIC(cls)                                                                                               \
    static ::fw::CObject* CreateObject();

#define LUMETRA_IMPLEMENT_RUNTIMECLASS(cls, base, creator)                                                            \
    const ::fw::CRuntimeClass cls::class##cls = {#cls, static_cast<int>(sizeof(cls)), creator, &base::class##base};    \
    const ::fw::CRuntimeClass* cls::GetRuntimeClass() const { return &cls::class##cls; }                              \
    static const ::fw::CRuntimeClassRegistrar lumetraRuntimeClassRegistrar_##cls(&cls::class##cls);

#define IMPLEMENT_DYNAMIC(cls, base) LUMETRA_IMPLEMENT_RUNTIMECLASS(cls, base, nullptr)

#define IMPLEMENT_DYNCREATE(cls, base)                                                                                 \
    ::fw::CObject* cls::CreateObject() { return new cls; }                                                             \
    LUMETRA_IMPLEMENT_RUNTIMECLASS(cls, base, &cls::CreateObject)
