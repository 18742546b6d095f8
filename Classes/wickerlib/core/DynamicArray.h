#pragma once
// A growable array of object slots that may hold holes. Slots hold counted
// references. count is the highest filled slot plus one (holes included);
// size is the number of slots. Out-of-range indexes fail an internal check
// and change nothing.
#include <cstdint>
#include <functional>
#include "Classes/wickerlib/core/WLObject.h"

class DynamicArray : public WLObject
{
  public:
    // Capacity 10, over-allocation 10.
    void init();
    void initWithCapacity(int32_t capacity);
    void initWithCapacity(int32_t capacity, int32_t overRealloc);

    int32_t count() const { return highestIndex + 1; }
    int32_t capacity() const { return size; }
    // Grows to n slots plus the over-allocation; new slots are holes.
    void setNewSize(int32_t n);

    // Answers the index used.
    int32_t addObject(WLObject* object);
    void setObjectAt(WLObject* object, int32_t index);
    WLObject* firstObject() const;
    WLObject* lastObject() const;
    WLObject* objectAtIndex(int32_t index) const;
    void unsetAll();
    void unsetObjectAtIndex(int32_t index);
    void insertObjectAtIndex(WLObject* object, int32_t index);
    void removeObjectAtIndex(int32_t index);
    void removeAllObjects();
    // Removes the first slot holding that very object.
    void removeObject(WLObject* object);
    int32_t getFirstEmptyIndex() const;
    int32_t getObjectIndex(WLObject* object) const;

    // Hands out slots 0 .. count - 1 (holes as null) while the visitor
    // answers true; stops with an error when the array changes meanwhile.
    // False when it stopped for a change.
    bool enumerate(const std::function<bool(WLObject* object, int32_t index)>& visitor) const;

    uint32_t mutations() const { return mutationsCount; }
    const WLFieldTable& fieldTable() const override;

  protected:
    ~DynamicArray() override;

    WLObject** map = nullptr;
    int32_t size = 0;
    int32_t highestIndex = -1;
    int32_t overRealloc = 0;
    uint32_t mutationsCount = 0;
};
