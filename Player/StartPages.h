#pragma once
#include <cstddef>
#include <cstdint>

// The huge page the heap range is aligned to and touched by.
constexpr size_t kHugePageBytes = size_t(2) << 20;

// The start's memory made resident ahead of its use: the first `startBytes`
// of a heap range of `heapBytes` at `from` (both from a 2 MB boundary,
// marked for huge pages) are touched once a huge page, by a write that adds
// nothing, so whatever the heap has put there stays as it is. Some virtual
// machines give a huge page's memory back to their host while it is free
// and fault it in again 4 KB at a time on its next first touch, which then
// costs more than faulting the same 2 MB in normal pages; once a huge page's
// touch takes more than `slowTouchNanoseconds` of the thread's CPU time, the
// rest of the heap range is marked for normal pages and the rest of the
// start's bytes are touched 4 KB at a time. Returns the offset from which
// the heap range is in normal pages (`heapBytes` when it stays in huge pages).
size_t TouchStartPages(uintptr_t from, size_t startBytes, size_t heapBytes, int64_t slowTouchNanoseconds);

// The slowest touch of a huge page that keeps the heap in huge pages: well
// above a huge page's fault where the memory is there (0.2-0.3 ms) and
// above faulting the same 2 MB in normal pages (about 1.2 ms).
constexpr int64_t kSlowHugePageTouchNanoseconds = 2000000;
