// Memory for large work buffers.
//
// A fresh buffer costs a page fault for every 4 KiB page on first touch,
// which for a few megabytes can take longer than the computation that
// fills them. Large blocks are therefore mapped 2 MiB-aligned and advised
// for transparent huge pages: where the kernel offers them, a whole 2 MiB
// page comes with one fault. Without them the advice changes nothing.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace dsp {

constexpr size_t kHugePage = size_t{2} << 20;

// Blocks of at least this size are worth whole huge pages.
constexpr size_t kLargeBlock = size_t{128} << 10;

// Work blocks of `bytes` (at least kLargeBlock) bytes, uncleared, on whole
// huge pages; nullptr when memory runs out. A thread keeps the pages of
// blocks it frees, up to a few tens of megabytes, for its next blocks of
// the same size, so that repeated runs reuse pages already touched; those
// kept go with the thread. Where their last page leaves room, blocks start
// at different offsets within their first page, so that buffers walked side
// by side do not compete for the same cache sets.
// Under AddressSanitizer they come from the checked free store instead.
void* AllocateWork(size_t bytes);
void FreeWork(void* p, size_t bytes);

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kWorkBlocksOnPages = false;
#else
constexpr bool kWorkBlocksOnPages = true;
#endif

// Allocator for work vectors: blocks of kLargeBlock bytes and more are
// work blocks, smaller ones come from the free store.
template <typename T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > (static_cast<size_t>(-1) >> 1) / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = n * sizeof(T);
        void* p = bytes >= kLargeBlock ? AllocateWork(bytes) : ::operator new(bytes, std::nothrow);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes >= kLargeBlock)
            FreeWork(p, bytes);
        else
            ::operator delete(p);
    }
    template <typename U>
    bool operator==(const LargeAllocator<U>&) const { return true; }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace dsp
