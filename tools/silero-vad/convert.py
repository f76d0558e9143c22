#!/usr/bin/env python3
"""Writes the Silero v5 voice-activity model (ONNX) in whisper.cpp's VAD format.

    convert.py IN.onnx OUT.bin      ('-' reads stdin / writes stdout)

Only the 16 kHz half of the ONNX graph is kept: whisper.cpp runs its VAD on
16 kHz audio only. The result must be byte for byte the published
ggml-silero-v5.1.2.bin; anything else is refused and nothing is written.
"""

import hashlib
import os
import struct
import sys
import tempfile

import numpy as np
import onnx
from onnx import numpy_helper

EXPECTED_SHA256 = "29940d98d42b91fbd05ce489f3ecf7c72f0a42f027e4875919a28fb4c04ea2cf"

GGML_MAGIC = 0x67676D6C  # "ggml"
MODEL_TYPE = b"silero-16k"
VERSION = (5, 1, 2)
WINDOW_SAMPLES = 512   # one probability per 32 ms at 16 kHz
CONTEXT_SAMPLES = 64   # tail of the previous window the model also sees
ENCODER = [(129, 128), (128, 64), (64, 64), (64, 128)]  # (in, out) channels
KERNEL = 3
LSTM_SIZE = 128

F32, F16 = 0, 1

# The file's tensors in the file's order: name in the graph, shape in the
# graph, shape written (ggml order, fastest axis first), type. The loader
# wants the convolution weights and the window basis in half floats, the
# rest in single floats, and the final 1x1 convolution flattened.
TENSORS = (
    [t for i, (in_ch, out_ch) in enumerate(ENCODER) for t in (
        (f"encoder.{i}.reparam_conv.weight", (out_ch, in_ch, KERNEL), (KERNEL, in_ch, out_ch), F16),
        (f"encoder.{i}.reparam_conv.bias", (out_ch,), (out_ch,), F32))]
    + [("decoder.rnn.weight_ih", (4 * LSTM_SIZE, LSTM_SIZE), (LSTM_SIZE, 4 * LSTM_SIZE), F32),
       ("decoder.rnn.weight_hh", (4 * LSTM_SIZE, LSTM_SIZE), (LSTM_SIZE, 4 * LSTM_SIZE), F32),
       ("decoder.rnn.bias_ih", (4 * LSTM_SIZE,), (4 * LSTM_SIZE,), F32),
       ("decoder.rnn.bias_hh", (4 * LSTM_SIZE,), (4 * LSTM_SIZE,), F32),
       ("decoder.decoder.2.weight", (1, LSTM_SIZE, 1), (LSTM_SIZE,), F16),
       ("decoder.decoder.2.bias", (1,), (), F32),
       ("stft.forward_basis_buffer", (258, 1, 256), (256, 1, 258), F16)]
)
BASIS_SHAPE = TENSORS[-1][1]


class ConversionError(Exception):
    pass


def graph_constants(graph):
    """name -> array for the Constant nodes directly in one graph."""
    found = {}
    for node in graph.node:
        if node.op_type != "Constant":
            continue
        for attr in node.attribute:
            if attr.name == "value" and attr.type == onnx.AttributeProto.TENSOR:
                # Inlined names carry a prefix: "If_0_then_branch__Inline_0__encoder.0..."
                found[node.output[0].rsplit("__", 1)[-1]] = numpy_helper.to_array(attr.t)
    return found


def sixteen_khz_weights(model):
    """The weights of the graph branch that runs at 16 kHz."""
    for node in model.graph.node:
        if node.op_type != "If":
            continue
        for attr in node.attribute:
            if attr.type != onnx.AttributeProto.GRAPH:
                continue
            weights = graph_constants(attr.g)
            basis = weights.get("stft.forward_basis_buffer")
            # The 16 kHz branch has the 256-sample window; the 8 kHz one 128.
            if basis is not None and basis.shape == BASIS_SHAPE:
                return weights
    raise ConversionError("no 16 kHz branch with Silero v5 weights in this ONNX graph")


def header():
    out = struct.pack("<I", GGML_MAGIC)
    out += struct.pack("<i", len(MODEL_TYPE)) + MODEL_TYPE
    out += struct.pack("<3i", *VERSION)
    out += struct.pack("<2i", WINDOW_SAMPLES, CONTEXT_SAMPLES)
    out += struct.pack("<i", len(ENCODER))
    for in_ch, out_ch in ENCODER:
        out += struct.pack("<3i", in_ch, out_ch, KERNEL)
    # LSTM input and hidden sizes, then the final convolution's channels.
    out += struct.pack("<4i", LSTM_SIZE, LSTM_SIZE, LSTM_SIZE, 1)
    return out


def tensor_record(name, array, stored_shape, ggml_type):
    dtype = np.dtype("<f2") if ggml_type == F16 else np.dtype("<f4")
    # Row-major data read with the reversed shape is the same bytes.
    data = np.ascontiguousarray(array, dtype=dtype).reshape(tuple(reversed(stored_shape)))
    full_name = ("_model." + name).encode()
    out = struct.pack("<3i", len(stored_shape), len(full_name), ggml_type)
    out += struct.pack(f"<{len(stored_shape)}i", *stored_shape)
    return out + full_name + data.tobytes()


def convert(onnx_bytes):
    model = onnx.load_from_string(onnx_bytes)
    weights = sixteen_khz_weights(model)
    out = header()
    for name, shape, stored_shape, ggml_type in TENSORS:
        array = weights.get(name)
        if array is None:
            raise ConversionError(f"the graph has no tensor {name}")
        if array.shape != shape or array.dtype != np.float32:
            raise ConversionError(f"{name} is {array.dtype}{array.shape}, expected float32{shape}")
        out += tensor_record(name, array, stored_shape, ggml_type)
    return out


def write_whole(target, data):
    """The final name only ever holds a whole file."""
    folder = os.path.dirname(os.path.abspath(target))
    fd, staging = tempfile.mkstemp(dir=folder, prefix=".convert-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(staging, 0o644)
        os.replace(staging, target)
    except BaseException:
        os.unlink(staging)
        raise


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source, target = argv[1], argv[2]
    try:
        if source == "-":
            onnx_bytes = sys.stdin.buffer.read()
        else:
            with open(source, "rb") as f:
                onnx_bytes = f.read()
    except OSError as e:
        print(f"convert.py: {e}", file=sys.stderr)
        return 1
    try:
        result = convert(onnx_bytes)
    except ConversionError as e:
        print(f"convert.py: {source}: {e}", file=sys.stderr)
        return 1
    except Exception as e:  # not an ONNX file at all
        print(f"convert.py: {source} is not a readable ONNX model ({type(e).__name__}: {e})", file=sys.stderr)
        return 1

    digest = hashlib.sha256(result).hexdigest()
    if digest != EXPECTED_SHA256:
        print(f"convert.py: the result's SHA-256 is {digest}, not the published model's "
              f"{EXPECTED_SHA256}; nothing written", file=sys.stderr)
        return 1

    try:
        if target == "-":
            sys.stdout.buffer.write(result)
            sys.stdout.buffer.flush()
        else:
            write_whole(target, result)
    except OSError as e:
        print(f"convert.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
