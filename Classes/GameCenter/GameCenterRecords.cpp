/*
 * Builds managed value records for the platform's methods. Each record is boxed and pinned as it
 * is made, filled by setters that look a field up by name, then handed on as a pointer to its data
 * or copied into an array element. With a null class nothing is boxed and the later calls do
 * nothing or give null, so one test of Valid after construction is enough.
 */
#include "Classes/GameCenter/GameCenterRecords.h"

#include <ctime>
#include "Platform/LocalGameCenter.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

namespace
{
MonoClass* CommonClass(int slot)
{
    ScriptingManager* manager = CurrentScriptingManager();
    return manager != nullptr ? manager->GetCommonClasses().Class(slot) : nullptr;
}
} // namespace

// The class must be a value type, since Data and CopyInto unbox it. The pin keeps the box in place
// while SetString allocates, so the pointer from Data holds until the record is destroyed.
ManagedRecord::ManagedRecord(MonoClass* klass) : m_Class(klass)
{
    if (klass == nullptr)
    {
        ErrorString("The engine assembly lacks a Game Center record class");
        return;
    }
    m_Boxed = mono_object_new(mono_domain_get(), klass);
    m_Handle = mono_gchandle_new(m_Boxed, true);
}

ManagedRecord::~ManagedRecord()
{
    if (m_Handle != 0)
        mono_gchandle_free(m_Handle);
}

// A field the class does not have is logged and skipped by the setters. Without a box this stays
// silent, as the constructor has already reported the class.
MonoClassField* ManagedRecord::Field(const char* name) const
{
    MonoClassField* field = m_Boxed != nullptr ? mono_class_get_field_from_name(m_Class, name) : nullptr;
    if (m_Boxed != nullptr && field == nullptr)
        ErrorStringMsg("The Game Center record %s has no field %s", mono_class_get_name(m_Class), name);
    return field;
}

void ManagedRecord::SetString(const char* name, const char* utf8)
{
    // For a reference field mono_field_set_value takes the object itself, for a value field the
    // address of the value; hence the & in SetInt and SetDouble only.
    if (MonoClassField* field = Field(name))
        mono_field_set_value(m_Boxed, field, utf8 != nullptr ? CreateManagedStringFromUtf8(utf8) : nullptr);
}

void ManagedRecord::SetInt(const char* name, int32_t value)
{
    if (MonoClassField* field = Field(name))
        mono_field_set_value(m_Boxed, field, &value);
}

void ManagedRecord::SetDouble(const char* name, double value)
{
    if (MonoClassField* field = Field(name))
        mono_field_set_value(m_Boxed, field, &value);
}

void ManagedRecord::SetObject(const char* name, MonoObject* object)
{
    if (MonoClassField* field = Field(name))
        mono_field_set_value(m_Boxed, field, object);
}

void* ManagedRecord::Data() const
{
    return m_Boxed != nullptr ? mono_object_unbox(m_Boxed) : nullptr;
}

void ManagedRecord::CopyInto(MonoArray* array, int index) const
{
    if (m_Boxed != nullptr && array != nullptr)
        mono_value_copy_array(array, index, mono_object_unbox(m_Boxed), 1);
}

MonoClass* GcScoreDataClass()
{
    return CommonClass(kCommonGcScoreData);
}

MonoClass* GcAchievementDataClass()
{
    return CommonClass(kCommonGcAchievementData);
}

MonoClass* GcAchievementDescriptionDataClass()
{
    return CommonClass(kCommonGcAchievementDescriptionData);
}

MonoClass* GcUserProfileDataClass()
{
    return CommonClass(kCommonGcUserProfileData);
}

void FillScoreRecord(ManagedRecord& record, const LocalScore& score)
{
    // The 64-bit value travels as two 32-bit halves: 5000000000 gives valueHigh 1 and valueLow
    // 705032704. The low half carries plain bits, so 3000000000 arrives as valueLow -1294967296
    // with valueHigh 0.
    const uint64_t value = uint64_t(score.value);
    record.SetString("category", score.category);
    record.SetInt("valueLow", int32_t(uint32_t(value & 0xffffffffu)));
    record.SetInt("valueHigh", int32_t(uint32_t(value >> 32)));
    record.SetInt("date", int32_t(score.date));
    record.SetString("formattedValue", score.formattedValue);
    record.SetString("playerID", score.playerID);
    record.SetInt("rank", score.rank);
}

void FillAchievementRecord(ManagedRecord& record, const LocalAchievement& achievement)
{
    record.SetString("identifier", achievement.identifier);
    record.SetDouble("percentCompleted", achievement.percentComplete);
    record.SetInt("completed", achievement.completed ? 1 : 0);
    record.SetInt("hidden", achievement.hidden ? 1 : 0);
    record.SetInt("lastReportedDate", int32_t(achievement.lastReportedDate));
}

std::string GameCenterDateText(int64_t seconds)
{
    // gmtime_r converts to UTC, which is what makes the fixed +0000 true; 0 gives "1970-01-01
    // 00:00:00 +0000".
    const time_t when = time_t(seconds);
    struct tm parts;
    gmtime_r(&when, &parts);
    char text[40];
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}
