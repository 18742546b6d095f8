#pragma once
// Two-level segregated-fit heap over one pool whose control structure sits
// at the start of the pool memory. Constant-time malloc and free; used by the
// dynamic heap allocator for its pools.
#include <cstddef>

typedef void* tlsf_t;
typedef void (*tlsf_walker)(void* ptr, size_t size, int used, void* user);

// Makes a heap in [mem, mem + bytes); mem must be 8-byte aligned. Returns
// null (and prints why) when the size is outside the accepted range.
tlsf_t tlsf_create(void* mem, size_t bytes);
void* tlsf_malloc(tlsf_t tlsf, size_t bytes);
void tlsf_free(tlsf_t tlsf, void* ptr);
// Grows or shrinks in place when it can, otherwise moves the block inside the
// pool. Null leaves the old block untouched.
void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t size);

// Calls walker for every block of the pool, in address order.
void tlsf_walk_heap(tlsf_t tlsf, tlsf_walker walker, void* user);
// Number of inconsistencies found in the free lists, bitmaps and pool (0 when sound).
int tlsf_check_heap(tlsf_t tlsf);

size_t tlsf_block_size(void* ptr);
size_t tlsf_size();          // the control structure
size_t tlsf_pool_overhead(); // bytes of a pool not usable for blocks besides the control
size_t tlsf_alloc_overhead();
size_t tlsf_pool_size_min();
size_t tlsf_pool_size_max();
