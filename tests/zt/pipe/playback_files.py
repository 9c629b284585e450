#!/usr/bin/env python3
"""Record and playback files of multiprocess clip textures, written and read
with struct, independently of the toolkit: 48-byte records '<iiiiffIIiiii'
(frame, invalid border, virtual LOD offset, effective levels, LOD range,
apply mask, DTR mode, fade count, centre) and a -1 frame at the end.

  playback_files.py decode FILE
      one line per record (fields by %d, floats by %.9g), 'end' for the
      terminator, 'cut' for a record cut short
  playback_files.py write DIR
      writes the playback cases below into DIR
  playback_files.py expect FILE NAME START COUNT CHECKED
      the messages a player gives for FILE (called NAME in them) over
      COUNT applies at frames START, START + 1, ..., each as
      '<severity>/<class> <text>', separated by \\x1e; CHECKED 0 when
      no clip texture is attached (nothing to check values against)
"""
import struct
import sys

RECORD = struct.Struct('<iiiiffIIiiii')
BODY = struct.Struct('<iiiffIIiiii')
END = struct.pack('<i', -1)
MAX_LEVELS = 32


def record(frame, ib=16, off=0, levels=5, lo=0.0, hi=4.0, mask=0x104, dtr=7, fade=5,
           centre=(8, 8, 0)):
    return RECORD.pack(frame, ib, off, levels, lo, hi, mask, dtr, fade, *centre)


CASES = {
    'every.rec': b''.join(record(f, centre=(f, 2 * f, 0)) for f in (10, 11, 12)) + END,
    'gaps.rec': b''.join(record(f, centre=(f, f, 0), mask=0) for f in (10, 13, 14, 20)) + END,
    'empty.rec': END,
    'truncated.rec': record(3) + record(4) + record(5)[:30],
    'cutstamp.rec': record(3) + END[:2],
    'lying.rec': (record(1, off=99) + record(2, levels=1000) + record(3, lo=float('nan')) +
                  record(4, hi=2000.0) + record(5, fade=-5) + record(6, centre=(40, 8, 0)) +
                  struct.pack('<i', -7)),
    'late.rec': record(0) + END,
    'unended.rec': record(1) + record(2),
}


def fmt(v):
    return '%.9g' % v if isinstance(v, float) else '%d' % v


def decode(path):
    data = open(path, 'rb').read()
    pos = 0
    while pos + 4 <= len(data):
        (frame,) = struct.unpack_from('<i', data, pos)
        if frame == -1:
            print('end')
            pos += 4
            break
        if pos + RECORD.size > len(data):
            print('cut')
            pos = len(data)
            break
        print(' '.join(fmt(v) for v in RECORD.unpack_from(data, pos)))
        pos += RECORD.size
    if pos != len(data):
        print('trailing %d' % (len(data) - pos))


def hexa(v):
    # C's %#x: no prefix for 0.
    return '%#x' % v if v else '0'


def refusal(name, body):
    """The warning for values a clip texture with the default limits
    (-1000..1000) cannot take, or None."""
    ib, off, levels, lo, hi, mask, dtr, fade = body[:8]
    if not 0 <= off <= MAX_LEVELS - 1:
        return ('Playback file %s: virtual LOD offset %d is outside %d..%d; record skipped'
                % (name, off, 0, MAX_LEVELS - 1))
    if not 1 <= levels <= MAX_LEVELS:
        return ('Playback file %s: effective levels %d is outside %d..%d; record skipped'
                % (name, levels, 1, MAX_LEVELS))
    if not (-1000.0 <= lo <= 1000.0 and -1000.0 <= hi <= 1000.0):
        return ('Playback file %s: LOD range %f..%f is outside %f..%f, %f..%f; record skipped'
                % (name, lo, hi, -1000.0, 1000.0, -1000.0, 1000.0))
    if fade < 0:
        return 'Playback file %s: fade count %d is negative; record skipped' % (name, fade)
    return None


def expect(path, name, start, count, checked):
    data = open(path, 'rb').read()
    pos = 0
    lines = ['4/5 Opened playback file "%s"\n' % name]
    stamp = play_base = recorded_base = -1

    def close(*first):
        lines.extend(first)
        lines.append('4/5 Closed playback file')

    for now in range(start, start + count):
        if stamp == -1:
            if pos + 4 > len(data):
                close("2/5 Couldn't read frame stamp from playback file %s" % name)
                break
            (stamp,) = struct.unpack_from('<i', data, pos)
            pos += 4
            if stamp == -1:
                close()
                break
            if stamp < 0:
                close('2/5 Bad frame stamp %d in playback file %s' % (stamp, name))
                break
        since, orig = now - play_base, stamp - recorded_base
        if play_base != -1 and since < orig:
            lines.append('5/5 Playback(frame +%d, orig +%d) (before its time)' % (since, orig))
            continue
        if pos + BODY.size > len(data):
            close("2/5 Couldn't read item from playback file %s" % name)
            break
        body = BODY.unpack_from(data, pos)
        pos += BODY.size
        ib, off, levels, lo, hi, mask, dtr, fade, s, t, r = body
        lines.append('5/5 Playback(frame +%d, orig +%d): ib=%d,lodO=%d,eL=%d,range=%f..%f,'
                     'aM=%s,DTRM=%x,fr=%d,c=%d,%d,%d\n'
                     % (since, orig, ib, off, levels, lo, hi, hexa(mask), dtr, fade, s, t, r))
        warning = refusal(name, body) if checked else None
        if warning:
            lines.append('2/5 ' + warning)
        play_base, recorded_base, stamp = now, stamp, -1
    sys.stdout.write('\x1e'.join(lines))


def main():
    command = sys.argv[1]
    if command == 'decode':
        decode(sys.argv[2])
    elif command == 'write':
        for file_name, data in CASES.items():
            with open('%s/%s' % (sys.argv[2], file_name), 'wb') as f:
                f.write(data)
    elif command == 'expect':
        expect(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]),
               sys.argv[6] == '1')
    else:
        sys.exit('unknown command ' + command)


if __name__ == '__main__':
    main()
