/*
 * Serves allocations from one pool by keeping free blocks in lists sorted by size class, with two
 * levels of bitmaps that find a non-empty list without searching. Block headers lie in the pool
 * itself, and two flag bits in the size word tell a block whether it and its physical predecessor
 * are free. Allocation takes a block off its list, splits off the excess and marks the rest used;
 * freeing marks it free, merges it with free neighbours and puts the result on a list. The list is
 * derived from the size, so a block must leave its list before its size changes and join one only
 * afterwards.
 */
#include "Runtime/Allocator/tlsf.h"
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// 32 second-level lists per power of two; 8-byte granularity on this 64-bit
// build, so the small-block range ends at 256 bytes. Blocks up to 2^30 bytes.
enum
{
    SL_INDEX_COUNT_LOG2 = 5,
    ALIGN_SIZE_LOG2 = 3,
    ALIGN_SIZE = 1 << ALIGN_SIZE_LOG2,
    FL_INDEX_MAX = 30,
    SL_INDEX_COUNT = 1 << SL_INDEX_COUNT_LOG2,
    FL_INDEX_SHIFT = SL_INDEX_COUNT_LOG2 + ALIGN_SIZE_LOG2,
    // 30 - 8 + 1 = 23 rows: row 0 holds sizes below 256, row 1 holds 256 to 511, and each later
    // row covers the next power of two.
    FL_INDEX_COUNT = FL_INDEX_MAX - FL_INDEX_SHIFT + 1,
    SMALL_BLOCK_SIZE = 1 << FL_INDEX_SHIFT,
};

// Consecutive headers overlap the payloads around them: prev_phys_block is the last word of the
// previous payload, and the two links are the first words of this block's own payload. Both may
// therefore hold user data while the block concerned is in use.
struct block_header_t
{
    // Only valid while the previous physical block is free.
    block_header_t* prev_phys_block;
    // Size of the block's payload; bit 0: this block is free, bit 1: previous is free.
    size_t size;
    // Free-list links, only valid while the block is free.
    block_header_t* next_free;
    block_header_t* prev_free;
};

// Block sizes are multiples of 8, so the low bits of the size word are free to carry flags.
const size_t block_header_free_bit = 1;
const size_t block_header_prev_free_bit = 2;
// The size word is the only overhead of a used block: prev_phys_block lives
// at the end of the previous block's payload.
const size_t block_header_overhead = sizeof(size_t);
const size_t block_start_offset = offsetof(block_header_t, size) + sizeof(size_t);
// 32 - 8 = 24 bytes: a free payload must hold its two links and, in its last word, the next
// block's prev_phys_block.
const size_t block_size_min = sizeof(block_header_t) - sizeof(block_header_t*);
const size_t block_size_max = size_t(1) << FL_INDEX_MAX;

struct control_t
{
    // Stands for "no block" in the lists. It is a real header, so linking and unlinking can write
    // through it without testing for an end.
    block_header_t block_null;
    // Bit i is set exactly while sl_bitmap[i] is non-zero, and bit j of sl_bitmap[i] exactly while
    // blocks[i][j] has an entry. The search trusts these bits and never scans the lists.
    unsigned int fl_bitmap;
    unsigned int sl_bitmap[FL_INDEX_COUNT];
    block_header_t* blocks[FL_INDEX_COUNT][SL_INDEX_COUNT];
};

static_assert(sizeof(unsigned int) * 8 >= SL_INDEX_COUNT, "second-level bitmap too small");
static_assert(sizeof(unsigned int) * 8 >= FL_INDEX_COUNT, "first-level bitmap too small");
static_assert(sizeof(control_t) % ALIGN_SIZE == 0, "control structure must keep the pool aligned");

inline int tlsf_ffs(unsigned int word)
{
    // The builtin is undefined for zero, hence the separate result.
    return word ? __builtin_ctz(word) : -1;
}
inline int tlsf_fls_sizet(size_t size)
{
    return size ? 63 - __builtin_clzll(size) : -1;
}

