"""Reads the piano rolls of sngtool roll with an XML parser and compares their notes
with what the programs play, read by other means.

Takes jobs one a line on standard input:

    songtest SVG MIDI     the notes of the MIDI file (sngtool midi of the same song), read with mido
    songsim SVG TRACE     the NOTE ON lines of songsim's trace of the same song

and prints, for each job, "ok SVG" or "fault SVG: what differs". The SVG must be well formed.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

import mido

SVG = "{http://www.w3.org/2000/svg}"
NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def note_rects(path):
    root = ElementTree.parse(path).getroot()
    rects = []
    for rect in root.iter(SVG + "rect"):
        if "note" not in rect.get("class", "").split():
            continue
        title = rect.find(SVG + "title")
        if title is None or not title.text:
            raise ValueError("a note without its tooltip")
        rects.append((int(rect.get("data-track")), int(rect.get("data-key")), int(rect.get("data-start")),
                      int(rect.get("data-end")), rect.get("data-open") == "true"))
    return rects


def midi_notes(midi):
    """(index, key, start, end or None) of every note of a MIDI file (a path or a
    mido.MidiFile), paired per track; the tracks that hold notes are numbered from 1 in
    file order."""
    notes, index = [], 0
    for track in (midi if isinstance(midi, mido.MidiFile) else mido.MidiFile(midi)).tracks:
        if any(message.type == "note_on" and message.velocity > 0 for message in track):
            index += 1
        tick, sounding = 0, {}
        for message in track:
            tick += message.time
            if message.type == "note_on" and message.velocity > 0:
                sounding[(message.channel, message.note)] = tick
            elif message.type in ("note_on", "note_off") and (message.channel, message.note) in sounding:
                notes.append((index, message.note, sounding.pop((message.channel, message.note)), tick))
        notes += [(index, key, start, None) for (channel, key), start in sounding.items()]
    return notes


def compare_songtest(svg, midi):
    rects = note_rects(svg)
    # The file holds one track per song track, in the order of their numbers.
    order = {track: index + 1 for index, track in enumerate(sorted({rect[0] for rect in rects}))}
    drawn = sorted((order[t], key, start, None if is_open else end) for t, key, start, end, is_open in rects)
    played = sorted(midi_notes(midi), key=lambda n: (n[0], n[1], n[2], -1 if n[3] is None else n[3]))
    drawn.sort(key=lambda n: (n[0], n[1], n[2], -1 if n[3] is None else n[3]))
    if drawn != played:
        extra = [n for n in drawn if n not in played][:3]
        missing = [n for n in played if n not in drawn][:3]
        return f"{len(drawn)} notes drawn, {len(played)} in the file; drawn only {extra}, in the file only {missing}"
    return None


def compare_songsim(svg, trace):
    rects = note_rects(svg)
    starts, playing, ticks = [], False, 0
    with open(trace, encoding="latin-1") as lines:
        for line in lines:
            if line.startswith("************************Play Song"):
                playing = True
            elif line.startswith("******** Ticks = "):
                ticks += 1
            match = re.match(r">>>>NOTE ON ([A-G]#?\d+):Track:(-?\d+)@Vel", line)
            if match:
                starts.append((playing and ticks + 1 or 0, match.group(1), int(match.group(2)) + 1))
    drawn = [(start, NOTE_NAMES[key % 12] + str(key // 12), track) for track, key, start, end, _ in rects]
    if sorted(drawn) != sorted(starts):
        return f"{len(drawn)} notes drawn, {len(starts)} NOTE ON lines"
    if any(end < start for _, _, start, end, _ in rects):
        return "a note ends before it starts"
    return None


def main():
    for job in sys.stdin.read().splitlines():
        program, svg, other = job.split(" ")
        try:
            problem = compare_songtest(svg, other) if program == "songtest" else compare_songsim(svg, other)
        except (ElementTree.ParseError, ValueError, TypeError) as error:
            problem = f"unreadable: {error}"
        print(f"ok {svg}" if problem is None else f"fault {svg}: {problem}")


if __name__ == "__main__":
    main()
