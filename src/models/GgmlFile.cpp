#include "models/GgmlFile.h"

#include <ggml.h>

namespace kavu {

bool ggmlTensorsAreWhole(QFile& file, int leastDimensions)
{
    const qint64 size = file.size();
    int tensors = 0;
    while (file.pos() < size) {
        qint32 head[3] = {}; // dimensions, name length, type
        if (!readGgmlValue(file, head) || head[0] < leastDimensions || head[0] > 4 || head[1] < 1 || head[1] > 256
            || head[2] < 0 || head[2] >= GGML_TYPE_COUNT)
            return false;
        qint64 ne[4] = {1, 1, 1, 1};
        for (int d = 0; d < head[0]; ++d) {
            qint32 n = 0;
            if (!readGgmlValue(file, n) || n < 1)
                return false;
            ne[d] = n;
        }
        const auto type = static_cast<ggml_type>(head[2]);
        if (ggml_blck_size(type) < 1 || ne[0] % ggml_blck_size(type) != 0)
            return false;
        // Each dimension fits 31 bits, so their product can pass 64: a sum
        // that wraps would take a crafted file for whole.
        qint64 bytes = qint64(ggml_row_size(type, ne[0]));
        qint64 end = 0;
        if (__builtin_mul_overflow(bytes, ne[1], &bytes) || __builtin_mul_overflow(bytes, ne[2], &bytes)
            || __builtin_mul_overflow(bytes, ne[3], &bytes) || __builtin_add_overflow(file.pos() + head[1], bytes, &end))
            return false;
        if (end > size || !file.seek(end))
            return false;
        ++tensors;
    }
    return tensors > 0;
}

} // namespace kavu
