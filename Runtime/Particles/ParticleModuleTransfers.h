/*
 * Passes the fields of each particle module through a caller-supplied transfer object, one
 * template per module. The sequence of calls is the stream layout, and the strings are the field
 * names handed over with the values, so moving, renaming or dropping a line changes what existing
 * data means. The module's enabled flag goes first through TransferEnabled. AlignField closes the
 * runs of flags and other small fields, so that what follows starts on a boundary. No value is
 * checked or clamped here; the modules' CheckConsistency methods do that on their own fields.
 */
#pragma once
// The serialized form of every module (not the shape module's): "enabled" and
// an alignment first, then the module's own fields in stream order.
#include "Runtime/Particles/ParticleModules.h"

template <class TransferFunction> void InitialModule::Transfer(TransferFunction& transfer)
{
    // The flag is forced on before it is handed over, so a transfer that writes is given true
    // whatever the module held before.
    enabled = true;
    TransferEnabled(transfer);
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(gravityModifier, "gravityModifier");
    transfer.Transfer(inheritVelocity, "inheritVelocity");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
}

template <class TransferFunction> void EmissionModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(rate, "rate");
    // The array elements travel as separately named fields, not as one array. Four two-byte counts
    // add eight bytes, which leaves a four-byte alignment as it was, so the times can follow
    // without an AlignField.
    static const char* const kCounts[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kTimes[4] = {"time0", "time1", "time2", "time3"};
    for (int i = 0; i < 4; ++i)
        transfer.TransferWithTypeString(burstCounts[i], kCounts[i], "UInt16");
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(burstTimes[i], kTimes[i]);
    // All four burst slots have been transferred by now whatever this count says; it only tells
    // how many of them are in use. It is a single byte, hence the alignment after it.
    transfer.TransferWithTypeString(m_BurstCount, "m_BurstCount", "UInt8");
    transfer.AlignField();
}

template <class TransferFunction> void SizeModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(curve, "curve");
}

template <class TransferFunction> void RotationModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(curve, "curve");
}

template <class TransferFunction> void ColorModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(gradient, "gradient");
}

template <class TransferFunction> void UVModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(frameOverTime, "frameOverTime");
    transfer.Transfer(tilesX, "tilesX");
    transfer.Transfer(tilesY, "tilesY");
    transfer.Transfer(animationType, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    transfer.Transfer(randomRow, "randomRow");
    // The alignment follows randomRow, the one flag in this module. A new flag belongs before this
    // line, next to randomRow, so that one alignment closes them both.
    transfer.AlignField();
}

template <class TransferFunction> void VelocityModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.AlignField();
}

template <class TransferFunction> void ForceModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.AlignField();
}

template <class TransferFunction> void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(multiplier, "multiplier");
}

template <class TransferFunction> void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(magnitude, "magnitude");
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    // The two flags are closed off here because dampen, a float, still follows them. Without this
    // step dampen would sit at an offset that depends on the size of the flags.
    transfer.AlignField();
    transfer.Transfer(dampen, "dampen");
}

template <class TransferFunction> void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(range, "range", 0x200000);
}

template <class TransferFunction> void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(range, "range", 0x200000);
}

template <class TransferFunction> void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range", 0x200000);
}

template <class TransferFunction> void CollisionModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(type, "type");
    // Name i goes with planes[i], so the table and the array must keep the same order and length
    // of six.
    static const char* const kPlanes[6] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    for (int i = 0; i < 6; ++i)
        transfer.TransferWithTypeString(planes[i], kPlanes[i], "PPtr<Transform>");
    transfer.Transfer(dampen, "dampen");
    transfer.Transfer(bounce, "bounce");
    transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    transfer.Transfer(particleRadius, "particleRadius");
    // This alignment and the one after quality are part of the layout, so a field added nearby
    // must leave both where they are in relation to their neighbours.
    transfer.AlignField();
    transfer.Transfer(collidesWith, "collidesWith");
    transfer.Transfer(quality, "quality");
    transfer.AlignField();
    transfer.Transfer(voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
}

template <class TransferFunction> void SubModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    // The names run in pairs: birth, collision, death. SubModule::GetSubEmittersOfType relies on
    // this order when it reads slots 2 * type and 2 * type + 1; type 1, for example, reads slots 2
    // and 3, the two collision entries.
    static const char* const kNames[6] = {"subEmitterBirth",     "subEmitterBirth1", "subEmitterCollision",
                                          "subEmitterCollision1", "subEmitterDeath",  "subEmitterDeath1"};
    for (int i = 0; i < 6; ++i)
        transfer.TransferWithTypeString(subEmitters[i], kNames[i], "PPtr<ParticleSystem>");
}
