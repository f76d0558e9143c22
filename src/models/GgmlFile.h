#pragma once

#include <QFile>

namespace kavu {

// One plain value in the file's byte order.
template <class T>
bool readGgmlValue(QFile& file, T& value)
{
    return file.read(reinterpret_cast<char*>(&value), sizeof value) == qint64(sizeof value);
}

// Whether the rest of a ggml model file is whole tensors (dimensions, name,
// data), at least one, each within the file. whisper.cpp trusts the sizes it
// reads and aborts on some cut files, so a file is checked before it loads.
// `leastDimensions` is 0 where a format keeps scalars.
bool ggmlTensorsAreWhole(QFile& file, int leastDimensions);

} // namespace kavu
