#!/usr/bin/env python3
"""Draws the Find Songs window's pictures: the drive buttons (bitmaps 1 to 26,
a raised button with the drive letter) and the row drag pointers (9000,
9002, 9003, 9004). Run it from this directory after changing a picture;
the PNG files it writes are the resources."""
import struct
import zlib

# Letters on a 5 x 7 grid; each cell becomes a 4 x 3 block, so the strokes
# are thick enough to stay whole when the button is shown at menu height.
GLYPHS = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'C': ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'G': ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    'H': ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'J': ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    'K': ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "10001", "11001", "10101", "10011", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'Q': ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'W': ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    'X': ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    'Y': ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    'Z': ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
}

WHITE = (255, 255, 255, 255)
LIGHT = (204, 204, 204, 255)
GREY = (128, 128, 128, 255)
BLACK = (0, 0, 0, 255)
NAVY = (0, 0, 128, 255)
RED = (255, 0, 0, 255)
CLEAR = (0, 0, 0, 0)


def png(path, pixels):
    """Writes rows of RGBA tuples, top row first, as a PNG file."""
    h = len(pixels)
    w = len(pixels[0])
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


def button(letter):
    px = [[WHITE] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            if x == 31 or y == 31:
                px[y][x] = BLACK
            elif x >= 29 or y >= 29:
                px[y][x] = GREY
            elif x <= 2 or y <= 2:
                px[y][x] = LIGHT if (x == 0 or y == 0) else WHITE
    # The light outer line and the shadow make the button stand out of the bar.
    for i in range(32):
        px[0][i] = LIGHT
        px[i][0] = LIGHT
    g = GLYPHS[letter]
    ox, oy = 6, 5  # 20 x 21 letter centred on the face
    for gy, line in enumerate(g):
        for gx, bit in enumerate(line):
            if bit == '1':
                for dy in range(3):
                    for dx in range(4):
                        px[oy + gy * 3 + dy][ox + gx * 4 + dx] = NAVY
    return px


def canvas():
    return [[CLEAR] * 32 for _ in range(32)]


def fill(px, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(32, y1 + 1)):
        for x in range(max(0, x0), min(32, x1 + 1)):
            px[y][x] = colour


def left_arrow(px):
    """An arrow pointing left at the row the dragged row goes before; its tip
    is at (1, 15) from the top left."""
    for i in range(11):
        fill(px, 1 + i, 15 - i, 1 + i, 15 + i, BLACK)
    for i in range(1, 10):
        fill(px, 2 + i, 16 - i, 2 + i, 14 + i, WHITE)
    fill(px, 12, 11, 24, 19, BLACK)
    fill(px, 12, 12, 23, 18, WHITE)


def no_entry(px):
    cx, cy, r_out, r_in = 23, 23, 8, 5
    for y in range(32):
        for x in range(32):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if d <= r_out * r_out:
                px[y][x] = RED if d > r_in * r_in else WHITE
    fill(px, cx - 5, cy - 1, cx + 5, cy + 1, RED)


def vertical_arrow(px, up):
    """A broad arrow; its tip is at (15, 1) for up, (15, 30) for down."""
    rows = []
    for i in range(12):
        rows.append((15 - i, 16 + i))
    for i in range(12, 30):
        rows.append((11, 20))
    for i, (x0, x1) in enumerate(rows):
        y = 1 + i if up else 30 - i
        fill(px, x0, y, x1, y, BLACK)
        if 0 < i < len(rows) - 1:
            fill(px, x0 + 1, y, x1 - 1, y, WHITE)


def main():
    for n in range(1, 27):
        png('bmp%d.png' % n, button(chr(ord('A') + n - 1)))
    p = canvas()
    left_arrow(p)
    png('ptr9000.png', p)
    p = canvas()
    left_arrow(p)
    no_entry(p)
    png('ptr9002.png', p)
    p = canvas()
    vertical_arrow(p, True)
    png('ptr9003.png', p)
    p = canvas()
    vertical_arrow(p, False)
    png('ptr9004.png', p)


if __name__ == '__main__':
    main()
