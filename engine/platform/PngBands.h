// PNG encoding of large 32-bit pictures on several threads: the rows are cut
// into bands, each band is filtered and deflated on its own, and the bands'
// streams are joined into the one zlib stream a PNG holds. Any PNG reader
// gives back the same pixels as from the platform's own encoder.
#pragma once

#include <QByteArray>
#include <QImage>

// Whether the picture is one this encoder writes with exactly the pixels,
// format and resolution the platform's own PNG encoder would give a reader;
// other pictures (indexed, grey, with text or a colour space) go to that one.
bool CanEncodePngBands(const QImage &Picture);

// The PNG file of Picture at zlib level Level (0 .. 9) in Bands bands, at
// most one thread a band. Throws std::bad_alloc when memory runs out and
// std::runtime_error when the compressor fails.
QByteArray EncodePngBands(const QImage &Picture, int Level, int Bands);
