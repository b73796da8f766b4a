// Sobel edge picture: per-channel gradient magnitudes of R, G and B added
// and compared with a threshold; edge pixels opaque black, others clear.
#pragma once

#include "PlatformTypes.h"

#include <QImage>
#include <cstdint>

void SplitRGB(TAlphaColor c, uint8_t &R, uint8_t &G, uint8_t &B);

// Writes every inner pixel of Dst inside Src's extent; the outermost rows
// and columns keep what they held. Rows are shared among the machine's cores.
void SobelEdges(const QImage &Src, QImage &Dst, int32_t threshold);

// Row kernels of the fast filter; all give the same picture. Auto takes the
// widest one that the processor runs.
enum class TSobelKernel { Auto, Scalar, Sse2, Avx2 };
bool SobelKernelAvailable(TSobelKernel Kernel);

// The same with an explicit number of worker threads (1 = the calling thread).
void SobelEdgesThreads(const QImage &Src, QImage &Dst, int32_t threshold, int Threads,
                       TSobelKernel Kernel = TSobelKernel::Auto);

// The plain pixel-by-pixel loop; the fast one must match it bit for bit.
void SobelEdgesReference(const QImage &Src, QImage &Dst, int32_t threshold);
