// Pictures written in the format that the file name's extension names.
#pragma once

class QImage;
class QString;

// Writes Bmp to FileName as PNG, JPEG, BMP (or any other format the picture
// writers know) by the name's extension. Throws Exception when the extension
// names no writer, the picture is empty or the file cannot be written; a file
// already there is replaced only by a complete new one.
void SavePictureByExtension(const QImage &Bmp, const QString &FileName);
