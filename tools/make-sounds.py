#!/usr/bin/env python3
"""Writes the program's sound effects as short 16-bit mono 22050 Hz wave files.

The tones are computed, so the files come out byte for byte the same on every run:
    python3 tools/make-sounds.py [output folder, default resources/Sounds]
"""
import math
import os
import struct
import sys
import wave

RATE = 22050
PEAK = 0.6 * 32767


def tone(freq, secs, shape="sine", decay=0.0, slide_to=None):
    """One note with soft edges; `slide_to` glides the pitch, `decay` fades it out."""
    n = int(RATE * secs)
    edge = int(RATE * 0.005)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / n
        f = freq if slide_to is None else freq + (slide_to - freq) * t
        phase += 2 * math.pi * f / RATE
        s = math.sin(phase)
        if shape == "square":
            s = 0.6 if s >= 0 else -0.6
        amp = math.exp(-decay * t)
        if i < edge:
            amp *= i / edge
        if n - i <= edge:
            amp *= (n - i) / edge
        out.append(s * amp)
    return out


def rest(secs):
    return [0.0] * int(RATE * secs)


def seq(*parts):
    return [s for p in parts for s in p]


SOUNDS = {
    # A quick rising chirp: an item went on the list.
    "AddItem": seq(tone(880, 0.07), tone(1320, 0.09, decay=2)),
    # Two hard beeps: something needs the user's attention.
    "Alert": seq(tone(660, 0.12, "square"), rest(0.06), tone(660, 0.12, "square")),
    # A ringing two-tone bell, meant to be repeated.
    "ClockAlarm": seq(*(tone(f, 0.08, decay=1) for f in (1000, 1250) * 4)),
    # Three rising notes: a download finished.
    "DLComplete": seq(tone(523, 0.1), tone(659, 0.1), tone(784, 0.2, decay=3)),
    # A single soft ding.
    "General": tone(440, 0.35, decay=5),
    # A falling slide.
    "Lose": seq(tone(440, 0.5, slide_to=220, decay=1.5), rest(0.05)),
    # A bright rising arpeggio.
    "Win": seq(tone(523, 0.1), tone(659, 0.1), tone(784, 0.1), tone(1047, 0.4, decay=3)),
}


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(round(s * PEAK))) for s in samples))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "Sounds")
    os.makedirs(folder, exist_ok=True)
    for name, samples in SOUNDS.items():
        assert len(samples) < RATE, name + " must last less than a second"
        write(os.path.join(folder, name + ".wav"), samples)


if __name__ == "__main__":
    main()
