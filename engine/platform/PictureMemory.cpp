#include "PictureMemory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
constexpr uintptr_t HugePage = uintptr_t(2) << 20;
}

QImage NewLargePicture(QSize Size, QImage::Format Format)
{
    QImage img(Size, Format);
#if defined(MADV_HUGEPAGE)
    if (!img.isNull() && uintptr_t(img.sizeInBytes()) >= 2 * HugePage) {
        // Only the whole 2 MB pages inside the pixels, which nothing has touched yet.
        const auto begin = reinterpret_cast<uintptr_t>(img.bits());
        const uintptr_t from = (begin + HugePage - 1) & ~(HugePage - 1);
        const uintptr_t to = (begin + uintptr_t(img.sizeInBytes())) & ~(HugePage - 1);
        if (to > from)
            ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);  // advice: a refusal changes nothing
    }
#endif
    return img;
}
