"""Helpers for the tests of `sngtool import`, written apart from the importer with mido.

    import_checks.py rule MIDI GRID    prints the notes of the note rule, computed here
                                       from the file, and each channel's first program:
                                           note START END CHANNEL KEY
                                           program CHANNEL PROGRAM
    import_checks.py generate DIR      writes the generated MIDI files of the tests to DIR

The note rule: a note-on of velocity > 0 starts a note; a note-off, or a note-on of
velocity 0, ends the sounding note of that channel and key in that track; a second
note-on of a sounding key ends it there and starts a new one; a note still sounding at
the end of its track ends there. Start and end go to 48 ticks per quarter note, rounded
to the nearest multiple of the grid, halves up; a note that rounds to no length lasts one
grid step. Then per channel and key a note ends where the next one starts, at the
latest, and one left with no length is left out.
"""
import os
import sys

import mido


def grid_tick(tick, division, grid):
    return (2 * 48 * tick + division * grid) // (2 * division * grid) * grid


def rule(path, grid):
    midi = mido.MidiFile(path)
    division = midi.ticks_per_beat
    sounded = []  # [start, end, channel, key]
    programs = {}  # channel -> (tick, program)
    for track in midi.tracks:
        tick, sounding = 0, {}
        for message in track:
            tick += message.time
            if message.type == "end_of_track":
                break
            if message.type == "program_change":
                if message.channel not in programs or tick < programs[message.channel][0]:
                    programs[message.channel] = (tick, message.program)
            elif message.type in ("note_on", "note_off"):
                key = (message.channel, message.note)
                if key in sounding:
                    sounded[sounding.pop(key)][1] = tick
                if message.type == "note_on" and message.velocity > 0:
                    sounding[key] = len(sounded)
                    sounded.append([tick, None, message.channel, message.note])
        for index in sounding.values():
            sounded[index][1] = tick
    by_key = {}
    for order, (start, end, channel, key) in enumerate(sounded):
        q_start, q_end = grid_tick(start, division, grid), grid_tick(end, division, grid)
        if q_end <= q_start:
            q_end = q_start + grid
        by_key.setdefault((channel, key), []).append((q_start, start, order, q_end))
    notes = []
    for (channel, key), same in by_key.items():
        same.sort()
        for i, (q_start, _, _, q_end) in enumerate(same):
            if i + 1 < len(same):
                q_end = min(q_end, same[i + 1][0])
            if q_end > q_start:
                notes.append((q_start, q_end, channel, key))
    for note in sorted(notes):
        print("note %d %d %d %d" % note)
    for channel, (_, program) in sorted(programs.items()):
        print("program %d %d" % (channel, program))


def note(track, channel, key, start, length, velocity=80):
    """Absolute-time messages of one note."""
    track.append((start, mido.Message("note_on", channel=channel, note=key, velocity=velocity)))
    track.append((start + length, mido.Message("note_off", channel=channel, note=key, velocity=0)))


def save(path, file_type, division, tracks):
    """Writes tracks of (absolute tick, message) pairs; note-offs sort before note-ons at one tick."""
    midi = mido.MidiFile(type=file_type, ticks_per_beat=division)
    for events in tracks:
        track = mido.MidiTrack()
        order = {"note_off": 0}
        events = sorted(enumerate(events), key=lambda e: (e[1][0], order.get(e[1][1].type, 1), e[0]))
        last = 0
        for _, (tick, message) in events:
            track.append(message.copy(time=tick - last))
            last = tick
        midi.tracks.append(track)
    midi.save(path)


def meta(kind, **fields):
    return mido.MetaMessage(kind, **fields)


