#!/bin/bash
# Writes the encrypted fixtures of the security handler's tests into tests/pssrc/pdf/encrypted/ (or the
# folder given): a one-page document with an Info title, encrypted by qpdf with RC4 (40 and 128 bits,
# with and without a user password, printing or copying withheld, a 40-character user password) and with
# AES. Streams stay uncompressed and outside object streams, so a test finds them by their offsets.
set -euo pipefail
out="${1:-$(dirname "$0")/encrypted}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/plain.pdf" <<'PY'
import sys
content = b"BT /F1 24 Tf 72 700 Td (Hello, encrypted world) Tj ET\n"
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
    b" /Resources << /Font << /F1 5 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"<< /Title (Secret title) >>",
]
data = b"%PDF-1.4\n"
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(data))
    data += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(data)
data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
data += b"".join(b"%010d 00000 n \n" % o for o in offsets)
data += b"trailer\n<< /Size %d /Root 1 0 R /Info 6 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(sys.argv[1], "wb").write(data)
PY

encrypt() {  # name, qpdf encryption arguments...
    local name="$1"
    shift
    qpdf --static-id --allow-weak-crypto --compress-streams=n --object-streams=disable \
        --encrypt "$@" -- "$work/plain.pdf" "$out/$name.pdf"
}
long_password="0123456789abcdefghijklmnopqrstuvwxyzABCD"  # 40 characters
encrypt rc4-40 user owner 40
encrypt rc4-40-noprint "" owner 40 --print=n
encrypt rc4-128 user owner 128 --use-aes=n
encrypt rc4-128-nocopy "" owner 128 --use-aes=n --extract=n
encrypt rc4-128-long "$long_password" owner 128 --use-aes=n
encrypt aes-128 user owner 128 --use-aes=y