inline size_t block_size(const block_header_t* block)
{
    return block->size & ~(block_header_free_bit | block_header_prev_free_bit);
}
inline void block_set_size(block_header_t* block, size_t size)
{
    // Keeps whatever flag bits the word already had. On a header just carved out of a payload
    // those bits are leftovers, so the caller must set both flags itself.
    block->size = size | (block->size & (block_header_free_bit | block_header_prev_free_bit));
}
inline bool block_is_last(const block_header_t* block)
{
    // Real blocks have at least 24 bytes, so size zero identifies the sentinel at the end of the
    // pool.
    return block_size(block) == 0;
}
inline bool block_is_free(const block_header_t* block)
{
    return (block->size & block_header_free_bit) != 0;
}
inline void block_set_free(block_header_t* block)
{
    block->size |= block_header_free_bit;
}
inline void block_set_used(block_header_t* block)
{
    block->size &= ~block_header_free_bit;
}
inline bool block_is_prev_free(const block_header_t* block)
{
    return (block->size & block_header_prev_free_bit) != 0;
}
inline void block_set_prev_free(block_header_t* block)
{
    block->size |= block_header_prev_free_bit;
}
inline void block_set_prev_used(block_header_t* block)
{
    block->size &= ~block_header_prev_free_bit;
}

inline block_header_t* block_from_ptr(const void* ptr)
{
    return reinterpret_cast<block_header_t*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(ptr)) -
                                             block_start_offset);
}
inline void* block_to_ptr(const block_header_t* block)
{
    return const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(block) + block_start_offset);
}
inline block_header_t* offset_to_block(const void* ptr, ptrdiff_t offset)
{
    return reinterpret_cast<block_header_t*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(ptr)) +
                                             offset);
}
inline block_header_t* block_prev(const block_header_t* block)
{
    return block->prev_phys_block;
}
inline block_header_t* block_next(const block_header_t* block)
{
    // The next header starts one word before this payload ends. A block at offset 0 with size 24
    // has its payload at 16, so the next header is at 16 + 24 - 8 = 32. Must not be called on the
    // sentinel, which has nothing after it.
    return offset_to_block(block_to_ptr(block), ptrdiff_t(block_size(block) - block_header_overhead));
}
inline block_header_t* block_link_next(block_header_t* block)
{
    block_header_t* next = block_next(block);
    // This writes into the last word of the block's payload, so it is only allowed when that word
    // holds no user data.
    next->prev_phys_block = block;
    return next;
}
// The state is stored twice, in the block's own free bit and in its successor's prev-free bit.
// Both must change together, and the successor also needs the back pointer that a later merge
// follows.
inline void block_mark_as_free(block_header_t* block)
{
    block_header_t* next = block_link_next(block);
    block_set_prev_free(next);
    block_set_free(block);
}
inline void block_mark_as_used(block_header_t* block)
{
    block_header_t* next = block_next(block);
    block_set_prev_used(next);
    block_set_used(block);
}

inline size_t align_up(size_t x, size_t align)
{
    // Works only for powers of two: with align 8, 13 becomes (13 + 7) & ~7 = 16.
    return (x + (align - 1)) & ~(align - 1);
}
inline size_t align_down(size_t x, size_t align)
{
    return x - (x & (align - 1));
}

// Zero when the request cannot be served at all.
inline size_t adjust_request_size(size_t size, size_t align)
{
    size_t adjust = 0;
    if (size && size < block_size_max)
    {
        const size_t aligned = align_up(size, align);
        // The minimum applies even to tiny requests, because the payload must hold the free-list
        // links once it is freed: 1 becomes 24, while 25 becomes 32.
        adjust = aligned > block_size_min ? aligned : block_size_min;
    }
    return adjust;
}

