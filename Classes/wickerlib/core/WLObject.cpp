#include "Classes/wickerlib/core/WLObject.h"
#include <cstring>
#include <vector>
#include "Classes/Platform/MainQueue.h"

namespace
{
// Kept for the process: what is pooled when it ends stays reachable.
std::vector<WLObject*>& Pool()
{
    static std::vector<WLObject*>* pool = new std::vector<WLObject*>();
    return *pool;
}
bool g_DrainPosted = false;

const WLFieldTable kNoFields = {nullptr, 0, nullptr};
} // namespace

void WLObject::release()
{
    if (--m_RetainCount == 0)
        delete this;
}

WLObject* WLObject::autorelease()
{
    Pool().push_back(this);
    // Released at the end of this pass of the run loop: the drain runs with
    // the next turn's deferred work.
    if (!g_DrainPosted)
    {
        g_DrainPosted = true;
        ShellMainQueuePost([]() { DrainAutoreleasePool(); });
    }
    return this;
}

void DrainAutoreleasePool()
{
    g_DrainPosted = false;
    // Releasing may autorelease more objects; those wait for the next drain.
    std::vector<WLObject*> batch;
    batch.swap(Pool());
    for (WLObject* object : batch)
        object->release();
}

size_t AutoreleasePoolSize()
{
    return Pool().size();
}

const WLFieldTable& WLObject::fieldTable() const
{
    return kNoFields;
}

const WLField* WLObject::findField(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const WLFieldTable* table = &fieldTable(); table != nullptr; table = table->base)
        for (size_t i = 0; i < table->count; ++i)
            if (std::strcmp(table->fields[i].name, name) == 0)
                return &table->fields[i];
    return nullptr;
}

const char* WLObject::getIVarType(const char* name)
{
    const WLField* field = findField(name);
    return field != nullptr ? field->type : nullptr;
}

void* WLObject::getIVar(const char* name)
{
    const WLField* field = findField(name);
    return field != nullptr ? field->address(this) : nullptr;
}

void WLObject::setIVar(const char* name, uintptr_t value)
{
    const WLField* field = findField(name);
    if (field == nullptr)
        return;
    // Little-endian: the field's width of low bytes, never past the field.
    const size_t width = field->size < sizeof(value) ? field->size : sizeof(value);
    std::memcpy(field->address(this), &value, width);
}
