"""The module against sngtool, run as a program, on the same songs: the examples and
their texts, a text whose lines are not those of its disassembly, songs of the C++ tests'
generator (as songs and as texts), and songs imported from Debian's planetblupi MIDI
files. Each answer must be what the command writes, byte for byte."""
import io
import itertools
import shutil

import mido
import pytest
import read_rolls

import songkit
from conftest import (EXAMPLES, PLANETBLUPI, PROGRAMS, check_json, output_of, rect_notes, sngtool,
                      without_address)

# Comments, blank lines and header lines in another order: the problems' lines are the
# text's own, not those of the song's disassembly.
COMMENTED_TEXT = """# A tune with problems, for the check's lines.

track 2 "Bass" channel 1 octave 3 patch 33 on
title "Faulty"
track 1 "Piano" channel 0 octave 3 patch 1 on

tempo 0          # a tempo of 0
C5 quarter track 1 tie-end   # continues nothing
--
C5 quarter track 15
E5 eighth track 2
--
song-end
"""

IMPORT_OPTIONS = [
    {},
    {"mode": "both"},
    {"mode": "songsim", "grid": 3},
    {"mode": "songtest", "title": "Blupi \u00e9t\u00e9"},
    {"grid": 12},
]


@pytest.fixture(scope="module")
def corpus(generated, tmp_path_factory):
    """The files the tests read, each by its own name: songs and song texts."""
    folder = tmp_path_factory.mktemp("corpus")
    files = [EXAMPLES / name for name in ("entertan.sng", "prelude.sng", "entertan.txt", "prelude.txt")]
    (folder / "commented.txt").write_text(COMMENTED_TEXT)
    files.append(folder / "commented.txt")
    files += generated
    for song in generated[:8]:
        text = folder / (song.stem + ".txt")
        text.write_bytes(output_of("disasm", song, "-o", "-"))
        files.append(text)
    for midi in PLANETBLUPI[:3]:
        song = folder / (midi.stem + ".sng")
        output_of("import", midi, "-o", song)
        files.append(song)
    return files


@pytest.fixture(scope="module")
def songs(corpus):
    return {path: songkit.Song.read(path) for path in corpus}


def test_read_takes_each_file_as_the_commands_do(songs, tmp_path):
    for path, song in songs.items():
        if path.suffix == ".txt":
            assert song.data == output_of("asm", path, "-o", "-"), path
        else:
            assert song.data == path.read_bytes(), path
        assert song.import_report == []


def test_text_and_midi_are_those_of_disasm_and_midi(songs, tmp_path):
    for path, song in songs.items():
        song_file = tmp_path / "song.sng"
        song_file.write_bytes(song.data)
        assert song.text().encode() == output_of("disasm", song_file, "-o", "-"), path
        out, err, status = sngtool("midi", song_file, "-o", "-")
        if status == 0:
            assert song.midi() == out, path
        else:
            with pytest.raises(songkit.Error) as raised:
                song.midi()
            assert f"{song_file}: {raised.value}\n" in err.decode(), path


def test_check_lists_what_check_json_lists(songs):
    for index, (path, song) in enumerate(songs.items()):
        programs = ("both", "songsim", "songtest") if index < 20 or path.suffix == ".txt" else ("both",)
        for program in programs:
            problems = song.check(program)
            assert [problem.as_dict() for problem in problems] == check_json(path, program), (path, program)
            for problem, expected in zip(problems, check_json(path, program)):
                assert (problem.kind, problem.level, problem.program, problem.offset, problem.line,
                        problem.message) == tuple(expected[key] for key in
                                                  ("kind", "level", "program", "offset", "line", "message"))
    assert any(problem.line is not None and problem.line > 1 for problem in songs[next(iter(
        p for p in songs if p.name == "commented.txt"))].check())


