#include "platform/FreshMemory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void FreshMemory::prepareForWriting(void* begin, qsizetype bytes) {
#ifdef MADV_POPULATE_WRITE
    // Only the whole pages inside the block; the partial ones at its ends are not the caller's.
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + std::uintptr_t(bytes)) & ~(page - 1);
    if (bytes <= 0 || end <= first) return;
    // Large pages where whole ones fit: one fault and one accounting each instead of 512.
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    const auto hugeFirst = (first + huge - 1) & ~(huge - 1), hugeEnd = end & ~(huge - 1);
    // Addresses are made from the block's own pointer, so the compiler keeps its provenance.
    char* const base = static_cast<char*>(begin);
    const auto at = [&](std::uintptr_t address) {
        return base + (address - reinterpret_cast<std::uintptr_t>(begin));
    };
    if (hugeEnd > hugeFirst) madvise(at(hugeFirst), hugeEnd - hugeFirst, MADV_HUGEPAGE);
    madvise(at(first), end - first, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(begin);
    Q_UNUSED(bytes);
#endif
}
