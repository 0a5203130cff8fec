#!/usr/bin/env python3
"""Writes res/spinner.gif, the progress dialog's spinner: a ring of eight grey dots on
which a white highlight turns, 16 x 16 pixels, drawn for the dialog's dark face
RGB(27, 27, 27).

The picture is made here byte by byte (standard library only, LZW encoder included) so
that the resource is ours and the same bytes come out on every run:

- GIF89a, a global colour table of eight greys and whites, background index 0;
- the looping application extension (NETSCAPE2.0, loop count 0: for ever);
- eight frames, each with a graphic control extension: delay 10 (hundredths of a
  second), colour 0 transparent, disposal 1 (leave the frame in place);
- the first frame covers the whole picture: all eight dots, the top one highlighted;
- each of the other seven is a small patch over two neighbouring dots only: it lights
  the next dot and puts the one before back to grey. The player clears the canvas before
  it starts again with the first frame, which puts the highlight back on top.

Usage: python3 res/make_spinner.py [output]   (default: spinner.gif beside this script)
"""

import math
import os
import struct
import sys

SIZE = 16
DOTS = 8
DELAY = 10  # hundredths of a second
TRANSPARENT = 0
DISPOSAL_LEAVE = 1

# Index 0 is the dialog's face and the transparent colour, so the canvas shows through
# wherever there is no dot; the rest are the dots' greys up to the highlight's white.
PALETTE = [
    (27, 27, 27),
    (52, 52, 52),
    (78, 78, 78),
    (104, 104, 104),
    (140, 140, 140),
    (180, 180, 180),
    (220, 220, 220),
    (255, 255, 255),
]
DOT_COLOUR = 3
HIGHLIGHT_COLOUR = 7

# The ring: dot centres on a circle around the picture's centre, starting at the top and
# turning clockwise. Dots are 45 degrees apart (about 4.2 pixels at this radius), so a dot
# radius of 1.6 keeps them apart.
RING_RADIUS = 5.5
DOT_RADIUS = 1.6


def dot_centre(k):
    angle = math.radians(-90 + 45 * k)
    centre = (SIZE - 1) / 2
    return centre + RING_RADIUS * math.cos(angle), centre + RING_RADIUS * math.sin(angle)


def dot_pixels(k):
    """The pixels (x, y) of dot k. Rounded distances keep the shape free of float noise."""
    cx, cy = dot_centre(k)
    return {
        (x, y)
        for y in range(SIZE)
        for x in range(SIZE)
        if round(math.hypot(x - cx, y - cy), 6) <= DOT_RADIUS
    }


def lzw_encode(indices, min_code_size):
    """GIF's variable-length LZW: codes packed least significant bit first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def fresh_table():
        return {(i,): i for i in range(clear)}

    table = fresh_table()
    width = min_code_size + 1
    next_code = end + 1
    emit(clear, width)
    current = ()
    for index in indices:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[candidate] = next_code
            # The decoder learns each code one step later than we do, so it widens its
            # codes when the code just added is the first that needs the extra bit.
            if next_code == (1 << width) and width < 12:
                width += 1
            next_code += 1
        else:
            emit(clear, width)
            table = fresh_table()
            width = min_code_size + 1
            next_code = end + 1
        current = (index,)
    if current:
        emit(table[current], width)
    emit(end, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def sub_blocks(data):
    chunks = bytearray()
    for start in range(0, len(data), 255):
        chunk = data[start : start + 255]
        chunks.append(len(chunk))
        chunks += chunk
    chunks.append(0)
    return bytes(chunks)


def graphic_control():
    packed = DISPOSAL_LEAVE << 2 | 0x01  # transparent colour flag
    return b"\x21\xf9\x04" + struct.pack("<BHB", packed, DELAY, TRANSPARENT) + b"\x00"


def image(left, top, width, height, pixels):
    min_code_size = 3  # eight colours
    descriptor = b"\x2c" + struct.pack("<HHHHB", left, top, width, height, 0)
    return descriptor + bytes([min_code_size]) + sub_blocks(lzw_encode(pixels, min_code_size))


def first_frame(dots):
    canvas = [TRANSPARENT] * (SIZE * SIZE)
    for k, pixels in enumerate(dots):
        colour = HIGHLIGHT_COLOUR if k == 0 else DOT_COLOUR
        for x, y in pixels:
            canvas[y * SIZE + x] = colour
    return image(0, 0, SIZE, SIZE, canvas)


def patch_frame(dots, k):
    lit, dimmed = dots[k], dots[k - 1]
    xs = [x for x, _ in lit | dimmed]
    ys = [y for _, y in lit | dimmed]
    left, top = min(xs), min(ys)
    width, height = max(xs) - left + 1, max(ys) - top + 1
    patch = []
    for y in range(top, top + height):
        for x in range(left, left + width):
            if (x, y) in lit:
                patch.append(HIGHLIGHT_COLOUR)
            elif (x, y) in dimmed:
                patch.append(DOT_COLOUR)
            else:
                patch.append(TRANSPARENT)
    return image(left, top, width, height, patch)


def spinner():
    dots = [dot_pixels(k) for k in range(DOTS)]
    table_bits = 2  # 2^(2+1) = 8 entries
    screen = struct.pack("<HHBBB", SIZE, SIZE, 0x80 | table_bits << 4 | table_bits, 0, 0)
    gif = bytearray(b"GIF89a" + screen)
    for colour in PALETTE:
        gif += bytes(colour)
    gif += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", 0) + b"\x00"
    gif += graphic_control() + first_frame(dots)
    for k in range(1, DOTS):
        gif += graphic_control() + patch_frame(dots, k)
    gif += b"\x3b"
    return bytes(gif)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "spinner.gif")
    with open(target, "wb") as out:
        out.write(spinner())


if __name__ == "__main__":
    main()