// Gives the list a block of this size belongs to. For 304 the highest bit is 8, 304 >> 3 is 38,
// and removing the leading bit leaves 6; the row is 8 - 7 = 1. So 304 goes to row 1, list 6.
inline void mapping_insert(size_t size, int* fli, int* sli)
{
    int fl, sl;
    if (size < SMALL_BLOCK_SIZE)
    {
        fl = 0;
        // Small lists are 8 bytes apart, so one list holds a single aligned size: 24 / 8 gives
        // list 3.
        sl = int(size) / (SMALL_BLOCK_SIZE / SL_INDEX_COUNT);
    }
    else
    {
        fl = tlsf_fls_sizet(size);
        sl = int(size >> (fl - SL_INDEX_COUNT_LOG2)) ^ (1 << SL_INDEX_COUNT_LOG2);
        fl -= (FL_INDEX_SHIFT - 1);
    }
    *fli = fl;
    *sli = sl;
}

// Rounds up to the next list so that any block found there is large enough.
inline void mapping_search(size_t size, int* fli, int* sli)
{
    if (size >= SMALL_BLOCK_SIZE)
    {
        // A request of 520 would map to the list for 512 to 527, whose head might be too small.
        // Adding 15 gives 535, which maps to the list for 528 to 543, where any block fits.
        const size_t round = (size_t(1) << (tlsf_fls_sizet(size) - SL_INDEX_COUNT_LOG2)) - 1;
        size += round;
    }
    mapping_insert(size, fli, sli);
}

// Takes the first non-empty list at or above the given position in the same row, otherwise the
// lowest list of the next non-empty row. The position found is written back, because the caller
// needs it to unlink the block.
block_header_t* search_suitable_block(control_t* control, int* fli, int* sli)
{
    int fl = *fli;
    int sl = *sli;
    unsigned int sl_map = control->sl_bitmap[fl] & (~0U << sl);
    if (!sl_map)
    {
        // Every block in a higher row is larger than the request, so the second-level start no
        // longer applies there.
        const unsigned int fl_map = control->fl_bitmap & (~0U << (fl + 1));
        if (!fl_map)
            return nullptr;
        fl = tlsf_ffs(fl_map);
        *fli = fl;
        sl_map = control->sl_bitmap[fl];
    }
    sl = tlsf_ffs(sl_map);
    *sli = sl;
    return control->blocks[fl][sl];
}

// The position must be the one the block was filed under; otherwise the head and the bitmaps would
// not be updated when it is the first entry.
void remove_free_block(control_t* control, block_header_t* block, int fl, int sl)
{
    block_header_t* prev = block->prev_free;
    block_header_t* next = block->next_free;
    next->prev_free = prev;
    prev->next_free = next;
    if (control->blocks[fl][sl] == block)
    {
        control->blocks[fl][sl] = next;
        if (next == &control->block_null)
        {
            // The last entry has gone, so the list's bit is cleared, and the row's bit too if no
            // other list in the row has entries.
            control->sl_bitmap[fl] &= ~(1U << sl);
            if (!control->sl_bitmap[fl])
                control->fl_bitmap &= ~(1U << fl);
        }
    }
}

void insert_free_block(control_t* control, block_header_t* block, int fl, int sl)
{
    block_header_t* current = control->blocks[fl][sl];
    block->next_free = current;
    block->prev_free = &control->block_null;
    current->prev_free = block;
    control->blocks[fl][sl] = block;
    control->fl_bitmap |= (1U << fl);
    control->sl_bitmap[fl] |= (1U << sl);
}

void block_remove(control_t* control, block_header_t* block)
{
    int fl, sl;
    mapping_insert(block_size(block), &fl, &sl);
    remove_free_block(control, block, fl, sl);
}

void block_insert(control_t* control, block_header_t* block)
{
    int fl, sl;
    mapping_insert(block_size(block), &fl, &sl);
    insert_free_block(control, block, fl, sl);
}