def test_roll_and_notes_are_the_rolls_of_roll(songs):
    for path, song in songs.items():
        for program in PROGRAMS:
            svg = output_of("roll", path, "--for", program, "-o", "-").decode()
            assert song.roll(program) == svg, (path, program)
            notes = song.notes(program)
            assert notes.dtype.names == ("track", "key", "start", "end", "open")
            assert [tuple(row.item()) for row in notes] == rect_notes(svg), (path, program)


def test_traces_are_those_of_trace(songs):
    for index, (path, song) in enumerate(songs.items()):
        for program in PROGRAMS:
            argument = ["--argument", path.stem] if program == "songtest" and index % 2 else []
            out, err, status = sngtool("trace", path, "--for", program, *argument, "-o", "-")
            trace = song.trace(program, path.stem if argument else None)
            assert (without_address(trace.stdout), trace.stderr, trace.status) == \
                (without_address(out), err, status), (path, program)


def test_midi_as_mido_reads_it_holds_the_notes_songtest_plays(songs):
    """As the README shows it: mido reads song.midi() from a BytesIO."""
    for path, song in itertools.islice(songs.items(), 30):
        try:
            data = song.midi()
        except songkit.Error:
            continue
        midi = mido.MidiFile(file=io.BytesIO(data))
        played = [(key, start, end) for _, key, start, end in read_rolls.midi_notes(midi)]
        notes = [(int(row["key"]), int(row["start"]), None if row["open"] else int(row["end"]))
                 for row in song.notes("songtest")]
        key = lambda note: (note[0], note[1], -1 if note[2] is None else note[2])  # noqa: E731
        assert sorted(played, key=key) == sorted(notes, key=key), path


@pytest.mark.parametrize("midi", PLANETBLUPI, ids=lambda path: path.name)
def test_import_midi_is_sngtool_import_with_the_same_options(midi):
    data = midi.read_bytes()
    for options in IMPORT_OPTIONS:
        arguments = []
        if "mode" in options:
            arguments += ["--for", options["mode"]]
        if "grid" in options:
            arguments += ["--grid", options["grid"]]
        if "title" in options:
            arguments += ["--title", options["title"]]
        out, err, status = sngtool("import", midi, "-o", "-", *arguments)
        assert status == 0, err
        song = songkit.Song.import_midi(data, file_title=midi.stem, **options)
        assert song.data == out, options
        assert song.import_report == err.decode().splitlines(), options


def test_read_imports_a_midi_file_as_import_does_by_default(tmp_path):
    midi = PLANETBLUPI[4]
    for name in ("Blupi Theme.MID", "blupi.midi", "no-extension"):
        copy = tmp_path / name
        shutil.copy(midi, copy)
        out, err, _ = sngtool("import", copy, "-o", "-")
        song = songkit.Song.read(copy)
        assert (song.data, song.import_report) == (out, err.decode().splitlines()), name


def test_a_file_that_cannot_be_imported_fails_as_import_does(tmp_path):
    cases = {
        "truncated.mid": PLANETBLUPI[0].read_bytes()[:200],
        "format2.mid": bytes.fromhex("4d546864000000060002000100604d54726b00000004") + bytes([0, 0xFF, 0x2F, 0]),
        "no-notes.mid": bytes.fromhex("4d546864000000060000000100304d54726b0000000400ff2f00"),
    }
    for name, data in cases.items():
        path = tmp_path / name
        path.write_bytes(data)
        out, err, status = sngtool("import", path, "-o", "-")
        lines = err.decode().splitlines()
        if status == 0:
            assert songkit.Song.read(path).data == out, name
            continue
        with pytest.raises(songkit.MidiError) as read:
            songkit.Song.read(path)
        assert str(read.value) == lines[-1], name
        assert read.value.report == lines[:-1], name
        with pytest.raises(songkit.MidiError) as imported:
            songkit.Song.import_midi(data)
        assert f"{path}: {imported.value.message}" == lines[-1], name
        assert str(imported.value) == imported.value.message