def generate(folder):
    # Tempo changes: 120, 90 and 300 beats per minute (a tempo token holds 255), 3/4, E minor.
    conductor = [(0, meta("set_tempo", tempo=500000)), (0, meta("time_signature", numerator=3, denominator=4)),
                 (0, meta("key_signature", key="Em")), (288 * 2, meta("set_tempo", tempo=666667)),
                 (288 * 4, meta("set_tempo", tempo=200000))]
    lead = [(0, meta("track_name", name="Lead")), (0, mido.Message("program_change", channel=0, program=40))]
    bass = [(0, meta("track_name", name="Bass")), (0, mido.Message("program_change", channel=1, program=33))]
    for i in range(24):
        note(lead, 0, 64 + i % 7, 96 * i, 96)
    for i in range(8):
        note(bass, 1, 40 + i % 3, 288 * i, 192)
    save(os.path.join(folder, "tempo_changes.mid"), 1, 96, [conductor, lead, bass])

    # Format 0 at 480: three channels in one track, sixteenths, triplets and chords.
    events = [(0, meta("track_name", name="Format Zero")), (0, meta("set_tempo", tempo=400000)),
              (0, mido.Message("program_change", channel=0, program=0)),
              (0, mido.Message("program_change", channel=2, program=73))]
    for i in range(32):
        note(events, 0, 60 + i % 12, 120 * i, 120)
    for i in range(12):
        note(events, 2, 72 + i % 5, 160 * i, 160)
    for bar in range(2):
        for key in (48, 52, 55):
            note(events, 0, key - 12, 1920 * bar, 1920)
        note(events, 9, 36, 1920 * bar, 60)
        note(events, 9, 42, 1920 * bar + 960, 60)
    save(os.path.join(folder, "format0.mid"), 0, 480, [events])

    # Division 960: notes at tick 0, thirty-seconds, dotted notes and a note of one tick.
    events = [(0, meta("time_signature", numerator=6, denominator=8))]
    note(events, 0, 60, 0, 1)
    note(events, 0, 62, 0, 120)
    for i in range(8):
        note(events, 0, 64 + i, 120 * i, 120)
    note(events, 0, 72, 960, 1440)
    note(events, 0, 74, 2400, 480)
    note(events, 3, 50, 0, 2880)
    save(os.path.join(folder, "division960.mid"), 1, 960, [events])

    # Overlapping notes of one key, in one track and across two tracks on one channel, a
    # note-off of a silent key, and a note-on of velocity 0 as a note-off.
    first = [(0, mido.Message("note_on", channel=0, note=60, velocity=90)),
             (60, mido.Message("note_on", channel=0, note=60, velocity=70)),
             (180, mido.Message("note_off", channel=0, note=60)),
             (200, mido.Message("note_off", channel=0, note=61)),
             (240, mido.Message("note_on", channel=0, note=62, velocity=80)),
             (300, mido.Message("note_on", channel=0, note=62, velocity=0))]
    second = [(30, mido.Message("note_on", channel=0, note=60, velocity=100)),
              (150, mido.Message("note_off", channel=0, note=60)),
              (120, mido.Message("note_on", channel=0, note=64, velocity=60)),
              (480, mido.Message("note_off", channel=0, note=64))]
    save(os.path.join(folder, "overlaps.mid"), 1, 120, [first, second])

    # More than 16 voices: a chord of 20 keys under a moving melody.
    events = []
    for key in range(40, 60):
        note(events, 0, key, 0, 384)
    for i in range(8):
        note(events, 1, 72 + i, 48 * i, 48, 110)
    note(events, 1, 84, 384, 96)
    save(os.path.join(folder, "voices.mid"), 1, 96, [events])

    # A note that never ends: it ends with its track.
    events = [(0, mido.Message("note_on", channel=0, note=60, velocity=80))]
    note(events, 0, 64, 0, 96)
    events.append((96 * 6, meta("end_of_track")))
    save(os.path.join(folder, "never_ends.mid"), 1, 96, [events])

    # Empty tracks around the one that plays, one of them only named.
    playing = []
    for i in range(4):
        note(playing, 0, 60 + i, 96 * i, 96)
    save(os.path.join(folder, "empty_tracks.mid"), 1, 96,
         [[], [(0, meta("track_name", name="Nothing"))], playing, []])

    # All 16 channels, each with its own number of notes, and channel 3 on program 127.
    tracks = []
    for channel in range(16):
        events = [(0, mido.Message("program_change", channel=channel, program=127 if channel == 3 else channel * 5))]
        for i in range(channel + 2):
            note(events, channel, 50 + channel, 96 * i, 48)
        tracks.append(events)
    save(os.path.join(folder, "channels16.mid"), 1, 96, tracks)

    # Meters without a token: 7/8 and 12/8, then 4/4; F sharp minor.
    conductor = [(0, meta("time_signature", numerator=7, denominator=8)), (0, meta("key_signature", key="F#m")),
                 (336 * 2, meta("time_signature", numerator=12, denominator=8)),
                 (336 * 2 + 576, meta("time_signature", numerator=4, denominator=4))]
    events = []
    for i in range(30):
        note(events, 0, 66 + i % 5, 48 * i, 48)
    save(os.path.join(folder, "odd_meter.mid"), 1, 96, [conductor, events])

    # Notes off the grid of 4, for a grid of 1: some lengths no table sum fills.
    events = []
    for i, start in enumerate((0, 1, 3, 10, 13, 20, 50, 53, 60, 71, 96)):
        note(events, 0, 60 + i, start, 5 + i)
    save(os.path.join(folder, "odd_ticks.mid"), 1, 48, [events])

    # No notes at all.
    save(os.path.join(folder, "no_notes.mid"), 1, 96, [[(0, meta("set_tempo", tempo=600000))]])


def main():
    if sys.argv[1] == "rule":
        rule(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "generate":
        generate(sys.argv[2])
    else:
        sys.exit("usage: import_checks.py rule MIDI GRID | generate DIR")


if __name__ == "__main__":
    main()
