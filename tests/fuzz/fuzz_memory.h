// Large blocks kept across a fuzz target's inputs. A start-up that makes and
// frees a block of a megabyte or so on every input (a cache's heap, a
// decoder's buffers) costs the sanitizer's allocator a fresh mapping, a fill
// and an unmapping each time, far more than the code under test. Large blocks
// freed through the memory module are kept instead and handed out again for
// a request of the same size. A kept block stays poisoned until it is handed
// out again, so a use after its free is still caught.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "plib/memory.h"

namespace fuzz_memory {

constexpr uint32_t kLargeBlock = 64 * 1024;
constexpr size_t kMaxSpares = 8;

inline std::map<void*, uint32_t>& handed_out() {
    static std::map<void*, uint32_t> blocks;
    return blocks;
}

inline std::vector<std::pair<void*, uint32_t>>& spares() {
    static std::vector<std::pair<void*, uint32_t>> blocks;
    return blocks;
}

inline void* large_malloc(uint32_t size) {
    if (size < kLargeBlock) return mem_default_malloc(size);
    void* block = nullptr;
    auto& kept = spares();
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].second == size) {
            block = kept[i].first;
            kept.erase(kept.begin() + long(i));
            ASAN_UNPOISON_MEMORY_REGION(block, size);
            break;
        }
    }
    if (block == nullptr) block = mem_default_malloc(size);
    if (block != nullptr) handed_out()[block] = size;
    return block;
}

inline void large_free(void* block) {
    auto it = handed_out().find(block);
    if (it == handed_out().end()) {
        mem_default_free(block);
        return;
    }
    auto& kept = spares();
    if (kept.size() == kMaxSpares) {
        ASAN_UNPOISON_MEMORY_REGION(kept.front().first, kept.front().second);
        mem_default_free(kept.front().first);
        kept.erase(kept.begin());
    }
    ASAN_POISON_MEMORY_REGION(block, it->second);
    kept.emplace_back(block, it->second);
    handed_out().erase(it);
}

inline void* large_realloc(void* block, int32_t size) {
    auto it = block != nullptr ? handed_out().find(block) : handed_out().end();
    if (it == handed_out().end()) return mem_default_realloc(block, size);
    if (size <= 0) return nullptr;
    void* moved = large_malloc(uint32_t(size));
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, std::min(it->second, uint32_t(size)));
    large_free(block);
    return moved;
}

inline void free_spares() {
    for (auto& spare : spares()) {
        ASAN_UNPOISON_MEMORY_REGION(spare.first, spare.second);
        mem_default_free(spare.first);
    }
    spares().clear();
}

}  // namespace fuzz_memory

// Installs the keeping allocator once; call it before the first start-up.
inline void fuzz_keep_large_blocks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The tables first, so that they are destroyed after the spares are freed.
    fuzz_memory::handed_out();
    fuzz_memory::spares();
    mem_set_funcs(fuzz_memory::large_malloc, fuzz_memory::large_realloc, fuzz_memory::large_free);
    std::atexit(fuzz_memory::free_spares);
}
