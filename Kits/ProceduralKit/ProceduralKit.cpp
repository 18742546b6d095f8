/*
 * Merges packages of numbered inputs and outputs in a linker handle and writes the surviving
 * identifiers as one binary, which a second kind of handle parses and describes. The order is
 * linker context, linker handle, pushes, then optional constants, created outputs and selection,
 * then link; the linked bytes go to substanceHandleInit. Reader does the bounds-checked parsing
 * for both formats. One process-wide KitControl, guarded by its mutex, counts calls and live
 * objects and holds the failures tests asked for. Apart from the releases and the test controls,
 * the entry points ask Fails before they look at their arguments, so refused calls are counted
 * too.
 */
#include "Kits/ProceduralKit/ProceduralKit.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include "Kits/ProceduralKit/ProceduralKitPackage.h"

namespace
{
const char kPackageMagic[4] = {'R', 'P', 'K', 'G'};
const char kBinaryMagic[4] = {'R', 'L', 'N', 'K'};

struct KitControl
{
    std::mutex mutex;
    std::map<std::string, int> calls;
    // The absolute call number that fails, at most one per function name; substanceKitFailCall
    // converts its relative number into this.
    std::map<std::string, int> failAt;
    // Raised by the init functions and lowered by the releases; substanceKitReset leaves it alone,
    // so it keeps matching the objects that exist.
    int live = 0;
    SubstanceLinkerShuffle lastShuffle{};
    int lastFormat = 0;
};

KitControl& Control()
{
    static KitControl control;
    return control;
}

// Counts the call; true when the tests asked it to fail.
bool Fails(const char* function)
{
    // The mutex is not recursive, so callers must not hold it here. It is released on return,
    // which lets substanceLinkerHandleCreateOutput lock it again later.
    KitControl& control = Control();
    std::lock_guard<std::mutex> lock(control.mutex);
    const int count = ++control.calls[function];
    auto found = control.failAt.find(function);
    // Equality makes the failure a single one: with 2 stored, call 2 fails and call 3 goes
    // through.
    return found != control.failAt.end() && found->second == count;
}

void Live(int delta)
{
    std::lock_guard<std::mutex> lock(Control().mutex);
    Control().live += delta;
}

// Lowest byte first whatever the host's byte order, as Reader::U32 expects: 0x01020304 goes out as
// 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A cursor over bytes it does not own. Each read checks `left` before touching `p` and moves both
// together; once `ok` is false nothing sets it back, so callers may check it after several reads.
struct Reader
{
    const uint8_t* p;
    size_t left;
    bool ok = true;
    uint32_t U32()
    {
        if (left < 4)
        {
            ok = false;
            return 0;
        }
        // Assembled from bytes, so the data needs no alignment. The casts come before the shifts
        // because a plain uint8_t would be promoted to a signed int, which a shift by 24 could
        // overflow.
        const uint32_t value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        left -= 4;
        return value;
    }
    bool Magic(const char (&magic)[4])
    {
        if (left < 4 || memcmp(p, magic, 4) != 0)
            return ok = false;
        p += 4;
        left -= 4;
        return true;
    }
    // A count that the remaining bytes can hold at `each` bytes an entry.
    uint32_t Count(size_t each)
    {
        const uint32_t count = U32();
        // Dividing avoids the overflow that count * each could cause. With 64 bytes left and 8 an
        // entry, a count of 3 passes and 9 fails, before anything is stored. `each` must not be
        // zero.
        if (ok && count > left / each)
            ok = false;
        return ok ? count : 0;
    }
};

bool ReadIdentifiers(Reader& reader, std::vector<uint32_t>& out)
{
    const uint32_t count = reader.Count(4);
    for (uint32_t i = 0; i < count && reader.ok; ++i)
        out.push_back(reader.U32());
    return reader.ok;
}
} // namespace

