// Pictures of many megabytes, made so that their first writing is quick.
#pragma once

#include <QImage>
#include <QSize>

// A picture of Size and Format, its pixels left as the allocation gives them
// (a null picture when there is no memory for it). Where the system can, its
// memory is mapped in 2 MB pages: a fresh 4000 x 4000 picture is then mapped
// in 32 steps as it is first written, not in 16,384 of 4 KB.
QImage NewLargePicture(QSize Size, QImage::Format Format);
