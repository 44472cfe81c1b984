/*
 * Asks getrusage for the process's peak resident size and answers it in bytes.
 */
#include "platform/plat_mem.h"

#include <sys/resource.h>

size_t plat_mem_peak_resident() {
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss <= 0) return 0;
    // The kernel counts in kilobytes.
    return static_cast<size_t>(usage.ru_maxrss) * 1024;
}
