// The start's pages made resident ahead of use: huge pages kept while their
// touches are quick, normal pages for the rest of the heap from the first
// slow one, and no byte changed either way.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include "Player/StartPages.h"

namespace
{
constexpr size_t kHuge = kHugePageBytes;
constexpr size_t kSmall = 4096;

// A heap-like range from a 2 MB boundary, marked for huge pages.
struct HugeRange
{
    explicit HugeRange(size_t bytes) : bytes(bytes)
    {
        mapping = mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        from = (uintptr_t(mapping) + kHuge - 1) & ~(kHuge - 1);
        madvise(reinterpret_cast<void*>(from), bytes, MADV_HUGEPAGE);
    }
    ~HugeRange() { munmap(mapping, bytes + kHuge); }
    size_t bytes;
    void* mapping = nullptr;
    uintptr_t from = 0;
};

size_t ResidentPages(uintptr_t at, size_t bytes)
{
    std::vector<unsigned char> resident(bytes / kSmall);
    if (mincore(reinterpret_cast<void*>(at), bytes, resident.data()) != 0)
        return size_t(-1);
    size_t count = 0;
    for (unsigned char page : resident)
        count += page & 1;
    return count;
}

// The kernel's flags of the mapping that holds `at` ("hg": huge pages asked
// for, "nh": refused).
std::string MappingFlagsAt(uintptr_t at)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line))
    {
        unsigned long long start = 0, end = 0;
        char dash = 0;
        if (std::sscanf(line.c_str(), "%llx%c%llx", &start, &dash, &end) == 3 && dash == '-')
            inside = at >= start && at < end;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return std::string();
}

bool HasFlag(const std::string& flags, const char* flag)
{
    return flags.find(std::string(" ") + flag) != std::string::npos;
}
} // namespace

TEST(StartPages, HugePagesStayWhileTouchesAreQuickAndGiveWayToNormalPagesAfterASlowOne)
{
    constexpr size_t kStart = 4 * kHuge, kHeap = 8 * kHuge;
    struct Case
    {
        const char* name;
        int64_t slowTouch;    // -1: every touch is slow
        size_t normalFrom;    // the heap's offset in normal pages
        size_t residentStart; // 4 KB pages of the start's bytes resident at least
    } cases[] = {
        {"quick", std::numeric_limits<int64_t>::max(), kHeap, kStart / kHuge},
        {"slow from the first touch", -1, kHuge, 1 + (kStart - kHuge) / kSmall},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HugeRange range(kHeap);
        EXPECT_EQ(TouchStartPages(range.from, kStart, kHeap, c.slowTouch), c.normalFrom);
        EXPECT_GE(ResidentPages(range.from, kStart), c.residentStart);
        EXPECT_EQ(ResidentPages(range.from + kStart, kHeap - kStart), 0u) << "past the start's bytes";
        // Every 4 KB page from the switch to the start's end is there.
        if (c.normalFrom < kStart)
        {
            EXPECT_EQ(ResidentPages(range.from + c.normalFrom, kStart - c.normalFrom),
                      (kStart - c.normalFrom) / kSmall);
        }
        EXPECT_TRUE(HasFlag(MappingFlagsAt(range.from), "hg")) << MappingFlagsAt(range.from);
        if (c.normalFrom == kHeap)
        {
            const std::string last = MappingFlagsAt(range.from + kHeap - kSmall);
            EXPECT_TRUE(HasFlag(last, "hg") && !HasFlag(last, "nh")) << last;
        }
        else
            for (uintptr_t at : {range.from + c.normalFrom, range.from + kHeap - kSmall})
            {
                const std::string flags = MappingFlagsAt(at);
                EXPECT_TRUE(HasFlag(flags, "nh") && !HasFlag(flags, "hg")) << flags;
            }
    }
}

TEST(StartPages, TouchesChangeNoByteOfMemoryInUse)
{
    constexpr size_t kStart = 3 * kHuge;
    HugeRange range(kStart);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(range.from);
    for (size_t i = 0; i < kStart; i += 1021)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    EXPECT_EQ(TouchStartPages(range.from, kStart, kStart, -1), kHuge);
    size_t changed = 0;
    for (size_t i = 0; i < kStart; ++i)
        changed += bytes[i] != (i % 1021 == 0 ? static_cast<unsigned char>(i * 7 + 1) : 0);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(TouchStartPages(range.from, 0, kStart, -1), kStart) << "nothing to touch";
}
