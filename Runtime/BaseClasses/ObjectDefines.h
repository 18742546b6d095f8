#pragma once
// Declaration helpers for engine classes: the class ID and name, the class's
// registration, and the four transfer entry points.
#include <type_traits>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"

class StreamWriteTransfer;
class StreamReadTransfer;
class ReferenceRemapTransfer;
class TypeTreeBuildTransfer;

// Inside a class body: its class ID and registered name, its base, and its
// class-ID query.
#define RAROD_DECLARE_CLASS(Name, Base)                                                                                \
public:                                                                                                                \
    typedef Base Super;                                                                                                \
    static constexpr int kClassID = CLASS_##Name;                                                                      \
    static const char* GetClassStringStatic() { return #Name; }                                                        \
    static bool IsAbstractStatic();                                                                                    \
    int GetClassIDOfInstance() const override { return kClassID; }                                                     \
    static void RegisterClass();                                                                                       \
    static void DeclareClass();

// The factory of a concrete class; classes with pure operations have none.
template <class T, bool Abstract>
constexpr ClassFactoryFunction ClassFactoryOf()
{
    if constexpr (Abstract || std::is_abstract_v<T>)
        return &ProduceNothing;
    else
        return &ProduceObject<T>;
}

// Registers the class (its base first), with a factory unless abstract.
#define RAROD_IMPLEMENT_CLASS(Name, Abstract)                                                                          \
    bool Name::IsAbstractStatic() { return Abstract; }                                                                 \
    void Name::RegisterClass()                                                                                         \
    {                                                                                                                  \
        if (FindClassRecord(Super::kClassID) == nullptr)                                                               \
            Super::RegisterClass();                                                                                    \
        RegisterObjectClass(kClassID, Super::kClassID, #Name, int(sizeof(Name)),                                       \
                            ClassFactoryOf<Name, (Abstract)>(), (Abstract));                                           \
    }

// Inside a class body: the class's transfer and the four virtual entry points
// that run it as each transfer kind.
#define RAROD_DECLARE_OBJECT_SERIALIZE()                                                                               \
public:                                                                                                                \
    template <class TransferFunction>                                                                                  \
    void Transfer(TransferFunction& transfer);                                                                         \
    void TransferWrite(StreamWriteTransfer& transfer) override;                                                        \
    void TransferRead(StreamReadTransfer& transfer) override;                                                          \
    void TransferRemap(ReferenceRemapTransfer& transfer) override;                                                     \
    void TransferTypeTree(TypeTreeBuildTransfer& transfer) override;

// Defines the four entry points; expand it where the four transfer kinds are
// complete types.
#define RAROD_IMPLEMENT_OBJECT_SERIALIZE(Name)                                                                         \
    void Name::TransferWrite(StreamWriteTransfer& transfer) { Transfer(transfer); }                                    \
    void Name::TransferRead(StreamReadTransfer& transfer) { Transfer(transfer); }                                      \
    void Name::TransferRemap(ReferenceRemapTransfer& transfer) { Transfer(transfer); }                                 \
    void Name::TransferTypeTree(TypeTreeBuildTransfer& transfer) { Transfer(transfer); }
