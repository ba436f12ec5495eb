#!/usr/bin/env python3
"""Writes regedit4-cp1252.reg by hand, in the form regedit gives REGEDIT4.

Wine's regedit writes this form only from its window, not from the command
line, so this file is made here: 8-bit Windows-1252 text with CR LF, texts
escaped as in the Version 5.00 export (\\\\, \\", \\n, \\r), hex(2) and
hex(7) data as Windows-1252 bytes, and hex lists broken after the comma that
reaches column 77, as in regedit's Version 5.00 export. The values are those
of the probe that Windows-1252 can hold.
"""
import sys

K = r"HKEY_CURRENT_USER\Software\Corvane\Quillon"


def esc(s):
    return (s.replace("\\", "\\\\").replace('"', '\\"')
            .replace("\n", "\\n").replace("\r", "\\r"))


def hexdata(prefix, data):
    out, col = prefix, len(prefix)
    for i, b in enumerate(data):
        out += "%02x" % b
        if i + 1 == len(data):
            break
        out += ","
        col += 3
        if col >= 77:
            out += "\\\r\n  "
            col = 2
    return out


def name(n):
    return "@=" if n == "" else '"%s"=' % esc(n)


def sz(n, s):
    return name(n) + '"%s"' % esc(s)


def dword(n, v):
    return name(n) + "dword:%08x" % v


def hexv(n, t, data):
    return hexdata(name(n) + ("hex:" if t == 3 else "hex(%x):" % t), data)


cp = "cp1252"
blocks = [
    (K, [
        sz("", "default text"),
        sz("Plain", 'example.com,"spam domain.org"'),
        sz("Path", "c:\\dir\\file"),
        sz("Umlaut", "Grüße"),
        sz("Euro", "€ 5 – “quoted”"),
        sz("Empty", ""),
        sz("Lines", "a\nb"),
        sz("CRLF", "a\r\nb"),
        sz("Tab", "a\tb"),
        dword("Height", 0x1e0),
        dword("Max", 0xffffffff),
        hexv("Bin", 3, b"\x01\xab\xff"),
        hexv("LongBin", 3, bytes(i % 256 for i in range(300))),
        hexv("Exp", 2, "%HOME%\\Grüße\x00".encode(cp)),
        hexv("Multi", 7, "a\x00Grüße\x00\x00".encode(cp)),
        sz("Ünïcödé name", "x"),
    ]),
    (K + "\\formMain.Properties", [
        sz("RemoveDomains", "example.com,spam.org"),
        sz("RemoveText", "spam,Grüße"),
        dword("Height", 0x258),
    ]),
    (K + "\\Sub\\Deep", [dword("x", 1)]),
]
text = "REGEDIT4\r\n\r\n"
for key, values in blocks:
    text += "[%s]\r\n" % key + "".join(v + "\r\n" for v in values) + "\r\n"
with open(sys.argv[1], "wb") as f:
    f.write(text.encode(cp))
