"""Reads WAV files with Python's wave module and their songs' MIDI files with mido, and
prints what the render tests check, in a plain form.

Takes jobs one a line on standard input: "WAV MIDI WINDOW-SECONDS". For each:

    file WAV
    format CHANNELS SAMPLE-WIDTH RATE COMPRESSION FRAMES    as wave reads the header
    chunks FILE-SIZE RIFF-SIZE DATA-END                      RIFF's size field, and where the data chunk ends
    midi LENGTH FIRST-NOTE                                   seconds, as mido times the MIDI file
    rms R R R ...                                            of each window, both channels together
    peak P                                                   the largest sample, either sign, in steps of full scale (32767)
    fault ...                                                anything that stops the reading

A song without notes has FIRST-NOTE "none".
"""
import array
import operator
import os
import struct
import sys
import wave

import mido


def data_chunk_end(path):
    """Walks the RIFF chunks to the data chunk and returns the offset after it."""
    with open(path, "rb") as file:
        riff = file.read(12)
        if riff[:4] != b"RIFF" or riff[8:12] != b"WAVE":
            raise ValueError("not a RIFF WAVE file")
        offset = 12
        while True:
            file.seek(offset)
            head = file.read(8)
            if len(head) < 8:
                raise ValueError("no data chunk")
            name, size = head[:4], struct.unpack("<I", head[4:])[0]
            if name == b"data":
                return offset + 8 + size
            offset += 8 + size + (size & 1)


def first_note_seconds(midi):
    seconds = 0.0
    for message in midi:
        seconds += message.time
        if message.type == "note_on" and message.velocity > 0:
            return "%.6f" % seconds
    return "none"


def window_rms(samples, frames_per_window, channels):
    values = []
    step = frames_per_window * channels
    for start in range(0, len(samples), step):
        window = samples[start:start + step]
        values.append("%.1f" % ((sum(map(operator.mul, window, window)) / len(window)) ** 0.5))
    return values


def read(wav_path, midi_path, window_seconds):
    print("file", wav_path)
    with wave.open(wav_path, "rb") as wav:
        channels, width, rate, frames = wav.getnchannels(), wav.getsampwidth(), wav.getframerate(), wav.getnframes()
        print("format", channels, width, rate, wav.getcomptype(), frames)
        data = wav.readframes(frames)
    with open(wav_path, "rb") as file:
        riff_size = struct.unpack("<I", file.read(8)[4:])[0]
    print("chunks", os.path.getsize(wav_path), riff_size, data_chunk_end(wav_path))
    midi = mido.MidiFile(midi_path)
    print("midi", "%.6f" % midi.length, first_note_seconds(midi))
    samples = array.array("h")
    samples.frombytes(data)
    if sys.byteorder == "big":
        samples.byteswap()
    print("rms", *window_rms(samples, max(1, round(window_seconds * rate)), channels))
    print("peak", max((abs(sample) for sample in samples), default=0))


def main():
    for line in sys.stdin:
        if not line.strip():
            continue
        wav_path, midi_path, window_seconds = line.split()
        try:
            read(wav_path, midi_path, float(window_seconds))
        except Exception as error:  # noqa: BLE001 - any failure to read is the test's finding
            print("fault", wav_path, error)


if __name__ == "__main__":
    main()