inline bool block_can_split(const block_header_t* block, size_t size)
{
    // The remainder needs 8 bytes for its size word and 24 for a payload. A 64-byte block trimmed
    // to 32 splits and leaves 24; a 56-byte block stays whole.
    return block_size(block) >= sizeof(block_header_t) + size;
}

// Cuts the block after size bytes and marks the remainder free. The remainder is not on a list
// yet, and its prev-free bit is left to the caller, who knows the state of the first part.
block_header_t* block_split(block_header_t* block, size_t size)
{
    block_header_t* remaining = offset_to_block(block_to_ptr(block), ptrdiff_t(size - block_header_overhead));
    // Must be computed before the block's own size is overwritten below.
    const size_t remain_size = block_size(block) - (size + block_header_overhead);
    block_set_size(remaining, remain_size);
    block_set_size(block, size);
    block_mark_as_free(remaining);
    return remaining;
}

block_header_t* block_absorb(block_header_t* prev, block_header_t* block)
{
    // Adding to the raw word keeps the flags of prev, since both terms are multiples of 8. The
    // absorbed size word becomes payload: 24 and 32 give 24 + 32 + 8 = 64.
    prev->size += block_size(block) + block_header_overhead;
    block_link_next(prev);
    return prev;
}

block_header_t* block_merge_prev(control_t* control, block_header_t* block)
{
    // The back pointer is only meaningful when this bit is set; otherwise that word is user data.
    // One step is enough, because two free blocks never stay adjacent.
    if (block_is_prev_free(block))
    {
        block_header_t* prev = block_prev(block);
        block_remove(control, prev);
        block = block_absorb(prev, block);
    }
    return block;
}

block_header_t* block_merge_next(control_t* control, block_header_t* block)
{
    block_header_t* next = block_next(block);
    // The sentinel is marked used, so a merge stops at the end of the pool.
    if (block_is_free(next))
    {
        block_remove(control, next);
        block = block_absorb(block, next);
    }
    return block;
}

// For a block just taken from its list, still flagged free. The remainder needs no merge with what
// follows, because the successor of a free block is in use.
void block_trim_free(control_t* control, block_header_t* block, size_t size)
{
    if (block_can_split(block, size))
    {
        block_header_t* remaining = block_split(block, size);
        block_link_next(block);
        block_set_prev_free(remaining);
        block_insert(control, remaining);
    }
}

void block_trim_used(control_t* control, block_header_t* block, size_t size)
{
    if (block_can_split(block, size))
    {
        block_header_t* remaining = block_split(block, size);
        block_set_prev_used(remaining);
        // Unlike in block_trim_free, the block after a used one may be free, so the remainder is
        // joined with it before it is filed.
        remaining = block_merge_next(control, remaining);
        block_insert(control, remaining);
    }
}

block_header_t* block_locate_free(control_t* control, size_t size)
{
    int fl = 0, sl = 0;
    block_header_t* block = nullptr;
    if (size)
    {
        mapping_search(size, &fl, &sl);
        // Rounding up can leave the table: 2^30 - 8 rounds past 2^30 and lands in row 23, one
        // beyond the last. Such a request finds nothing.
        if (fl < FL_INDEX_COUNT)
            block = search_suitable_block(control, &fl, &sl);
    }
    if (block == &control->block_null)
        block = nullptr;
    if (block)
        remove_free_block(control, block, fl, sl);
    return block;
}

void* block_prepare_used(control_t* control, block_header_t* block, size_t size)
{
    if (!block)
        return nullptr;
    // Trim first: marking as used clears the prev-free bit of the following block, which has to be
    // the remainder if there was a split.
    block_trim_free(control, block, size);
    block_mark_as_used(block);
    return block_to_ptr(block);
}

