#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Renders a tmux pane capture (capture-pane -p -e) to a PNG picture.

Usage: pane_to_png.py CAPTURE_FILE OUTPUT.png [COLS ROWS]

Reads text with SGR colour sequences, one line per row, as tmux writes it, and draws each
cell with its background and foreground in a monospaced font. Needs Python's imaging
library (Debian: python3-pil) and the DejaVu fonts (fonts-dejavu-core).
"""
import re
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONT_SIZE = 16
DEFAULT_FG = (0xAA, 0xAA, 0xAA)
DEFAULT_BG = (0x00, 0x00, 0x00)

ANSI16 = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]


def palette256(index):
    """The usual 256-colour palette: 16 named colours, a 6x6x6 cube, 24 greys."""
    if index < 16:
        return ANSI16[index]
    if index < 232:
        index -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[index // 36], steps[(index // 6) % 6], steps[index % 6])
    grey = 8 + (index - 232) * 10
    return (grey, grey, grey)


def apply_sgr(params, style):
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            style.update(fg=None, bg=None, bold=False, reverse=False)
        elif code == 1:
            style["bold"] = True
        elif code == 22:
            style["bold"] = False
        elif code == 7:
            style["reverse"] = True
        elif code == 27:
            style["reverse"] = False
        elif code in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            style["fg" if code == 38 else "bg"] = palette256(codes[i + 2])
            i += 2
        elif code in (38, 48) and i + 4 < len(codes) and codes[i + 1] == 2:
            style["fg" if code == 38 else "bg"] = tuple(codes[i + 2:i + 5])
            i += 4
        elif code == 39:
            style["fg"] = None
        elif code == 49:
            style["bg"] = None
        elif 30 <= code <= 37:
            style["fg"] = ANSI16[code - 30]
        elif 90 <= code <= 97:
            style["fg"] = ANSI16[code - 90 + 8]
        elif 40 <= code <= 47:
            style["bg"] = ANSI16[code - 40]
        elif 100 <= code <= 107:
            style["bg"] = ANSI16[code - 100 + 8]
        i += 1


def parse(captured, cols, rows):
    blank = (" ", DEFAULT_FG, DEFAULT_BG)
    grid = [[blank] * cols for _ in range(rows)]
    style = {"fg": None, "bg": None, "bold": False, "reverse": False}
    token = re.compile(r"\x1b\[([0-9;]*)m|\x1b[^\[]|(.)", re.S)
    for row, line in enumerate(captured.split("\n")[:rows]):
        col = 0
        for match in token.finditer(line):
            if match.group(1) is not None or match.group(0) == "\x1b[m":
                apply_sgr(match.group(1), style)
            elif match.group(2) is not None and col < cols:
                fg = style["fg"] or DEFAULT_FG
                bg = style["bg"] or DEFAULT_BG
                if style["reverse"]:
                    fg, bg = bg, fg
                grid[row][col] = (match.group(2), fg, bg)
                col += 1
    return grid


def render(grid, output):
    font = ImageFont.truetype(FONT_PATH, FONT_SIZE)
    left, top, right, bottom = font.getbbox("M")
    cell_w = int(font.getlength("M"))
    cell_h = int(FONT_SIZE * 1.25)
    rows, cols = len(grid), len(grid[0])
    image = Image.new("RGB", (cols * cell_w, rows * cell_h), DEFAULT_BG)
    draw = ImageDraw.Draw(image)
    for r, row in enumerate(grid):
        for c, (ch, fg, bg) in enumerate(row):
            x, y = c * cell_w, r * cell_h
            draw.rectangle([x, y, x + cell_w - 1, y + cell_h - 1], fill=bg)
            if ch != " ":
                draw.text((x, y + 1), ch, font=font, fill=fg)
    image.save(output)


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    cols, rows = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) == 5 else (80, 25)
    with open(sys.argv[1], encoding="utf-8") as f:
        captured = f.read()
    render(parse(captured, cols, rows), sys.argv[2])


if __name__ == "__main__":
    main()
