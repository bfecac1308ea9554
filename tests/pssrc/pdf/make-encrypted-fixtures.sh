#!/bin/bash
# Writes the encrypted fixtures of the security handler's tests into tests/pssrc/pdf/encrypted/ (or the
# folder given): a one-page document with an Info title, encrypted by qpdf with RC4 (40 and 128 bits,
# with and without a user password, printing or copying withheld, a 40-character user password), with
# AES-128 (revision 4, metadata encrypted or left clear) and AES-256 (revisions 5 and 6, the 40-character
# password), and a revision-3 file with a 40-bit key written here and checked by qpdf. Streams stay uncompressed and outside object streams, so a test finds them by their offsets.
set -euo pipefail
out="${1:-$(dirname "$0")/encrypted}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/plain.pdf" "$out/rc4-r3-40.pdf" <<'PY'
import hashlib
import sys

content = b"BT /F1 24 Tf 72 700 Td (Hello, encrypted world) Tj ET\n"
TITLE, CONTENT = 6, 4
objects = {
    1: b"<< /Type /Catalog /Pages 2 0 R >>",
    2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
       b" /Resources << /Font << /F1 5 0 R >> >> >>",
    5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
}

def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out, i, j = bytearray(), 0, 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)

def write(path, title, stream, trailer_extra=b"", extra_objects=()):
    body = dict(objects)
    body[CONTENT] = b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream"
    body[TITLE] = b"<< /Title <%s> >>" % title.hex().encode()
    for number, text in extra_objects:
        body[number] = text
    data = b"%PDF-1.4\n"
    offsets = {}
    for number in sorted(body):
        offsets[number] = len(data)
        data += b"%d 0 obj\n" % number + body[number] + b"\nendobj\n"
    size = max(body) + 1
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % size
    data += b"".join(b"%010d 00000 n \n" % offsets[n] for n in range(1, size))
    data += b"trailer\n<< /Size %d /Root 1 0 R /Info %d 0 R%s >>\nstartxref\n%d\n%%%%EOF\n" % (
        size, TITLE, trailer_extra, xref)
    open(path, "wb").write(data)

write(sys.argv[1], b"Secret title", content)

# Revision 3 with a 40-bit key (no Length), empty user password, owner password "owner", written from the
# standard's encryption algorithms (qpdf writes 40-bit keys with revision 2 only); qpdf checks it below.
PAD = bytes.fromhex("28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a")
n, P, file_id = 5, -44, bytes.fromhex("00112233445566778899aabbccddeeff")
owner = hashlib.md5(b"owner" + PAD[:27]).digest()
for _ in range(50):
    owner = hashlib.md5(owner[:n]).digest()
O = rc4(owner[:n], PAD)
for i in range(1, 20):
    O = rc4(bytes(k ^ i for k in owner[:n]), O)
key = hashlib.md5(PAD + O + (P & 0xFFFFFFFF).to_bytes(4, "little") + file_id).digest()
for _ in range(50):
    key = hashlib.md5(key[:n]).digest()
key = key[:n]
U = rc4(key, hashlib.md5(PAD + file_id).digest())
for i in range(1, 20):
    U = rc4(bytes(k ^ i for k in key), U)
U += bytes(16)
def object_key(number):
    return hashlib.md5(key + number.to_bytes(3, "little") + b"\0\0").digest()[:n + 5]
write(sys.argv[2], rc4(object_key(TITLE), b"Secret title"), rc4(object_key(CONTENT), content),
      b" /Encrypt 7 0 R /ID [<%s> <%s>]" % (file_id.hex().encode(), file_id.hex().encode()),
      [(7, b"<< /Filter /Standard /V 2 /R 3 /Length 40 /P %d /O <%s> /U <%s> >>" % (P, O.hex().encode(), U.hex().encode()))])
PY
qpdf --check --password=owner "$out/rc4-r3-40.pdf" >/dev/null
qpdf --check "$out/rc4-r3-40.pdf" >/dev/null

encrypt() {  # name, qpdf encryption arguments...
    local name="$1"
    shift
    qpdf --static-id --static-aes-iv --allow-weak-crypto --compress-streams=n --object-streams=disable \
        --encrypt "$@" -- "$work/plain.pdf" "$out/$name.pdf"
}
long_password="0123456789abcdefghijklmnopqrstuvwxyzABCD"  # 40 characters
encrypt rc4-40 user owner 40
encrypt rc4-40-noprint "" owner 40 --print=n
encrypt rc4-128 user owner 128 --use-aes=n
encrypt rc4-128-nocopy "" owner 128 --use-aes=n --extract=n
encrypt rc4-128-long "$long_password" owner 128 --use-aes=n
encrypt aes-128 user owner 128 --use-aes=y
encrypt aes-128-clearmeta "" owner 128 --use-aes=y --cleartext-metadata
encrypt aes-256 user owner 256
encrypt aes-256-r5 user owner 256 --force-R5
encrypt aes-256-long "$long_password" owner 256

# Damaged AES data: the page's content stream of aes-128-clearmeta cut by five bytes inside its last
# block (its Length with it); the bytes after endstream keep every offset of the cross-reference table.
/usr/bin/python3 - "$out/aes-128-clearmeta.pdf" "$out/aes-128-cut-inside-a-block.pdf" <<'PY'
import re
import sys

data = open(sys.argv[1], "rb").read()
match = re.search(rb"5 0 obj\n<< /Length (\d+) >>\nstream\n", data)
length = int(match.group(1))
start = match.end()
assert data[start + length:].startswith(b"endstream")
cut = length - 5
damaged = (data[:match.start(1)] + str(cut).encode().rjust(len(match.group(1))) + data[match.end(1):start]
           + data[start:start + cut] + b"endstream" + b" " * 5 + data[start + length + len(b"endstream"):])
assert len(damaged) == len(data)
open(sys.argv[2], "wb").write(damaged)
PY
