#pragma once

#include <QByteArray>

// A progressive JPEG of one component whose frame claims width x height: a table, the frame,
// one scan of the DC coefficients (every difference 0) and its end, padded to 282 bytes.
// Decoding it means holding the coefficients of the whole picture whatever the output scale.
inline QByteArray progressiveJpegBomb(int width, int height) {
  QByteArray jpeg("\xFF\xD8", 2);
  jpeg += QByteArray("\xFF\xDB\x00\x43\x00", 5) + QByteArray(64, '\x01');
  jpeg += QByteArray("\xFF\xC2\x00\x0B\x08", 5);
  jpeg += static_cast<char>(height >> 8);
  jpeg += static_cast<char>(height & 0xFF);
  jpeg += static_cast<char>(width >> 8);
  jpeg += static_cast<char>(width & 0xFF);
  jpeg += QByteArray("\x01\x01\x11\x00", 4);
  jpeg += QByteArray("\xFF\xC4\x00\x14\x00\x01", 6) + QByteArray(15, '\0') + QByteArray(1, '\0');
  jpeg += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
  jpeg += QByteArray(282 - jpeg.size() - 2, '\0');
  jpeg += QByteArray("\xFF\xD9", 2);
  return jpeg;
}