std::vector<uint8_t> WriteSubstancePackage(const SubstancePackageContents& contents)
{
    std::vector<uint8_t> out(kPackageMagic, kPackageMagic + 4);
    PutU32(out, uint32_t(contents.inputs.size()));
    for (const SubstancePackageInput& input : contents.inputs)
    {
        PutU32(out, input.identifier);
        PutU32(out, uint32_t(input.name.size()));
        out.insert(out.end(), input.name.begin(), input.name.end());
    }
    PutU32(out, uint32_t(contents.outputs.size()));
    for (uint32_t output : contents.outputs)
        PutU32(out, output);
    return out;
}

bool ReadSubstancePackage(const void* data, size_t size, SubstancePackageContents& contents)
{
    // Earlier contents are dropped even when the read fails, and a failure midway can leave some
    // inputs filled in, so use the contents only after true.
    contents = SubstancePackageContents();
    if (data == nullptr)
        return false;
    Reader reader{static_cast<const uint8_t*>(data), size};
    if (!reader.Magic(kPackageMagic))
        return false;
    // Eight bytes is the smallest input: identifier and name length with an empty name.
    const uint32_t inputs = reader.Count(8);
    for (uint32_t i = 0; i < inputs && reader.ok; ++i)
    {
        SubstancePackageInput input;
        input.identifier = reader.U32();
        const uint32_t length = reader.U32();
        // Checked before the name is copied, since a corrupt length would otherwise read past the
        // buffer.
        if (!reader.ok || length > reader.left)
            return false;
        input.name.assign(reinterpret_cast<const char*>(reader.p), length);
        reader.p += length;
        reader.left -= length;
        contents.inputs.push_back(input);
    }
    // Bytes left after the outputs make the package invalid, so the size must match exactly.
    return ReadIdentifiers(reader, contents.outputs) && reader.left == 0;
}

// Names are not written, only identifiers; three inputs and one output take 4 + 4 + 12 + 4 + 4 =
// 28 bytes.
std::vector<uint8_t> WriteSubstanceBinary(const SubstancePackageContents& contents)
{
    std::vector<uint8_t> out(kBinaryMagic, kBinaryMagic + 4);
    PutU32(out, uint32_t(contents.inputs.size()));
    for (const SubstancePackageInput& input : contents.inputs)
        PutU32(out, input.identifier);
    PutU32(out, uint32_t(contents.outputs.size()));
    for (uint32_t output : contents.outputs)
        PutU32(out, output);
    return out;
}

bool ReadSubstanceBinary(const void* data, size_t size, SubstancePackageContents& contents)
{
    contents = SubstancePackageContents();
    if (data == nullptr)
        return false;
    Reader reader{static_cast<const uint8_t*>(data), size};
    std::vector<uint32_t> inputs;
    // The three reads advance the same cursor, so their left-to-right order is the layout of the
    // format.
    if (!reader.Magic(kBinaryMagic) || !ReadIdentifiers(reader, inputs) || !ReadIdentifiers(reader, contents.outputs))
        return false;
    for (uint32_t id : inputs)
        contents.inputs.push_back({id, std::string()});
    return reader.left == 0;
}

struct SubstanceLinkerContext
{
    SubstanceLinkerUIDCollisionCallback callback = nullptr;
};

struct SubstanceLinkerHandle
{
    // Not owned. Claim reads the callback through it, so the context must outlive the pushes on
    // this handle.
    SubstanceLinkerContext* context = nullptr;
    std::vector<uint32_t> inputs;
    std::vector<uint32_t> outputs;
    std::vector<uint32_t> constants;
    // In the order selected, which is also the order in the linked binary.
    std::vector<uint32_t> selection;
    std::vector<uint8_t> linked;
    uint32_t nextIdentifier = 1;

