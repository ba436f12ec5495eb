#!/usr/bin/env python3
"""Writes the probe that make-fixtures.sh imports into Wine's regedit.

A "Windows Registry Editor Version 5.00" file in UTF-16LE with a byte-order
mark and CR LF: values of every type under
HKEY_CURRENT_USER\\Software\\Corvane\\Quillon, texts with line breaks given as
hex(1) so that regedit itself decides how to write them back.
"""
import sys


def u16hex(s):
    return ",".join("%02x" % b for b in s.encode("utf-16-le"))


def hexb(bs):
    return ",".join("%02x" % b for b in bs)


K = r"HKEY_CURRENT_USER\Software\Corvane\Quillon"
lines = [
    "Windows Registry Editor Version 5.00", "",
    "[%s]" % K,
    '@="default text"',
    '"Plain"="example.com,\\"spam domain.org\\""',
    '"Path"="c:\\\\dir\\\\file"',
    '"Umlaut"="Grüße"',
    '"Euro"="€ 5 – “quoted”"',
    '"Cyrillic"="Привет"',
    '"Emoji"="x😀y"',
    '"Empty"=""',
    '"Lines"=hex(1):' + u16hex("a\nb\x00"),
    '"CRLF"=hex(1):' + u16hex("a\r\nb\x00"),
    '"CROnly"=hex(1):' + u16hex("a\rb\x00"),
    '"Tab"=hex(1):' + u16hex("a\tb\x00"),
    '"Height"=dword:000001e0',
    '"Max"=dword:ffffffff',
    '"Zero"=dword:00000000',
    '"Bin"=hex:01,ab,ff',
    '"EmptyBin"=hex:',
    '"LongBin"=hex:' + hexb(bytes(i % 256 for i in range(300))),
    '"Exp"=hex(2):' + u16hex("%HOME%\\filters\x00"),
    '"Multi"=hex(7):' + u16hex("a\x00Grüße\x00\x00"),
    '"Qword"=hex(b):' + hexb((0x0102030405060708).to_bytes(8, "little")),
    '"None"=hex(0):01,02',
    '"BigEndian"=hex(5):00,00,00,01',
    '"Ünïcödé name"="x"',
    '"name \\"quoted\\" \\\\ back"="y"',
    '"Ten"=hex:04,00,00,00,00,00,00,00,f0,3f',
    '"' + "N" * 90 + '"=hex:' + hexb(bytes(range(40))),
    '"😀Größe"=hex:' + hexb(bytes(range(60))),
    "",
    "[%s\\formMain.Properties]" % K,
    '"RemoveDomains"="example.com,spam.org"',
    '"RemoveText"="spam,Grüße"',
    '"Height"=dword:00000258',
    "",
    "[%s\\EmptyKey]" % K,
    "",
    "[%s\\Sub\\Deep\\Deeper]" % K,
    '@=""',
    '"x"=dword:00000001',
    "",
    "[%s\\Ключ]" % K,
    '"Значение"="текст"',
    "",
]
with open(sys.argv[1], "wb") as f:
    f.write(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le") + "\r\n".encode("utf-16-le"))
