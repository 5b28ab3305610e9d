#!/usr/bin/env python3
"""Reads a .kelx file that Kelmora wrote, following only docs/kelx-format.md,
with a second implementation of the cryptography (PyNaCl), so that the
documentation and the program cannot drift apart.

Run: kelx_independent_reader.py <write_kelx_sample binary>
"""
import os
import struct
import subprocess
import sys
import tempfile

from nacl import bindings, pwhash

HEADER = 60
RECORDS = 3906


def read_kelx(data: bytes, password: bytes) -> list:
    assert data[:4] == b"KELX", "magic"
    version, kdf, cipher, reserved = data[4], data[5], data[6], data[7]
    assert (version, kdf, cipher, reserved) == (1, 1, 1, 0), "header"
    ops, mem_kib = struct.unpack_from("<II", data, 8)
    assert 1 <= ops <= 32 and 8 <= mem_kib <= 1024 * 1024 and ops * mem_kib <= 4 * 1024 * 1024
    salt = data[16:32]
    nonce = data[32:56]
    (ct_len,) = struct.unpack_from("<I", data, 56)
    assert ct_len == RECORDS * 256 + 16 and len(data) == HEADER + ct_len, "size"
    key = pwhash.argon2id.kdf(32, password, salt, opslimit=ops, memlimit=mem_kib * 1024)
    payload = bindings.crypto_aead_xchacha20poly1305_ietf_decrypt(
        data[HEADER:], data[:HEADER], nonce, key)
    values = []
    for n in range(RECORDS):
        record = payload[n * 256:(n + 1) * 256]
        values.append(record[1:1 + record[0]])
    return values


def index(c, e, f):
    return (c * 31 + e) * 7 + f


def main():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "probe.kelx")
        subprocess.run([sys.argv[1], path], check=True)
        data = open(path, "rb").read()
    password = "Paßwort €".encode("cp1252")
    values = read_kelx(data, password)
    expected = {
        index(0, 0, 0): "Bildschirm äöüß".encode("cp1252"),
        index(1, 2, 1): b"x" * 255,
        index(17, 30, 6): b"letzter Platz",
    }
    for n, value in enumerate(values):
        assert value == expected.get(n, b""), (n, value)
    try:
        read_kelx(data, b"falsch")
    except Exception:  # the tag must not verify
        pass
    else:
        raise AssertionError("a wrong password decrypted the file")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
