/*
 * Keeps two process-wide lists: the names of registered internal calls and the functions that
 * register them in groups. A registration notes the name before it hands the function to Mono. The
 * check at the end walks an image's type table, rebuilds the full names of its internal calls and
 * looks them up in the list, so registered names must match that spelling exactly.
 */
#include "Runtime/Scripting/InternalCallRegistry.h"
#include <algorithm>
#include <set>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/blob.h>
#include <mono/metadata/tokentype.h>

namespace
{
// Built on first use and never destroyed, so static initializers can use it whatever their order,
// and so can code that runs at process exit.
std::set<std::string>& RegisteredNames()
{
    static std::set<std::string>* names = new std::set<std::string>();
    return *names;
}

std::vector<InternalCallGroup>& Groups()
{
    static std::vector<InternalCallGroup>* groups = new std::vector<InternalCallGroup>();
    return *groups;
}

// Walks outward from a nested class and prefixes each enclosing name: Inner in Outer in namespace
// Game gives "Game.Outer/Inner".
std::string FullClassName(MonoClass* klass)
{
    std::string name = mono_class_get_name(klass);
    for (MonoClass* outer = mono_class_get_nesting_type(klass); outer != nullptr;
         outer = mono_class_get_nesting_type(outer))
    {
        name = std::string(mono_class_get_name(outer)) + "/" + name;
        klass = outer;
    }
    // By now klass is the outermost class; nested types carry no namespace of their own in the
    // metadata.
    const char* nameSpace = mono_class_get_namespace(klass);
    return nameSpace[0] != '\0' ? std::string(nameSpace) + "." + name : name;
}
} // namespace

void RegisterInternalCall(const char* name, const void* function)
{
    RegisteredNames().insert(name);
    mono_add_internal_call(name, function);
}

bool IsInternalCallRegistered(const char* name)
{
    return RegisteredNames().count(name) != 0;
}

// Set once the runtime's start has run the groups.
static bool g_GroupsRegistered = false;

void AddInternalCallGroup(InternalCallGroup group)
{
    std::vector<InternalCallGroup>& groups = Groups();
    if (std::find(groups.begin(), groups.end(), group) != groups.end())
        return;
    groups.push_back(group);
    // A group added after the runtime started (the player's class list comes
    // after it) registers now, still before any script runs.
    if (g_GroupsRegistered)
        group();
}

void RegisterAddedInternalCallGroups()
{
    g_GroupsRegistered = true;
    for (InternalCallGroup group : Groups())
        group();
}

std::vector<std::string> UnregisteredInternalCalls(MonoImage* image)
{
    std::vector<std::string> missing;
    if (image == nullptr)
        return missing;
    const int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
    for (int row = 1; row <= rows; ++row)
    {
        // Table rows count from 1, and a token is the table's code with the row in the low bits:
        // row 3 gives 0x02000003.
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | uint32_t(row));
        if (klass == nullptr)
            continue;
        void* iter = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iter))
        {
            uint32_t implFlags = 0;
            mono_method_get_flags(method, &implFlags);
            if ((implFlags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL) == 0)
                continue;
            const std::string name = FullClassName(klass) + "::" + mono_method_get_name(method);
            if (!IsInternalCallRegistered(name.c_str()))
                missing.push_back(name);
        }
    }
    std::sort(missing.begin(), missing.end());
    // The names carry no signature, so missing overloads collapse into one entry; unique relies on
    // the sort before it.
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    return missing;
}
