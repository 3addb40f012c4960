"""Reads MIDI files with two readers written elsewhere, mido and midicsv, and prints
what each one finds in a plain form that the tests compare line for line.

Takes the file paths one a line on standard input. For each file and reader:

    file PATH
    reader mido|midicsv
    tracks N
    title T HEX            sequence or track name of track T (0 = first), bytes in hex
    tempo T TICK MICROSECONDS
    time T TICK NUMERATOR DENOMINATOR-POWER CLOCKS THIRTY-SECONDS
    key T TICK SHARPS      (flats negative; major keys only)
    end T TICK             end-of-track
    program T TICK CHANNEL PROGRAM
    note T START CHANNEL KEY VELOCITY LENGTH|open
    fault ...              anything a well-made file of ours would not hold

Meta lines keep the file's order; program and note lines are sorted. Notes are
paired within each track: a note-on of velocity 0 or a note-off ends the sounding
note of its channel and key. The files are written so that no other pairing could
read them differently, so these are faults: a second note-on of a sounding key, a
note-off of a silent key, a note that lasts no time, and notes of two tracks that
overlap on one channel and key. A complaint of either reader is a fault too.
"""
import subprocess
import sys
import warnings

import mido

MAJOR_KEY_SHARPS = {"Cb": -7, "Gb": -6, "Db": -5, "Ab": -4, "Eb": -3, "Bb": -2, "F": -1, "C": 0,
                    "G": 1, "D": 2, "A": 3, "E": 4, "B": 5, "F#": 6, "C#": 7}


class Reading:
    """What one reader found in one file, as tracks of (tick, kind, fields)."""

    def __init__(self):
        self.tracks = []
        self.faults = []


def pair_notes(reading):
    notes, programs = [], []
    for track_index, events in enumerate(reading.tracks):
        sounding = {}
        for tick, kind, fields in events:
            if kind == "program":
                programs.append(f"program {track_index} {tick} {fields[0]} {fields[1]}")
            elif kind == "on" and fields[2] > 0:
                channel, key, velocity = fields
                if (channel, key) in sounding:
                    reading.faults.append(f"fault track {track_index} tick {tick}: note-on of sounding key {key}")
                sounding[(channel, key)] = (tick, velocity)
            elif kind in ("on", "off"):
                channel, key = fields[0], fields[1]
                if (channel, key) not in sounding:
                    reading.faults.append(f"fault track {track_index} tick {tick}: note-off of silent key {key}")
                    continue
                start, velocity = sounding.pop((channel, key))
                notes.append((track_index, start, channel, key, velocity, tick - start))
        for (channel, key), (start, velocity) in sounding.items():
            notes.append((track_index, start, channel, key, velocity, None))
    # Across tracks, one channel sounds each key once at a time, and never for no time.
    by_key = {}
    for note in notes:
        by_key.setdefault((note[2], note[3]), []).append(note)
    for (channel, key), same in by_key.items():
        same.sort(key=lambda note: note[1])
        for earlier, later in zip(same, same[1:]):
            if earlier[5] is None or earlier[1] + earlier[5] > later[1]:
                reading.faults.append(f"fault channel {channel} key {key}: notes at {earlier[1]} and {later[1]} overlap")
        for note in same:
            if note[5] == 0:
                reading.faults.append(f"fault channel {channel} key {key}: note at {note[1]} lasts no time")
    lines = [f"note {t} {start} {channel} {key} {velocity} {'open' if length is None else length}"
             for t, start, channel, key, velocity, length in notes]
    return sorted(programs) + sorted(lines)


def report(path, name, reading):
    lines = [f"file {path}", f"reader {name}", f"tracks {len(reading.tracks)}"]
    for track_index, events in enumerate(reading.tracks):
        for tick, kind, fields in events:
            values = "".join(f" {field}" for field in fields)
            if kind == "title":
                lines.append(f"title {track_index}{values}")
            elif kind in ("tempo", "time", "key", "end"):
                lines.append(f"{kind} {track_index} {tick}{values}")
    lines += pair_notes(reading)
    lines += reading.faults
    print("\n".join(lines))


