#!/usr/bin/env python3
"""Reads .kelx files that Kelmora wrote, following only docs/kelx-format.md,
with a second implementation of the cryptography (PyNaCl), so that the
documentation and the program cannot drift apart. Every version: the one
saves write (3, with each value's history) and the earlier ones (2 and 1).

Run: kelx_independent_reader.py <write_kelx_sample binary>
"""
import os
import struct
import subprocess
import sys
import tempfile

from nacl import bindings, encoding, hash as nacl_hash, pwhash

RECORDS = 3906
HEADER = {1: 60, 2: 92, 3: 92}
VALUES = RECORDS * 256
BLOCK = 65536


class WrongPassword(Exception):
    pass


class Damaged(Exception):
    pass


def read_kelx(data: bytes, password: bytes) -> list:
    assert data[:4] == b"KELX", "magic"
    version, kdf, cipher, reserved = data[4], data[5], data[6], data[7]
    if version not in HEADER or (kdf, cipher, reserved) != (1, 1, 0):
        raise Damaged("header")
    header = HEADER[version]
    ops, mem_kib = struct.unpack_from("<II", data, 8)
    if not (1 <= ops <= 32 and 8 <= mem_kib <= 1024 * 1024 and ops * mem_kib <= 4 * 1024 * 1024):
        raise Damaged("cost")
    salt = data[16:32]
    nonce = data[32:56]
    (ct_len,) = struct.unpack_from("<I", data, 56)
    if version < 3:
        fits = ct_len == VALUES + 16
    else:
        payload_len = ct_len - 16
        fits = payload_len % BLOCK == 0 and 16 * BLOCK <= payload_len <= 127 * BLOCK
    if not fits or len(data) != header + ct_len:
        raise Damaged("size")
    key = pwhash.argon2id.kdf(32, password, salt, opslimit=ops, memlimit=mem_kib * 1024)
    if version >= 2:
        check = nacl_hash.blake2b(b"Kelmora key check", digest_size=32, key=key,
                                  encoder=encoding.RawEncoder)
        if check != data[60:92]:
            raise WrongPassword()
    try:
        payload = bindings.crypto_aead_xchacha20poly1305_ietf_decrypt(
            data[header:], data[:header], nonce, key)
    except Exception:
        raise Damaged("tag") if version >= 2 else WrongPassword()
    values = []
    for n in range(RECORDS):
        record = payload[n * 256:(n + 1) * 256]
        values.append(record[1:1 + record[0]])
    history = read_history(payload[VALUES:]) if version == 3 else None
    return values, history


def read_history(rest: bytes) -> dict:
    """value number -> (current ids, earlier ids, kept texts), as the page says."""
    if len(rest) < 36:
        raise Damaged("history")
    (count,) = struct.unpack_from("<I", rest, 32)
    if count > RECORDS:
        raise Damaged("record count")
    at, last, history = 36, -1, {}

    def take(n):
        nonlocal at
        if at + n > len(rest):
            raise Damaged("record past the end")
        piece = rest[at:at + n]
        at += n
        return piece

    for _ in range(count):
        n, c, k, p = struct.unpack("<HBBB", take(5))
        if n <= last or n >= RECORDS or not 1 <= c <= 4 or k > 32 or p > 5:
            raise Damaged("record")
        last = n
        current = [take(16) for _ in range(c)]
        chain = [take(16) for _ in range(k)]
        if len(set(current + chain)) != c + k:
            raise Damaged("a version twice")
        kept = []
        for _ in range(p):
            (length,) = take(1)
            if length == 0:
                raise Damaged("empty kept text")
            kept.append(take(length))
        history[n] = (current, chain, kept)
    if any(rest[at:]):
        raise Damaged("padding")
    return history


def index(c, e, f):
    return (c * 31 + e) * 7 + f


def expect_refused(data, password, kind):
    try:
        read_kelx(data, password)
    except kind:
        return
    raise AssertionError(f"expected {kind.__name__}")


def main():
    password = "Paßwort €".encode("cp1252")
    expected = {
        index(0, 0, 0): "Bildschirm äöüß".encode("cp1252"),
        index(1, 2, 1): b"x" * 255,
        index(17, 30, 6): b"letzter Platz",
    }
    passed = 0
    for version in (None, 2, 1):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "probe.kelx")
            args = [sys.argv[1], path] + ([str(version)] if version else [])
            subprocess.run(args, check=True)
            data = open(path, "rb").read()
        written = data[4]
        assert written == (version or 3), f"version {written} written"
        values, history = read_kelx(data, password)
        for n, value in enumerate(values):
            assert value == expected.get(n, b""), (n, value)
        if written == 3:
            assert sorted(history) == sorted(expected), history.keys()
            current, chain, kept = history[index(0, 0, 0)]
            assert (len(current), len(chain), kept) == (1, 3, [b"zweit", b"erst"]), history[0]
            assert len(history[index(17, 30, 6)][0]) == 2, "reached twice: two current versions"
        expect_refused(data, b"falsch", WrongPassword)
        damaged = bytearray(data)
        damaged[HEADER[written] + 5000] ^= 1
        expect_refused(bytes(damaged), password, Damaged if written >= 2 else WrongPassword)
        passed += 1
    print(f"{passed} passed, 0 failed")


if __name__ == "__main__":
    main()
