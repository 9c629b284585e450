#!/usr/bin/env python3
"""Reads and writes run-length RGB image files with the Python imaging
library, for the image-file tests.

  rgbimage_pil.py format FILE               print the library's name for FILE's format
  rgbimage_pil.py read FILE RAW             write FILE's pixels top row first to RAW
  rgbimage_pil.py write FORMAT MODE W H RAW FILE
                                            write RAW's pixels (MODE L, RGB or RGBA)
"""
import sys

from PIL import Image


def main(argv):
    if argv[1] == "format":
        print(Image.open(argv[2]).format, end="")
    elif argv[1] == "read":
        with Image.open(argv[2]) as im:
            with open(argv[3], "wb") as out:
                out.write(im.tobytes())
            print(im.mode, end="")
    elif argv[1] == "write":
        fmt, mode, w, h, raw, path = argv[2:8]
        with open(raw, "rb") as f:
            data = f.read()
        Image.frombytes(mode, (int(w), int(h)), data).save(path, format=fmt)
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