    // Inputs and outputs share one identifier space, so an output collides with an input of the
    // same number too.
    bool Known(uint32_t id) const
    {
        return std::find(inputs.begin(), inputs.end(), id) != inputs.end() ||
               std::find(outputs.begin(), outputs.end(), id) != outputs.end();
    }
    // The identifier itself when free, else a new one (the callback hears of it).
    uint32_t Claim(uint32_t id, int kind)
    {
        uint32_t claimed = id;
        if (Known(id))
        {
            // Skips numbers taken by either list, and zero, which the counter reaches if it wraps;
            // a generated identifier is therefore never zero.
            while (Known(nextIdentifier) || nextIdentifier == 0)
                ++nextIdentifier;
            claimed = nextIdentifier++;
            // Runs before the caller stores the new identifier, so the handle does not know
            // `claimed` yet during the callback.
            if (context->callback != nullptr)
                context->callback(this, kind, id, claimed);
        }
        // Keeps the counter above what was claimed: after 10, 11, 12, 20 and 21 it stands at 22,
        // so a second 12 becomes 22. For the largest uint32_t the sum wraps to 0 and max keeps the
        // old counter.
        nextIdentifier = std::max(nextIdentifier, claimed + 1);
        return claimed;
    }
};

struct SubstanceContext
{
};

struct SubstanceHandle
{
    SubstancePackageContents contents;
};

extern "C" {

int substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t apiVersion, uint32_t platform)
{
    if (Fails(__func__) || context == nullptr || apiVersion != kSubstanceLinkerApiVersion ||
        platform != kSubstanceLinkerPlatform)
        return 1;
    *context = new SubstanceLinkerContext;
    Live(1);
    return 0;
}

int substanceLinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t kind, void* callback)
{
    if (Fails(__func__) || context == nullptr || kind != kSubstanceLinkerCallbackUIDCollision)
        return 1;
    // Stored in the context, so it serves all handles made from it; null turns the notices off.
    context->callback = reinterpret_cast<SubstanceLinkerUIDCollisionCallback>(callback);
    return 0;
}

int substanceLinkerContextRelease(SubstanceLinkerContext* context)
{
    // Releases do not go through Fails, so they are neither counted nor made to fail.
    if (context == nullptr)
        return 1;
    delete context;
    Live(-1);
    return 0;
}

int substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context)
{
    if (Fails(__func__) || handle == nullptr || context == nullptr)
        return 1;
    *handle = new SubstanceLinkerHandle;
    (*handle)->context = context;
    Live(1);
    return 0;
}

int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size)
{
    SubstancePackageContents contents;
    // The whole package is parsed before anything is claimed, so a malformed one leaves the handle
    // unchanged.
    if (Fails(__func__) || handle == nullptr || !ReadSubstancePackage(data, size, contents))
        return 1;
    // Each identifier is stored before the next is claimed, so duplicates within one package are
    // renumbered as well. Inputs go first and therefore get the lower new numbers.
    for (const SubstancePackageInput& input : contents.inputs)
        handle->inputs.push_back(handle->Claim(input.identifier, 1));
    for (uint32_t output : contents.outputs)
        handle->outputs.push_back(handle->Claim(output, 0));
    return 0;
}

int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, int kind, uint32_t identifier)
{
    if (Fails(__func__) || handle == nullptr)
        return 1;
    if (kind == kSubstanceSelectClear)
    {
        handle->selection.clear();
        return 0;
    }
    if (kind != kSubstanceSelectOne ||
        std::find(handle->outputs.begin(), handle->outputs.end(), identifier) == handle->outputs.end())
        return 1;
    handle->selection.push_back(identifier);
    return 0;
}

int substanceLinkerHandleCreateOutput(SubstanceLinkerHandle* handle, uint32_t* identifier, int format, int, int,
                                      const SubstanceLinkerShuffle* layout)
{
    if (Fails(__func__) || handle == nullptr || identifier == nullptr || layout == nullptr)
        return 1;
    // All four channels must name an output this handle already has, even those a caller has no
    // use for.
    for (const SubstanceLinkerChannel& channel : layout->channels)
        if (std::find(handle->outputs.begin(), handle->outputs.end(), channel.outputIdentifier) ==
            handle->outputs.end())
            return 1;
    while (handle->Known(handle->nextIdentifier) || handle->nextIdentifier == 0)
        ++handle->nextIdentifier;
    *identifier = handle->nextIdentifier++;
    // The new output is not added to the selection; when one is in force, it must be selected to
    // be linked.
    handle->outputs.push_back(*identifier);
    std::lock_guard<std::mutex> lock(Control().mutex);
    Control().lastShuffle = *layout;
    Control().lastFormat = format;
    return 0;
}

