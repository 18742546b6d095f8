/*
 * Keeps retained object pointers in one heap block of nullable slots; highestIndex marks the end
 * of the filled part, and the slots past it stay null. Writes beyond the block go through
 * setNewSize, after which the caller tests size again because growth may be refused. Storing
 * retains and taking out releases, so unsetAll has to run before the block is freed. Changes to
 * slots raise mutationsCount, which enumerate compares to notice what its visitor did.
 */
#include "Classes/wickerlib/core/DynamicArray.h"
#include <cstdlib>
#include <cstring>
#include "Classes/wickerlib/core/WLAssert.h"
#include "Runtime/Utilities/LogAssert.h"

void DynamicArray::init()
{
    // With both values at 10, adding an eleventh object asks for 11 slots and gets 21.
    initWithCapacity(10, 10);
}

void DynamicArray::initWithCapacity(int32_t capacity)
{
    if (!WL_CHECK(capacity >= 1, "capacity must be at least 1"))
        capacity = 1;
    std::free(map);
    map = static_cast<WLObject**>(std::calloc(size_t(capacity), sizeof(WLObject*)));
    size = capacity;
    highestIndex = -1;
    overRealloc = 0;
    mutationsCount = 0;
}

void DynamicArray::initWithCapacity(int32_t capacity, int32_t extra)
{
    initWithCapacity(capacity);
    overRealloc = extra < 0 ? 0 : extra;
}

DynamicArray::~DynamicArray()
{
    unsetAll();
    std::free(map);
}

void DynamicArray::setNewSize(int32_t n)
{
    // Summed in 64 bits, so a large n plus overRealloc cannot wrap before the limit is tested.
    const int64_t wanted = int64_t(n) + overRealloc;
    if (!WL_CHECK(n > size && wanted <= INT32_MAX, "the new size must grow the array"))
        return;
    WLObject** grown = static_cast<WLObject**>(std::realloc(map, size_t(wanted) * sizeof(WLObject*)));
    // When realloc fails, the old block is still valid and still held by map, so the array stays
    // as it was.
    if (!WL_CHECK(grown != nullptr, "out of memory"))
        return;
    // realloc leaves the added bytes unset, while the other methods take a non-null slot for a
    // live object.
    std::memset(grown + size, 0, size_t(wanted - size) * sizeof(WLObject*));
    map = grown;
    size = int32_t(wanted);
}

int32_t DynamicArray::addObject(WLObject* object)
{
    const int32_t index = highestIndex + 1;
    setObjectAt(object, index);
    return index;
}

void DynamicArray::setObjectAt(WLObject* object, int32_t index)
{
    // INT32_MAX itself is refused because index + 1 is computed for the growth.
    if (!WL_CHECK(index >= 0 && index < INT32_MAX, "index out of range"))
        return;
    if (index >= size)
    {
        setNewSize(index + 1);
        if (index >= size)
            return;
    }
    // Retained before the old object is released, so storing the object a slot already holds
    // cannot delete it in between.
    if (object != nullptr)
        object->retain();
    if (map[index] != nullptr)
        map[index]->release();
    // A null counts as well: storing one at index 4 of an empty array makes the count 5.
    if (index > highestIndex)
        highestIndex = index;
    map[index] = object;
    ++mutationsCount;
}

WLObject* DynamicArray::firstObject() const
{
    return size > 0 ? map[0] : nullptr;
}

WLObject* DynamicArray::lastObject() const
{
    return highestIndex >= 0 ? map[highestIndex] : nullptr;
}

WLObject* DynamicArray::objectAtIndex(int32_t index) const
{
    if (!WL_CHECK(index >= 0 && index < size, "index out of range"))
        return nullptr;
    return map[index];
}

void DynamicArray::unsetObjectAtIndex(int32_t index)
{
    if (!WL_CHECK(index >= 0 && index < size, "index out of range") ||
        !WL_CHECK(map[index] != nullptr, "no object at the index"))
        return;
    WLObject* object = map[index];
    // Emptied before the release, which may delete the object. highestIndex stays, so the count
    // does not shrink and lastObject can answer null.
    map[index] = nullptr;
    object->release();
    ++mutationsCount;
}

void DynamicArray::unsetAll()
{
    for (int32_t i = 0; i <= highestIndex; ++i)
        if (map[i] != nullptr)
            unsetObjectAtIndex(i);
}

void DynamicArray::removeAllObjects()
{
    unsetAll();
    highestIndex = -1;
}

void DynamicArray::insertObjectAtIndex(WLObject* object, int32_t index)
{
    // Inside the filled part, or right after it.
    if (!WL_CHECK(index >= 0 && index <= count(), "index out of range"))
        return;
    if (count() == size || index >= size)
    {
        setNewSize(size + 1);
        if (count() >= size)
            return;
    }
    ++highestIndex;
    // Runs from the top down so that no pointer is overwritten before it is copied. Inserting at 1
    // into A B C moves C to 3, then B to 2; references move along without a retain.
    for (int32_t i = highestIndex; i > index; --i)
        map[i] = map[i - 1];
    if (object != nullptr)
        object->retain();
    map[index] = object;
    ++mutationsCount;
}

void DynamicArray::removeObjectAtIndex(int32_t index)
{
    // Only a filled part's slot can be removed: past it, or on an empty
    // array, there is nothing to move.
    if (!WL_CHECK(index >= 0 && index < count(), "index out of range"))
        return;
    WLObject* object = map[index];
    for (int32_t i = index; i < highestIndex; ++i)
        map[i] = map[i + 1];
    // This pointer now also sits one slot lower, or was the removed one; clearing it keeps one
    // reference per slot.
    map[highestIndex] = nullptr;
    --highestIndex;
    ++mutationsCount;
    if (object != nullptr)
        object->release();
}

void DynamicArray::removeObject(WLObject* object)
{
    for (int32_t i = 0; i <= highestIndex; ++i)
        if (map[i] == object && object != nullptr)
        {
            removeObjectAtIndex(i);
            return;
        }
}

int32_t DynamicArray::getFirstEmptyIndex() const
{
    for (int32_t i = 0; i < size; ++i)
        if (map[i] == nullptr)
            return i;
    // A full array answers size, an index that setObjectAt accepts by growing.
    return size;
}

int32_t DynamicArray::getObjectIndex(WLObject* object) const
{
    for (int32_t i = 0; i < size; ++i)
        if (map[i] == object && object != nullptr)
            return i;
    return -1;
}

bool DynamicArray::enumerate(const std::function<bool(WLObject* object, int32_t index)>& visitor) const
{
    const uint32_t start = mutationsCount;
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i)
    {
        if (!visitor(map[i], i))
            return true;
        // Tested before the next slot is read, since n was fixed at the start and a removal could
        // leave it past the filled part.
        if (mutationsCount != start)
        {
            ErrorString("The array was changed while it was being enumerated");
            return false;
        }
    }
    return true;
}

const WLFieldTable& DynamicArray::fieldTable() const
{
    static const WLField fields[] = {WL_FIELD(DynamicArray, map), WL_FIELD(DynamicArray, size),
                                     WL_FIELD(DynamicArray, highestIndex), WL_FIELD(DynamicArray, overRealloc),
                                     WL_FIELD(DynamicArray, mutationsCount)};
    // The qualified call skips virtual dispatch, which would re-enter this function while its
    // static table is being built.
    static const WLFieldTable table = {fields, sizeof(fields) / sizeof(fields[0]), &WLObject::fieldTable()};
    return table;
}
