#pragma once
// The procedural-texture kit: it links packages of procedural materials into
// one binary, opens handles on linked binaries and describes their inputs. It
// renders nothing. Every call answers 0 on success and non-zero on failure;
// tests make any call fail with substanceKitFailCall.
//
// A package is "RPKG", then u32 input count, per input (u32 identifier, u32
// name length, name bytes), then u32 output count, per output a u32
// identifier. A linked binary is "RLNK", then the u32 input identifiers and
// the u32 output identifiers, each list after its u32 count. Identifiers that
// collide with ones already pushed to a linker handle are renumbered when the
// package is pushed, and the handle's callback hears of each (kind 0 an
// output, 1 an input: old, new).
#include <cstddef>
#include <cstdint>

extern "C" {

struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;
struct SubstanceContext;
struct SubstanceHandle;

enum
{
    kSubstanceLinkerApiVersion = 65537,
    kSubstanceLinkerPlatform = 19,
    kSubstanceLinkerCallbackUIDCollision = 4,
    kSubstanceSelectOne = 1,
    kSubstanceSelectClear = 2,
};

typedef void (*SubstanceLinkerUIDCollisionCallback)(SubstanceLinkerHandle* handle, int kind, uint32_t oldIdentifier,
                                                    uint32_t newIdentifier);

// One channel of a reshaped output: which output and channel feed it and,
// with levels, the (low, high) remap of its values.
struct SubstanceLinkerChannel
{
    uint32_t outputIdentifier;
    int channel;
    int useLevels;
    float levelLow;
    float levelHigh;
};

struct SubstanceLinkerShuffle
{
    SubstanceLinkerChannel channels[4];
};

struct SubstanceInputDescription
{
    uint32_t identifier;
    const char* name;
};

int substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t apiVersion, uint32_t platform);
int substanceLinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t kind, void* callback);
int substanceLinkerContextRelease(SubstanceLinkerContext* context);

int substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size);
// kSubstanceSelectClear empties the selection; kSubstanceSelectOne adds the
// output. An empty selection links every output.
int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, int kind, uint32_t identifier);
// A new output built from channels of existing ones; its identifier comes back.
int substanceLinkerHandleCreateOutput(SubstanceLinkerHandle* handle, uint32_t* identifier, int format, int mipmaps,
                                      int flags, const SubstanceLinkerShuffle* layout);
// Fixes the input's value into the binary: it leaves the linked inputs.
int substanceLinkerHandleSetConstantInput(SubstanceLinkerHandle* handle, uint32_t identifier,
                                          const uint32_t words[4]);
// The binary stays owned by the handle until the next link or its release.
int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size);
int substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);

int substanceContextInit(SubstanceContext** context);
int substanceContextRelease(SubstanceContext* context);
// The handle keeps its own copy of the binary; memory is unused.
int substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* data, size_t size,
                        void* memory);
// Fails past the last input.
int substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDescription* description);
int substanceHandleRelease(SubstanceHandle* handle);

// Test control: the nth call (1 the next one) of the named function fails;
// reset forgets the failures and the counts.
void substanceKitFailCall(const char* function, int nth);
void substanceKitReset();
// Calls made of the named function since the last reset.
int substanceKitCallCount(const char* function);
// Handles and contexts not yet released.
int substanceKitLiveObjects();
// The last output made by substanceLinkerHandleCreateOutput.
SubstanceLinkerShuffle substanceKitLastShuffle();
int substanceKitLastShuffleFormat();
}
