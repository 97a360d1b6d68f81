#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ (rerun after changing the input layouts)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SETAF = b"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"
SETAB = b"\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"
SGR = b"%?%p9%t\x1b(0%e\x1b(B%;\x1b[0%?%p6%t;1%;%?%p2%t;4%;%?%p1%p3%|%t;7%;%?%p4%t;5%;%?%p7%t;8%;m"


def compiled(names, booleans, numbers, strings, wide=False, extended=b""):
    """booleans: bytes per position; numbers: int or None; strings: bytes, None (absent) or
    'cancelled' (offset 0xFFFE)."""
    table = b""
    offsets = []
    for value in strings:
        if value is None:
            offsets.append(0xFFFF)
        elif value == "cancelled":
            offsets.append(0xFFFE)
        else:
            offsets.append(len(table))
            table += value + b"\0"
    out = struct.pack("<H", 0o1036 if wide else 0o432)
    out += struct.pack("<5h", len(names) + 1, len(booleans), len(numbers), len(offsets), len(table))
    out += names + b"\0" + bytes(booleans)
    if (len(names) + 1 + len(booleans)) % 2:
        out += b"\0"
    for n in numbers:
        if wide:
            out += struct.pack("<I", 0xFFFFFFFF if n is None else n)
        else:
            out += struct.pack("<H", 0xFFFF if n is None else n)
    out += b"".join(struct.pack("<H", o) for o in offsets) + table + extended
    return out


def colour_strings():
    strings = [None] * 361
    strings[1] = b"\x07"
    strings[39] = b"\x1b(B\x1b[m"
    strings[131] = SGR
    strings[297] = b"\x1b[39;49m"
    strings[359] = SETAF
    strings[360] = SETAB
    return strings


def reader_seeds():
    booleans = [0, 1, 0, 0, 1] + [0] * 23 + [1]  # am, xenl, bce
    numbers = [80, 8, 24] + [None] * 10
    yield "colour-16bit", compiled(b"seed-256color|seed terminal", booleans, numbers[:13] + [256, 0x7FFF],
                                   colour_strings())
    yield "colour-32bit", compiled(b"seed-direct|seed terminal with 32-bit numbers", booleans,
                                   numbers[:13] + [0x1000000, 0x10000], colour_strings(), wide=True)
    cancelled = colour_strings()
    cancelled[359] = "cancelled"
    cancelled[39] = "cancelled"
    yield "cancelled", compiled(b"seed-cancelled", [1], [None] * 13 + [8], cancelled)
    yield "extended", compiled(b"seed-ext|x", [], [80], [b"\t", b"\x07"],
                               extended=b"\x01\x00\x00\x00\x01\x00\x03\x00\x02\x00\x00\x00XT\0AX\0")
    yield "every-position", compiled(b"seed-all|every capability", [1] * 44, list(range(1, 40)),
                                     [b"S%d" % i for i in range(414)])
    yield "minimal", compiled(b"m", [], [], [])


def expansion_seeds():
    def seed(parameters, capability):
        return bytes([len(parameters)]) + b"".join(struct.pack("<i", p) for p in parameters) + capability

    yield "setaf-8", seed([3], b"\x1b[3%p1%dm")
    yield "setaf-256", seed([200], SETAF)
    yield "sgr", seed([1, 0, 1, 0, 0, 1, 0, 0, 1], SGR)
    yield "cursor", seed([4, 9], b"\x1b[%i%p1%d;%p2%dH")
    yield "character", seed([0], b"%p1%c%{65}%c%'x'%c")
    yield "arith", seed([13, -7], b"%p1%{8}%/%{6}%*%{16}%+%p1%{8}%m%+%d%p2%~%d%p1%p2%A%p1%p2%O%!%d")
    yield "formats", seed([255, -42], b"%p1%#x%p1%:-5d|%p2%.3d%p1% 8.4o%p1%:+#10X")
    yield "conditional", seed([2], b"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;")
    yield "variables", seed([21], b"%p1%PA%gA%gA%+%Pz%gz%d")
    yield "errors", seed([], b"%p1%-5d%l%s")


for target, seeds in (("compiled_reader_fuzzer", reader_seeds()), ("capability_expansion_fuzzer", expansion_seeds())):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds:
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
