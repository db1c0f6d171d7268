#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ (run from anywhere).

The seeds are small, valid or nearly valid inputs that lead each target into its interesting
paths; libFuzzer mutates copies of them (scripts/fuzz.sh never writes into this folder).
"""
import base64
import hashlib
import pathlib
import shutil
import struct

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, seeds):
    folder = ROOT / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


# ---- pairing keys -------------------------------------------------------------------------------

def key(prefix, port, tail, pin=bytes(range(32)), secret=bytes(range(100, 124))):
    body = struct.pack(">H", port) + pin + secret + tail
    return prefix + base64.urlsafe_b64encode(body).decode().rstrip("=")


def ips(*addresses):
    return b"".join(bytes(int(p) for p in a.split(".")) for a in addresses)


keys = {
    "lan-one": key("SL1.", 50123, ips("192.168.1.20")),
    "lan-three": key("SL1.", 1, ips("10.0.0.7", "172.16.5.9", "169.254.3.4")),
    "lan-max": key("SL1.", 65535, ips(*["192.168.0.%d" % i for i in range(1, 25)])),
    "ethernet": key("SE1.", 40000, ips("169.254.10.20")),
    "bluetooth": key("SB1.", 5, struct.pack(">Q", 0x0000A1B2C3D4E5F6)),
    "spaces-around": "\u3000 \t" + key("SL1.", 50123, ips("192.168.1.20")) + "\r\n\u2029",
    "public-address": key("SL1.", 50123, ips("8.8.8.8")),
    "port-zero": key("SL1.", 0, ips("192.168.1.20")),
    "channel-31": key("SB1.", 31, struct.pack(">Q", 1)),
    "short-body": key("SL1.", 50123, b"\x01\x02"),
    "padded": key("SL1.", 50123, ips("192.168.1.20")) + "==",
    "other-prefix": "SX1." + key("SL1.", 50123, ips("192.168.1.20"))[4:],
}

# ---- file lists ---------------------------------------------------------------------------------

lists = {
    "one": '[{"Name":"report.txt","Size":1024}]',
    "two": '[{"Name":"a.bin","Size":0},{"Name":"\u5e06\u5f71.jpg","Size":9007199254740993}]',
    "escapes": r'[{"Name":"a\"b\\c\u0026\u003c\u2028\ud83d\ude00","Size":1}]',
    "lone-surrogate": r'[{"Name":"x\ud800y\udc00","Size":2}]',
    "folded-keys": '[{"NAME":"a","sIzE":3,"na\u017fme":1,"Other":[1,{"x":null}]}]',
    "nulls": '[null,{"Name":null,"Size":null}]',
    "repeated": '[{"Name":"a","Name":"b","Size":1,"Size":2}]',
    "too-large": '[{"Name":"a","Size":9223372036854775808}]',
    "float-size": '[{"Name":"a","Size":1.5}]',
    "negative": '[{"Name":"a","Size":-1}]',
    "top-null": "null",
    "top-object": '{"Name":"a","Size":1}',
    "bad-utf8": b'[{"Name":"a\xff\xc3(b\xed\xa0\x80","Size":1}]',
    "truncated": '[{"Name":"a","Si',
    "deep": "[" * 40 + "]" * 40,
    "protocol2-tree": '[{"Name":"\u7167\u7247/","Size":0},{"Name":"\u7167\u7247/\u7a7a/","Size":0},'
    '{"Name":"\u7167\u7247/\u5b50/a.txt","Size":3},{"Name":"b","Size":0}]',
    # Negative sizes below one folder: their sum once left the range.
    "negative-folder-sizes": b'[{"1ame":"\xe7\x85\xa7\xe7\x89\x87\xe7\x85\xa7\xad\x90/a.txt","Size":-3},'
    b'{"Name":"nwlk/\xe5\xad\x90/a.txt","Size":-3},{"Name":"nwlk/\xe5\xad\x90/a.txt","Size":-3},'
    b'{"Nameame":"b","Size":0}]',
}

# ---- names: four bytes of attempt number (little-endian), then the name --------------------------


def named(attempt, name):
    return struct.pack("<I", attempt) + name.encode("utf-8", "surrogatepass")


names = {
    "plain": named(1, "report.txt"),
    "dotfile": named(2, ".profile"),
    "many-dots": named(3, "archive.tar.gz"),
    "no-extension": named(10, "README"),
    "cjk": named(7, "\u5e06\u5f71\u901f\u9012\u6d4b\u8bd5.\u6587\u6863"),
    "long-stem": named(1, "s" * 130 + ".txt"),
    "long-extension": named(2147483647, "x." + "e" * 150),
    "space-in-extension": named(1, "x." + "a" * 113 + " bbbb"),
    "emoji-stem": named(99, "\U0001F600" * 125 + ".png"),
    "device-like": named(1, "con.txt"),
    "superscript": named(1, "COM\u00b9"),
    "inner-spaces": named(5, " a  b .c"),
}

# ---- session streams: one step byte, then frames (type, 4-byte big-endian length, payload) --------


def frame(kind, payload=b""):
    payload = payload if isinstance(payload, bytes) else payload.encode()
    return struct.pack(">BI", kind, len(payload)) + payload


LIST, ANSWER, CHUNK, DIGEST, SAVED, END = 1, 2, 3, 4, 5, 6


def file_list(*files):
    return frame(LIST, "[" + ",".join('{"Name":"%s","Size":%d}' % f for f in files) + "]")


def one_file(content, digest="="):
    chunks = b"".join(frame(CHUNK, content[i:i + 700]) for i in range(0, len(content), 700))
    return chunks + frame(DIGEST, digest)


body = bytes(range(256)) * 6
sessions = {
    "one-file": b"\x10" + file_list(("a.txt", 5)) + one_file(b"hello"),
    "two-same-name": b"\x03" + file_list(("a.txt", 3), ("a.txt", 3)) + one_file(b"abc")
    + one_file(b"xyz"),
    "chunks": b"\x09" + file_list(("data.bin", len(body))) + one_file(body),
    "empty-file": b"\x00" + file_list(("empty", 0)) + one_file(b""),
    "two-batches": b"\x0c" + file_list(("x", 1)) + one_file(b"1") + file_list(("x", 1))
    + one_file(b"2") + frame(END),
    "wrong-digest": b"\x10" + file_list(("a.txt", 2)) + one_file(b"hi", hashlib.sha256(b"ho").hexdigest()),
    "short-file": b"\x10" + file_list(("a.txt", 9)) + one_file(b"hi"),
    "chunk-too-long": b"\x10" + file_list(("a.txt", 1)) + frame(CHUNK, b"ab"),
    "empty-chunk": b"\x10" + file_list(("a.txt", 1)) + frame(CHUNK),
    "unsafe-name": b"\x10" + file_list(("nul", 1)) + one_file(b"x"),
    "empty-list": b"\x10" + frame(LIST, "[]"),
    "answer-when-idle": b"\x10" + frame(ANSWER, "yes"),
    "saved-when-idle": b"\x10" + frame(SAVED),
    "unknown-type": b"\x10" + frame(7, "x"),
    "huge-length": b"\x10" + struct.pack(">BI", CHUNK, 0xFFFFFFFF),
    "cut-header": b"\x10" + frame(LIST, "[]")[:3],
    "end": b"\x01" + frame(END, "bye"),
    "protocol2-tree": b"\x90" + file_list(("\u7167\u7247/", 0), ("\u7167\u7247/\u7a7a/", 0),
                                          ("\u7167\u7247/\u5b50/a.txt", 3), ("b", 0))
    + one_file(b"abc") + one_file(b""),
}

write("key_fuzz", keys)
write("file_list_fuzz", lists)
write("names_fuzz", names)
write("session_fuzz", sessions)