void control_construct(control_t* control)
{
    control->block_null.next_free = &control->block_null;
    control->block_null.prev_free = &control->block_null;
    control->fl_bitmap = 0;
    for (int i = 0; i < FL_INDEX_COUNT; ++i)
    {
        control->sl_bitmap[i] = 0;
        for (int j = 0; j < SL_INDEX_COUNT; ++j)
            control->blocks[i][j] = &control->block_null;
    }
}

inline control_t* to_control(tlsf_t t)
{
    return static_cast<control_t*>(t);
}
inline void* pool_of(tlsf_t t)
{
    return static_cast<unsigned char*>(t) + sizeof(control_t);
}
} // namespace

size_t tlsf_size()
{
    return sizeof(control_t);
}
size_t tlsf_pool_overhead()
{
    // One size word for the first block and one for the sentinel.
    return 2 * block_header_overhead;
}
size_t tlsf_alloc_overhead()
{
    return block_header_overhead;
}
size_t tlsf_pool_size_min()
{
    return tlsf_size() + tlsf_pool_overhead() + block_size_min;
}
size_t tlsf_pool_size_max()
{
    return tlsf_size() + tlsf_pool_overhead() + block_size_max;
}

size_t tlsf_block_size(void* ptr)
{
    // This is the usable size, which can exceed what was requested because of rounding or an
    // unsplit remainder.
    return ptr ? block_size(block_from_ptr(ptr)) : 0;
}

tlsf_t tlsf_create(void* mem, size_t bytes)
{
    const size_t fixed = tlsf_size() + tlsf_pool_overhead();
    // The comparison keeps the subtraction from wrapping when the memory is smaller than the fixed
    // part. Trailing bytes below a multiple of 8 stay unused.
    const size_t pool_bytes = bytes > fixed ? align_down(bytes - fixed, ALIGN_SIZE) : 0;
    if (pool_bytes < block_size_min || pool_bytes > block_size_max || (reinterpret_cast<uintptr_t>(mem) % ALIGN_SIZE))
    {
        printf("tlsf_create: Pool size must be between %u and %u bytes.\n", unsigned(tlsf_pool_size_min()),
               unsigned(tlsf_pool_size_max()));
        return nullptr;
    }
    control_t* control = static_cast<control_t*>(mem);
    control_construct(control);

    // The first block starts one size word before the pool memory, so its
    // prev_phys_block field overlaps the end of the control structure and is
    // never used.
    block_header_t* block = offset_to_block(pool_of(mem), -ptrdiff_t(block_header_overhead));
    block->size = pool_bytes;
    block_set_free(block);
    // Nothing precedes the first block, so this bit keeps a merge from looking in front of the
    // pool.
    block_set_prev_used(block);
    block_insert(control, block);

    // A zero-sized used sentinel ends the pool.
    block_header_t* next = block_link_next(block);
    next->size = 0;
    block_set_used(next);
    block_set_prev_free(next);
    return mem;
}

void* tlsf_malloc(tlsf_t tlsf, size_t size)
{
    control_t* control = to_control(tlsf);
    const size_t adjust = adjust_request_size(size, ALIGN_SIZE);
    block_header_t* block = block_locate_free(control, adjust);
    return block_prepare_used(control, block, adjust);
}

// The merged block is inserted last, since its list depends on its final size. Marking it free
// first overwrites the payload's last word, so the contents are gone after this call.
void tlsf_free(tlsf_t tlsf, void* ptr)
{
    if (!ptr)
        return;
    control_t* control = to_control(tlsf);
    block_header_t* block = block_from_ptr(ptr);
    block_mark_as_free(block);
    block = block_merge_prev(control, block);
    block = block_merge_next(control, block);
    block_insert(control, block);
}

