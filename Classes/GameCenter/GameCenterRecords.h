#pragma once
// The records handed to the managed platform, built field by field with the
// runtime's own offsets: a boxed value held by a pinned handle while it is
// filled and passed on.
#include <cstdint>
#include <string>
#include "Runtime/Scripting/ScriptingTypes.h"

struct LocalScore;
struct LocalAchievement;

class ManagedRecord
{
public:
    explicit ManagedRecord(MonoClass* klass);
    ~ManagedRecord();
    ManagedRecord(const ManagedRecord&) = delete;
    ManagedRecord& operator=(const ManagedRecord&) = delete;

    bool Valid() const { return m_Boxed != nullptr; }
    // A null text leaves the field null.
    void SetString(const char* field, const char* utf8);
    void SetString(const char* field, const std::string& text) { SetString(field, text.c_str()); }
    void SetInt(const char* field, int32_t value);
    void SetDouble(const char* field, double value);
    void SetObject(const char* field, MonoObject* object);
    // The value's data, as a method taking the record by value wants it.
    void* Data() const;
    // Copies the value into element index of an array of its class.
    void CopyInto(MonoArray* array, int index) const;

private:
    MonoClassField* Field(const char* name) const;
    MonoClass* m_Class;
    MonoObject* m_Boxed = nullptr;
    uint32_t m_Handle = 0;
};

// The record classes, found by the scripting manager (null without one).
MonoClass* GcScoreDataClass();
MonoClass* GcAchievementDataClass();
MonoClass* GcAchievementDescriptionDataClass();
MonoClass* GcUserProfileDataClass();

// A GcScoreData or GcAchievementData record from the service's values.
void FillScoreRecord(ManagedRecord& record, const LocalScore& score);
void FillAchievementRecord(ManagedRecord& record, const LocalAchievement& achievement);
// "2026-12-16 15:50:59 +0000", as the service's dates print.
std::string GameCenterDateText(int64_t seconds);