int substanceLinkerHandleSetConstantInput(SubstanceLinkerHandle* handle, uint32_t identifier, const uint32_t words[4])
{
    if (Fails(__func__) || handle == nullptr || words == nullptr ||
        std::find(handle->inputs.begin(), handle->inputs.end(), identifier) == handle->inputs.end())
        return 1;
    // Only the identifier is recorded, which is enough for the link to leave the input out; the
    // words just have to be non-null.
    handle->constants.push_back(identifier);
    return 0;
}

int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size)
{
    if (Fails(__func__) || handle == nullptr || data == nullptr || size == nullptr)
        return 1;
    SubstancePackageContents linked;
    // Linking reads the lists without changing them, so a handle can take more pushes and be
    // linked again.
    for (uint32_t input : handle->inputs)
        if (std::find(handle->constants.begin(), handle->constants.end(), input) == handle->constants.end())
            linked.inputs.push_back({input, std::string()});
    linked.outputs = handle->selection.empty() ? handle->outputs : handle->selection;
    handle->linked = WriteSubstanceBinary(linked);
    *data = handle->linked.data();
    *size = handle->linked.size();
    return 0;
}

int substanceLinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    if (handle == nullptr)
        return 1;
    delete handle;
    Live(-1);
    return 0;
}

int substanceContextInit(SubstanceContext** context)
{
    if (Fails(__func__) || context == nullptr)
        return 1;
    *context = new SubstanceContext;
    Live(1);
    return 0;
}

int substanceContextRelease(SubstanceContext* context)
{
    if (context == nullptr)
        return 1;
    delete context;
    Live(-1);
    return 0;
}

int substanceHandleInit(SubstanceHandle** handle, SubstanceContext*, const void* data, size_t size, void*)
{
    SubstancePackageContents contents;
    if (Fails(__func__) || handle == nullptr || !ReadSubstanceBinary(data, size, contents))
        return 1;
    *handle = new SubstanceHandle{contents};
    Live(1);
    return 0;
}

int substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDescription* description)
{
    if (Fails(__func__) || handle == nullptr || description == nullptr || index >= handle->contents.inputs.size())
        return 1;
    description->identifier = handle->contents.inputs[index].identifier;
    // Points into the handle's own string, so it is valid only until the handle is released.
    description->name = handle->contents.inputs[index].name.c_str();
    return 0;
}

int substanceHandleRelease(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return 1;
    delete handle;
    Live(-1);
    return 0;
}

void substanceKitFailCall(const char* function, int nth)
{
    KitControl& control = Control();
    std::lock_guard<std::mutex> lock(control.mutex);
    // Counted from the calls already made: after 3 calls, nth 1 stores 4. A later request for the
    // same function replaces this one, and the name must be spelled as __func__ gives it.
    control.failAt[function] = control.calls[function] + nth;
}

void substanceKitReset()
{
    KitControl& control = Control();
    std::lock_guard<std::mutex> lock(control.mutex);
    control.calls.clear();
    control.failAt.clear();
}

int substanceKitCallCount(const char* function)
{
    KitControl& control = Control();
    std::lock_guard<std::mutex> lock(control.mutex);
    // Looks up with find, so asking about a function never called adds no entry.
    auto found = control.calls.find(function);
    return found == control.calls.end() ? 0 : found->second;
}

int substanceKitLiveObjects()
{
    std::lock_guard<std::mutex> lock(Control().mutex);
    return Control().live;
}

SubstanceLinkerShuffle substanceKitLastShuffle()
{
    std::lock_guard<std::mutex> lock(Control().mutex);
    return Control().lastShuffle;
}

int substanceKitLastShuffleFormat()
{
    std::lock_guard<std::mutex> lock(Control().mutex);
    return Control().lastFormat;
}
}