void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t size)
{
    control_t* control = to_control(tlsf);
    if (ptr && size == 0)
    {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    if (!ptr)
        return tlsf_malloc(tlsf, size);

    block_header_t* block = block_from_ptr(ptr);
    block_header_t* next = block_next(block);
    const size_t cursize = block_size(block);
    // Only meaningful when the next block is free, which is tested before this value decides
    // anything.
    const size_t combined = cursize + block_size(next) + block_header_overhead;
    const size_t adjust = adjust_request_size(size, ALIGN_SIZE);
    // The size is too large to serve; the old block stays allocated.
    if (adjust == 0)
        return nullptr;

    if (adjust > cursize && (!block_is_free(next) || adjust > combined))
    {
        void* p = tlsf_malloc(tlsf, size);
        if (p)
        {
            // Copies the smaller of the old usable size and the new size. The old block is freed
            // only after this, and only if the new one was obtained.
            memcpy(p, ptr, cursize < size ? cursize : size);
            tlsf_free(tlsf, ptr);
        }
        return p;
    }
    if (adjust > cursize)
    {
        // Growing in place: the free neighbour is taken in whole, its successor is told that the
        // block before it is used, and the trim below returns the excess.
        block_merge_next(control, block);
        block_mark_as_used(block);
    }
    block_trim_used(control, block, adjust);
    return ptr;
}

void tlsf_walk_heap(tlsf_t tlsf, tlsf_walker walker, void* user)
{
    block_header_t* block = offset_to_block(pool_of(tlsf), -ptrdiff_t(block_header_overhead));
    while (block && !block_is_last(block))
    {
        // The step to the next block reads this header after the callback returns, so the walker
        // must not allocate or free in this heap.
        walker(block_to_ptr(block), block_size(block), !block_is_free(block), user);
        block = block_next(block);
    }
}

namespace
{
struct PoolCheck
{
    // Whether the block visited before was free. It starts at zero to match the first block, which
    // is marked as having a used predecessor.
    int prevFree;
    int errors;
};
void check_walker(void* ptr, size_t size, int used, void* user)
{
    PoolCheck* check = static_cast<PoolCheck*>(user);
    block_header_t* block = block_from_ptr(ptr);
    if (block_is_prev_free(block) != (check->prevFree != 0))
        check->errors++;
    if (size != block_size(block))
        check->errors++;
    check->prevFree = !used;
}
} // namespace

int tlsf_check_heap(tlsf_t tlsf)
{
    control_t* control = to_control(tlsf);
    // Counts downwards for list and bitmap errors; the sign is turned at the end, where the walk's
    // errors are added.
    int status = 0;
    for (int i = 0; i < FL_INDEX_COUNT; ++i)
    {
        for (int j = 0; j < SL_INDEX_COUNT; ++j)
        {
            const unsigned int fl_map = control->fl_bitmap & (1U << i);
            const unsigned int sl_list = control->sl_bitmap[i];
            const unsigned int sl_map = sl_list & (1U << j);
            const block_header_t* block = control->blocks[i][j];

            if (!fl_map && sl_map)
                status--;
            if (!sl_map)
            {
                // A cleared bit requires an empty list, otherwise the search could never reach
                // those blocks.
                if (block != &control->block_null)
                    status--;
                continue;
            }
            if (!sl_list)
                status--;
            if (block == &control->block_null)
                status--;
            while (block != &control->block_null)
            {
                if (!block_is_free(block))
                    status--;
                if (block_is_prev_free(block))
                    status--;
                // A free successor would mean that a merge was missed.
                if (block_is_free(block_next(block)))
                    status--;
                if (!block_is_prev_free(block_next(block)))
                    status--;
                if (block_size(block) < block_size_min)
                    status--;
                int fli, sli;
                // Files the block again from its current size, which exposes a size that changed
                // while it was on a list.
                mapping_insert(block_size(block), &fli, &sli);
                if (fli != i || sli != j)
                    status--;
                block = block->next_free;
            }
        }
    }
    PoolCheck pool = {0, 0};
    tlsf_walk_heap(tlsf, check_walker, &pool);
    return -status + pool.errors;
}
