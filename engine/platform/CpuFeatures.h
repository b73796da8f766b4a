// Which vector instruction sets the engine's kernels may use on this processor.
#pragma once

// SSE2 when the build targets it; AVX2 when the processor has it (asked once).
bool CpuSupportsSse2();
bool CpuSupportsAvx2();
