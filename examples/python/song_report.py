#!/usr/bin/python3
"""Prints the problems of every song in a folder (songs, song texts and MIDI files) and
how many notes each track plays, the songs worked on by threads at once."""
import concurrent.futures
import pathlib
import sys

import numpy
import songkit


def report(path):
    try:
        song = songkit.Song.read(path)
    except (songkit.Error, OSError) as error:
        return f"{path.name}: cannot be read: {error}"
    lines = [f"{path.name}:"]
    for problem in song.check():
        line = "-" if problem.line is None else problem.line
        lines.append(f"  line {line}: {problem.level}: {problem.program}: {problem.message}")
    notes = song.notes()
    tracks, counts = numpy.unique(notes["track"], return_counts=True)
    for track, count in zip(tracks, counts):
        lines.append(f"  track {track}: {count} notes")
    return "\n".join(lines)


folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
kinds = (".sng", ".txt", ".mid", ".midi")
songs = sorted(path for path in folder.iterdir() if path.suffix.lower() in kinds)
with concurrent.futures.ThreadPoolExecutor() as pool:
    for text in pool.map(report, songs):
        print(text)
