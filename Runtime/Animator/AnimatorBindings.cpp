/*
 * Implements two script calls: hashing a name and sampling a clip onto a game object. A managed
 * string is brought to UTF-8 first, so the script call and native callers of AnimatorStringToHash
 * get the same number for the same name.
 */
#include "Runtime/Animator/AnimatorBindings.h"
#include <mono/metadata/object.h>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/UTF8.h"

RAROD_SCRIPTING_CONVERTERS(AnimationClip, CLASS_AnimationClip, CheckedCastToAnimationClip)

namespace
{
// UTF-16 units to UTF-8 bytes; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const mono_unichar2* units, int length)
{
    std::string out;
    // A starting size only: a unit can need up to three bytes, and the string then grows.
    out.reserve(size_t(length));
    for (int i = 0; i < length; ++i)
    {
        uint32_t c = units[i];
        // The length test comes before the read of the next unit, so a high surrogate at the very
        // end falls through to the replacement branch.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
        {
            // For the pair D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00);
            // Skips the low half, which would otherwise be seen as unpaired and add a U+FFFD.
            ++i;
        }
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        AppendUtf8(out, c);
    }
    return out;
}

int32_t Animator_CUSTOM_StringToHash(MonoString* name)
{
    if (name == nullptr)
        return 0;
    const mono_unichar2* units = mono_string_chars(name);
    const int length = mono_string_length(name);
    bool ascii = true;
    for (int i = 0; i < length && ascii; ++i)
        ascii = units[i] < 128;
    // Units below 128 are their own UTF-8 bytes, so the plain copy below hashes the same as a full
    // conversion would.
    if (!ascii)
        return AnimatorStringToHash(Utf16ToUtf8(units, length));
    std::string bytes(size_t(length), '\0');
    for (int i = 0; i < length; ++i)
        bytes[size_t(i)] = char(units[i] & 0xFF);
    return AnimatorStringToHash(bytes);
}

void GameObject_CUSTOM_SampleAnimation(MonoObject* self, MonoObject* clip, float time)
{
    // Both arguments are converted before sampling starts, so a failed conversion leaves the
    // object unsampled.
    GameObject* go = ScriptingObjectToGameObjectOrThrow(self);
    AnimationClip* animation = ScriptingObjectToAnimationClipOrThrow(clip);
    SampleClipOntoGameObject(*go, *animation, time, animation->GetWrapMode());
}
} // namespace

int32_t AnimatorStringToHash(const std::string& utf8)
{
    // The cast keeps the 32 bits, so a CRC with its top bit set appears negative: 0xFFFFFFFF
    // becomes -1.
    return int32_t(UpdateCrc32(0, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()));
}

void RegisterAnimatorBindings()
{
    RegisterInternalCall("RarodEngine.Animator::StringToHash", &Animator_CUSTOM_StringToHash);
    RegisterInternalCall("RarodEngine.GameObject::SampleAnimation", &GameObject_CUSTOM_SampleAnimation);
}
