/*
 * SSE2 is decided when building, from the target; AVX2 is asked of the processor once at run time
 * and kept in a static.
 */
#include "CpuFeatures.h"

bool CpuSupportsSse2()
{
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

bool CpuSupportsAvx2()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}
