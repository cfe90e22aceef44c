#include "core/dsp/LargeBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace dsp {
namespace {

constexpr size_t kKeptBytes = size_t{32} << 20;
constexpr size_t kKeptCount = kKeptBytes / kHugePage;

// Start offsets of successive work blocks, where their last page leaves
// room: seven steps of nine cache lines, all within the first 4 KiB.
constexpr size_t kOffsetStep = 9 * 64, kOffsets = 7;

size_t Pages(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// `size` bytes (a multiple of kHugePage) of fresh, untouched memory on a
// 2 MiB boundary: a mapping of its own, so that its first touch can take
// whole huge pages (memory taken from the heap may have been touched as
// small pages before).
void* MapPages(size_t size) {
    const size_t span = size + kHugePage;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(m);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
    if (aligned > start) munmap(m, aligned - start);
    if (const uintptr_t end = start + span, used = aligned + size; end > used)
        munmap(reinterpret_cast<void*>(used), end - used);
    void* p = reinterpret_cast<void*>(aligned);
    // Only advice: without transparent huge pages it changes nothing.
    madvise(p, size, MADV_HUGEPAGE);
    return p;
}

// Fixed storage: giving a block back never allocates.
struct KeptBlocks {
    std::array<std::pair<void*, size_t>, kKeptCount> blocks{};  // oldest first
    size_t count = 0, bytes = 0;
    void Remove(size_t i) {
        bytes -= blocks[i].second;
        std::move(blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  blocks.begin() + static_cast<std::ptrdiff_t>(count), blocks.begin() + static_cast<std::ptrdiff_t>(i));
        --count;
    }
};

// The thread's kept blocks; null before the first block is given back and
// once the thread's storage is being torn down (blocks freed then are
// unmapped at once).
thread_local KeptBlocks* tKept = nullptr;
thread_local size_t tNextOffset = 0;

struct KeptOwner {
    KeptBlocks blocks;
    ~KeptOwner() {
        tKept = nullptr;
        for (size_t i = 0; i < blocks.count; ++i) munmap(blocks.blocks[i].first, blocks.blocks[i].second);
    }
};

KeptBlocks* Kept() {
    thread_local KeptOwner owner;
    thread_local bool made = false;
    if (!made) {
        made = true;
        tKept = &owner.blocks;
    }
    return tKept;
}

}  // namespace

void* AllocateWork(size_t bytes) {
    if constexpr (!kWorkBlocksOnPages) return ::operator new(bytes, std::nothrow);
    const size_t size = Pages(bytes);
    void* base = nullptr;
    if (KeptBlocks* kept = tKept) {
        for (size_t i = kept->count; i-- > 0;) {
            if (kept->blocks[i].second != size) continue;
            base = kept->blocks[i].first;
            kept->Remove(i);
            break;
        }
    }
    if (!base) base = MapPages(size);
    if (!base) return nullptr;
    const size_t offset = std::min(kOffsetStep * (tNextOffset++ % kOffsets), (size - bytes) & ~size_t{63});
    return static_cast<char*>(base) + offset;
}

void FreeWork(void* p, size_t bytes) {
    if constexpr (!kWorkBlocksOnPages) {
        ::operator delete(p);
        return;
    }
    if (!p) return;
    void* base = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kHugePage - 1});
    const size_t size = Pages(bytes);
    KeptBlocks* kept = size <= kKeptBytes ? Kept() : nullptr;
    if (!kept) {
        munmap(base, size);
        return;
    }
    while (kept->bytes + size > kKeptBytes) {  // the oldest make room
        munmap(kept->blocks[0].first, kept->blocks[0].second);
        kept->Remove(0);
    }
    kept->blocks[kept->count++] = {base, size};
    kept->bytes += size;
}

}  // namespace dsp
