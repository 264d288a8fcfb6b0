#!/usr/bin/env python3
"""Mirrors source folders into a build folder with their text in Windows-1252.

The library's text literals are single-byte Windows-1252; gcc converts them with
-fexec-charset, which clang lacks. The fuzz build compiles this mirror instead, whose bytes
already are what gcc would put in the program. Characters of comments that Windows-1252 has
no byte for become '?'. Files whose bytes are unchanged are not rewritten, so that a rebuild
compiles only what changed.

usage: cp1252_mirror.py OUT SOURCE_ROOT FOLDER... [--extra FOLDER NAME]...
"""
import os
import sys


def convert(data):
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return data  # not UTF-8 text (an icon, a binary fixture): copied as it is
    return text.encode("cp1252", errors="replace")


def mirror(source, target):
    for folder, _dirs, files in os.walk(source):
        relative = os.path.relpath(folder, source)
        for name in files:
            src = os.path.join(folder, name)
            dst = os.path.normpath(os.path.join(target, relative, name))
            with open(src, "rb") as f:
                data = convert(f.read())
            try:
                with open(dst, "rb") as f:
                    if f.read() == data:
                        continue
            except OSError:
                pass
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            with open(dst, "wb") as f:
                f.write(data)


def main(argv):
    out, root = argv[1], argv[2]
    rest = argv[3:]
    while rest:
        if rest[0] == "--extra":
            mirror(rest[1], os.path.join(out, rest[2]))
            rest = rest[3:]
        else:
            mirror(os.path.join(root, rest[0]), os.path.join(out, rest[0]))
            rest = rest[1:]
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
