#!/usr/bin/env python3
"""Reads .kelx files that Kelmora wrote, following only docs/kelx-format.md,
with a second implementation of the cryptography (PyNaCl), so that the
documentation and the program cannot drift apart. Both versions: the one
saves write (2) and the earlier one (1).

Run: kelx_independent_reader.py <write_kelx_sample binary>
"""
import os
import struct
import subprocess
import sys
import tempfile

from nacl import bindings, encoding, hash as nacl_hash, pwhash

RECORDS = 3906
HEADER = {1: 60, 2: 92}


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
    if ct_len != RECORDS * 256 + 16 or len(data) != header + ct_len:
        raise Damaged("size")
    key = pwhash.argon2id.kdf(32, password, salt, opslimit=ops, memlimit=mem_kib * 1024)
    if version == 2:
        check = nacl_hash.blake2b(b"Kelmora key check", digest_size=32, key=key,
                                  encoder=encoding.RawEncoder)
        if check != data[60:92]:
            raise WrongPassword()
    try:
        payload = bindings.crypto_aead_xchacha20poly1305_ietf_decrypt(
            data[header:], data[:header], nonce, key)
    except Exception:
        raise Damaged("tag") if version == 2 else WrongPassword()
    values = []
    for n in range(RECORDS):
        record = payload[n * 256:(n + 1) * 256]
        values.append(record[1:1 + record[0]])
    return values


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
    for version in (None, 1):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "probe.kelx")
            args = [sys.argv[1], path] + ([str(version)] if version else [])
            subprocess.run(args, check=True)
            data = open(path, "rb").read()
        written = data[4]
        assert written == (version or 2), f"version {written} written"
        values = read_kelx(data, password)
        for n, value in enumerate(values):
            assert value == expected.get(n, b""), (n, value)
        expect_refused(data, b"falsch", WrongPassword)
        damaged = bytearray(data)
        damaged[HEADER[written] + 5000] ^= 1
        expect_refused(bytes(damaged), password, Damaged if written == 2 else WrongPassword)
        passed += 1
    print(f"{passed} passed, 0 failed")


if __name__ == "__main__":
    main()