def read_with_mido(path):
    reading = Reading()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        midi = mido.MidiFile(path)
    if midi.type != 1 or midi.ticks_per_beat != 48:
        reading.faults.append(f"fault format {midi.type} division {midi.ticks_per_beat}")
    for track in midi.tracks:
        events, tick = [], 0
        for position, message in enumerate(track):
            tick += message.time
            kind = message.type
            if kind == "track_name":
                events.append((tick, "title", [message.name.encode("latin-1").hex()]))
            elif kind == "set_tempo":
                events.append((tick, "tempo", [message.tempo]))
            elif kind == "time_signature":
                power = message.denominator.bit_length() - 1
                events.append((tick, "time", [message.numerator, power, message.clocks_per_click,
                                              message.notated_32nd_notes_per_beat]))
            elif kind == "key_signature":
                if message.key not in MAJOR_KEY_SHARPS:
                    reading.faults.append(f"fault key {message.key}")
                events.append((tick, "key", [MAJOR_KEY_SHARPS.get(message.key)]))
            elif kind == "end_of_track":
                if position != len(track) - 1:
                    reading.faults.append("fault end-of-track before the end of its track")
                events.append((tick, "end", []))
            elif kind == "program_change":
                events.append((tick, "program", [message.channel, message.program]))
            elif kind == "note_on":
                events.append((tick, "on", [message.channel, message.note, message.velocity]))
            elif kind == "note_off":
                events.append((tick, "off", [message.channel, message.note]))
            else:
                reading.faults.append(f"fault unexpected {kind}")
        reading.tracks.append(events)
    return reading


def csv_fields(line):
    """Splits a midicsv line; a quoted text comes back as its bytes."""
    fields, i = [], 0
    while i < len(line):
        while i < len(line) and line[i] == " ":
            i += 1
        if line.startswith('"', i):
            text, i = bytearray(), i + 1
            while i < len(line):
                if line[i] == '"' and line.startswith('""', i):
                    text.append(ord('"'))
                    i += 2
                elif line[i] == '"':
                    i += 1
                    break
                elif line[i] == "\\" and line[i + 1] == "\\":
                    text.append(ord("\\"))
                    i += 2
                elif line[i] == "\\":
                    text.append(int(line[i + 1:i + 4], 8))
                    i += 4
                else:
                    text.append(ord(line[i]))
                    i += 1
            fields.append(bytes(text))
            i = line.find(",", i)
            i = len(line) if i < 0 else i + 1
        else:
            end = line.find(",", i)
            end = len(line) if end < 0 else end
            fields.append(line[i:end].strip())
            i = end + 1
    return fields


def read_with_midicsv(path):
    reading = Reading()
    declared_tracks = 0
    done = subprocess.run(["midicsv", path], capture_output=True)
    if done.returncode != 0 or done.stderr:
        reading.faults.append(f"fault midicsv status {done.returncode}: {done.stderr.decode('latin-1').strip()}")
    for line in done.stdout.decode("latin-1").splitlines():
        fields = csv_fields(line)
        track, tick, kind = int(fields[0]), int(fields[1]), fields[2]
        if kind == "Header":
            if fields[3] != "1" or fields[5] != "48":
                reading.faults.append(f"fault format {fields[3]} division {fields[5]}")
            declared_tracks = int(fields[4])
            continue
        if kind == "End_of_file":
            if declared_tracks != len(reading.tracks):
                reading.faults.append(f"fault {declared_tracks} tracks declared, {len(reading.tracks)} found")
            continue
        if kind == "Start_track":
            reading.tracks.append([])
            if track != len(reading.tracks):
                reading.faults.append(f"fault track {track} out of order")
            continue
        events = reading.tracks[-1]
        if kind == "Title_t":
            events.append((tick, "title", [fields[3].hex()]))
        elif kind == "Tempo":
            events.append((tick, "tempo", [int(fields[3])]))
        elif kind == "Time_signature":
            events.append((tick, "time", [int(field) for field in fields[3:7]]))
        elif kind == "Key_signature":
            if fields[4] != b"major":
                reading.faults.append(f"fault key {fields[4]}")
            events.append((tick, "key", [int(fields[3])]))
        elif kind == "End_track":
            events.append((tick, "end", []))
        elif kind == "Program_c":
            events.append((tick, "program", [int(fields[3]), int(fields[4])]))
        elif kind == "Note_on_c":
            events.append((tick, "on", [int(field) for field in fields[3:6]]))
        elif kind == "Note_off_c":
            events.append((tick, "off", [int(fields[3]), int(fields[4])]))
        else:
            reading.faults.append(f"fault unexpected {kind}")
    for events in reading.tracks:
        if not events or events[-1][1] != "end" or sum(kind == "end" for _, kind, _ in events) != 1:
            reading.faults.append("fault a track does not end with its one end-of-track")
    return reading


def main():
    for path in sys.stdin.read().splitlines():
        for name, read in (("mido", read_with_mido), ("midicsv", read_with_midicsv)):
            try:
                reading = read(path)
            except Exception as problem:  # any complaint of a reader fails the file
                reading = Reading()
                reading.faults.append(f"fault {name} refused the file: {type(problem).__name__}: {problem}")
            report(path, name, reading)


if __name__ == "__main__":
    main()
