#!/usr/bin/env python3
"""Records a short run of the module simulator and writes small seed corpora for the fuzz targets.

Usage: fuzz/make_corpus.py BUILD_DIR   (writes fuzz/corpus/<target>/)
"""
import os, subprocess, sys, termios, tty, time, select, struct, hashlib, json

build = sys.argv[1] if len(sys.argv) > 1 else "build"
here = os.path.dirname(os.path.abspath(__file__))
sim = subprocess.Popen([os.path.join(build, "tools", "kavrelo-module-sim"), "--rate", "100", "--peers", "3",
                        "--ext-every", "4", "--debug-every", "9", "--text-every", "7", "--duration", "3",
                        "--seed", "7"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
path = sim.stdout.readline().strip()
fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
def request(cmd):
    frame = bytes([0xA5, 0x5A, 8, 0, cmd, 0])
    crc = 0xFFFF
    for b in frame:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return frame + struct.pack("<H", crc)
data = bytearray()
end = time.time() + 2.5
sent = False
while time.time() < end:
    if not sent and time.time() > end - 2.0:
        for cmd in (0x02, 0x09, 0x0B):
            os.write(fd, request(cmd))
        sent = True
    r, _, _ = select.select([fd], [], [], 0.05)
    if r:
        try:
            data += os.read(fd, 4096)
        except OSError:
            break
os.close(fd)
sim.wait()

def spans(buf):
    i = 0
    while True:
        i = buf.find(b"\xA5\x5A", i)
        if i < 0 or i + 4 > len(buf):
            return
        n = buf[i + 2] | buf[i + 3] << 8
        if 8 <= n <= 512 and i + n <= len(buf):
            yield i, n
            i += n
        else:
            i += 1

def frames(buf):
    for i, n in spans(buf):
        yield bytes(buf[i:i + n])

# Stream pieces of at most `limit` bytes, cut where a frame starts so that no frame is lost.
def pieces(buf, limit):
    starts = [i for i, _ in spans(buf)] + [len(buf)]
    out, pos = [], 0
    while pos < len(buf):
        ends = [i for i in starts if pos < i <= pos + limit]
        end = ends[-1] if ends else min(len(buf), pos + limit)
        out.append(bytes(buf[pos:end]))
        pos = end
    return out

def write(target, blobs, limit):
    out = os.path.join(here, "corpus", target)
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    for blob in blobs[:limit]:
        with open(os.path.join(out, hashlib.sha1(blob).hexdigest()[:16]), "wb") as f:
            f.write(blob)

by_cmd = {}
for f in frames(data):
    by_cmd.setdefault(f[4], []).append(f)
one_each = [v[0] for v in by_cmd.values()]
write("fuzz_frameinfo", one_each + [b"\xA5\x5A\x08\x00\x01\x00\x00\x00"], 20)
# Each seed fits the stream targets' -max_len in .ci/fuzz (520) with its chunk-size byte.
chunks = [bytes([31]) + p for p in pieces(data[:12000], 519)]
write("fuzz_streamreader", chunks, 32)
write("fuzz_serialdispatch", chunks, 32)
basic, ext, ele = (by_cmd.get(c, [b""])[0] for c in (0x82, 0x84, 0x8B))
if basic and ext:
    write("fuzz_configmap", [bytes([len(basic) // 2, len(ext) // 2]) + basic + ext + ele], 4)
overrides = [{"deviceType": 0, "nPreambleIndex": 12, "filterCoeffX1000": 1500},
             {"targets": [{"mac": 4097, "preambleIndex": -10}] * 20, "maxRespNumber": 3},
             {"nStsKeyHex": "00112233445566778899AABBCCDDEEF", "nStsIvHex": "0x" + "AB" * 16},
             {"aoaLut": [{"angle": -60 + 6 * i, "deltaPhase": 100 * i} for i in range(21)], "nAoaLutEntryCnt": 21},
             {"rxAntIdB": 7, "switchAnt0Polarity": 5, "rangingTimeInterval": "abc"}]
write("fuzz_setpackets", [json.dumps(o).encode() for o in overrides], 10)
print("captured %d bytes, commands %s" % (len(data), sorted(hex(c) for c in by_cmd)))
