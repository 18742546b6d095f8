#pragma once
// The game maker's object base: reference-counted objects, an autorelease
// pool drained at the next turn of the main run loop, and named fields that
// each class declares in a table (name, type code, width, storage).
//
// Type codes are the platform's encodings: "c" char or boolean, "i" int,
// "I" unsigned int, "q" 64-bit int, "f" float, "d" double, "@" object,
// ":" selector, "^v" any other pointer. Main thread only.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

class WLObject;
// An operation of an object that takes no argument.
typedef void (WLObject::*WLSelector)();

struct WLField
{
    const char* name;
    const char* type;
    size_t size;
    void* (*address)(WLObject* object);
};

// A class's own fields and its base class's table.
struct WLFieldTable
{
    const WLField* fields;
    size_t count;
    const WLFieldTable* base;
};

class WLObject
{
  public:
    WLObject() = default;
    WLObject(const WLObject&) = delete;
    WLObject& operator=(const WLObject&) = delete;

    void retain() { ++m_RetainCount; }
    // The last release deletes the object.
    void release();
    // Hands one reference to the pool, which releases it at the next turn.
    WLObject* autorelease();
    int retainCount() const { return m_RetainCount; }

    // The class's field table; every class with fields overrides it.
    virtual const WLFieldTable& fieldTable() const;

    // The type code of the named field, or null.
    const char* getIVarType(const char* name);
    // The storage of the named field, or null.
    void* getIVar(const char* name);
    // Stores the low bytes of the word into the named field, exactly as wide
    // as the field; nothing when there is no such field.
    void setIVar(const char* name, uintptr_t value);

    // A new, initialised object the caller does not own.
    template <class T, class... Args> static T* create(Args&&... args)
    {
        T* object = new T();
        object->init(std::forward<Args>(args)...);
        object->autorelease();
        return object;
    }
    // A new object not yet initialised, not owned by the caller, who
    // initialises it at once.
    template <class T> static T* allocAndAutorelease()
    {
        T* object = new T();
        object->autorelease();
        return object;
    }

    // Every class has a plain init.
    void init() {}

  protected:
    virtual ~WLObject() = default;

  private:
    const WLField* findField(const char* name) const;
    int m_RetainCount = 1;
};

// Releases everything the pool holds now (the run loop does it each turn).
void DrainAutoreleasePool();
size_t AutoreleasePoolSize();

// A counted reference: holds one retain while set.
template <class T> class WLRef
{
  public:
    WLRef() = default;
    WLRef(T* object) : m_Object(object) { if (m_Object) m_Object->retain(); }
    WLRef(const WLRef& other) : WLRef(other.m_Object) {}
    WLRef(WLRef&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
    ~WLRef() { reset(); }
    WLRef& operator=(const WLRef& other) { return *this = other.m_Object; }
    WLRef& operator=(T* object)
    {
        if (object)
            object->retain();
        T* old = m_Object;
        m_Object = object;
        if (old)
            old->release();
        return *this;
    }
    WLRef& operator=(WLRef&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            m_Object = other.m_Object;
            other.m_Object = nullptr;
        }
        return *this;
    }
    // Takes over a reference the caller owns (no retain).
    static WLRef adopt(T* object)
    {
        WLRef ref;
        ref.m_Object = object;
        return ref;
    }
    void reset()
    {
        T* old = m_Object;
        m_Object = nullptr;
        if (old)
            old->release();
    }
    T* get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

  private:
    T* m_Object = nullptr;
};

template <class T> constexpr const char* WLTypeCode()
{
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char> || std::is_same_v<T, signed char>)
        return "c";
    else if constexpr (std::is_same_v<T, int32_t>)
        return "i";
    else if constexpr (std::is_same_v<T, uint32_t>)
        return "I";
    else if constexpr (std::is_same_v<T, int64_t>)
        return "q";
    else if constexpr (std::is_same_v<T, float>)
        return "f";
    else if constexpr (std::is_same_v<T, double>)
        return "d";
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<WLObject, std::remove_pointer_t<T>>)
        return "@";
    else if constexpr (std::is_member_function_pointer_v<T>)
        return ":";
    else
        return "^v";
}

// One row of a class's field table (inside a member of the class, so that
// protected fields are reachable).
#define WL_FIELD(Class, member)                                                                                   \
    WLField                                                                                                       \
    {                                                                                                             \
        #member, WLTypeCode<decltype(Class::member)>(), sizeof(Class::member),                                    \
            [](WLObject* o) -> void* { return &static_cast<Class*>(o)->member; }                                  \
    }
