"""The module's errors: faults in texts and MIDI files with their places, files that
cannot be read or are larger than the commands read, each said as the commands say it;
and bad arguments, which raise TypeError or ValueError with a clear message."""
import os
import pathlib

import pytest

import songkit
from conftest import EXAMPLES, PLANETBLUPI, sngtool

PRELUDE = songkit.Song.read(EXAMPLES / "prelude.sng")


def test_the_errors_are_value_errors():
    assert issubclass(songkit.Error, ValueError)
    assert issubclass(songkit.TextError, songkit.Error)
    assert issubclass(songkit.MidiError, songkit.Error)


@pytest.mark.parametrize("text, line", [
    ("", 1),
    ('title "x"\nbogus\n', 2),
    ('title "x"\ntrack 1 "P" channel 0 octave 3 patch 1 on\n\nC5 quarter track 1\n--\nC5 quarter track 99\n', 6),
    ("title \"\x1b]0;owned\x07\"\ntempo 300\n", 2),
])
def test_a_fault_in_a_text_is_a_text_error_at_its_line(text, line, tmp_path):
    with pytest.raises(songkit.TextError) as raised:
        songkit.Song.assemble(text)
    assert raised.value.line == line
    assert str(raised.value) == f"line {line}: {raised.value.message}"
    # Read from a file, it is said as the command says it.
    path = tmp_path / "faulty.txt"
    path.write_text(text)
    _, err, status = sngtool("asm", path, "-o", "-")
    assert status == 1
    with pytest.raises(songkit.TextError) as read:
        songkit.Song.read(path)
    assert (read.value.line, read.value.message) == (line, raised.value.message)
    assert f"{read.value}\n" == err.decode()


def test_a_midi_file_that_cannot_be_read_is_a_midi_error_at_its_offset():
    data = PLANETBLUPI[0].read_bytes()
    for cut in (0, 3, 14, 30, 200):
        with pytest.raises(songkit.MidiError) as raised:
            songkit.Song.import_midi(data[:cut])
        assert raised.value.message.startswith("offset "), raised.value.message
        assert str(raised.value) == raised.value.message
        assert raised.value.report == []


def test_files_that_cannot_be_read_raise_os_errors(tmp_path):
    with pytest.raises(FileNotFoundError) as missing:
        songkit.Song.read(tmp_path / "missing.sng")
    assert missing.value.filename == str(tmp_path / "missing.sng")
    with pytest.raises(IsADirectoryError):
        songkit.Song.read(tmp_path)
    locked = tmp_path / "locked.sng"
    locked.write_bytes(b"x")
    locked.chmod(0)
    if os.geteuid() != 0:
        with pytest.raises(PermissionError):
            songkit.Song.read(locked)


@pytest.mark.parametrize("name, size, command", [
    ("big.mid", (256 << 20) + 1, "import"),
    ("big.txt", (1 << 30) + 1, "asm"),
    ("big.sng", 2146435072, "disasm"),
    # A name that tells nothing: read to the largest limit, then held to the kind's own.
    ("big", 2146435072, None),
])
def test_a_file_larger_than_the_commands_read_is_refused_as_they_refuse_it(name, size, command, tmp_path):
    path = tmp_path / name
    with open(path, "wb") as file:
        file.truncate(size)  # sparse: a regular file's size is looked up before it is read
    with pytest.raises(songkit.Error) as raised:
        songkit.Song.read(path)
    assert type(raised.value) is songkit.Error
    if command:
        _, err, status = sngtool(command, path, "-o", os.devnull)
        assert status == 1
        assert f"{raised.value}\n" == err.decode()
    else:
        assert str(raised.value) == f"{path}: larger than 2146435071 bytes"


def test_a_text_larger_than_a_text_may_be_is_refused_after_reading(tmp_path):
    # Named as nothing, with no NUL byte: read as a song may be, then refused as a text.
    path = tmp_path / "long-text"
    with open(path, "wb") as file:
        file.write(b"x" * ((1 << 30) + 1))
    try:
        with pytest.raises(songkit.Error) as raised:
            songkit.Song.read(path)
        assert str(raised.value) == f"{path}: larger than 1073741824 bytes"
    finally:
        path.unlink()


def test_a_name_that_tells_nothing_leaves_the_kind_to_the_bytes(tmp_path):
    for name, data in [("song", (EXAMPLES / "prelude.sng").read_bytes()),
                       ("text", (EXAMPLES / "prelude.txt").read_bytes()),
                       ("midi", PLANETBLUPI[1].read_bytes())]:
        (tmp_path / name).write_bytes(data)
    assert songkit.Song.read(tmp_path / "song").data == PRELUDE.data
    assert songkit.Song.read(str(tmp_path / "text").encode()).data == PRELUDE.data
    imported = songkit.Song.read(os.fspath(tmp_path / "midi"))
    assert imported.import_report[-1].startswith("imported ")
    # A .sng name is a song whatever its bytes, also a text's.
    (tmp_path / "text.SNG").write_bytes((EXAMPLES / "prelude.txt").read_bytes())
    assert songkit.Song.read(tmp_path / "text.SNG").data == (EXAMPLES / "prelude.txt").read_bytes()


BAD_ARGUMENTS = [
    (TypeError, "Song() takes bytes, not str (a song text goes to Song.assemble)", lambda: songkit.Song("title")),
    (TypeError, "Song() takes bytes, not bytearray", lambda: songkit.Song(bytearray(b"x"))),
    (TypeError, "Song.assemble takes a str, not bytes", lambda: songkit.Song.assemble(b"song-end")),
    (TypeError, "Song.import_midi takes bytes, not NoneType", lambda: songkit.Song.import_midi(None)),
    (TypeError, "grid takes an int, not float", lambda: songkit.Song.import_midi(b"", grid=4.0)),
    (TypeError, "grid takes an int, not bool", lambda: songkit.Song.import_midi(b"", grid=True)),
    (ValueError, "grid takes a whole number of ticks from 1 to 192, not 0", lambda: songkit.Song.import_midi(b"", grid=0)),
    (ValueError, "grid takes a whole number of ticks from 1 to 192, not 193",
     lambda: songkit.Song.import_midi(b"", grid=193)),
    (ValueError, "grid takes a whole number of ticks from 1 to 192, not 100000000000000000000",
     lambda: songkit.Song.import_midi(b"", grid=10**20)),
    (ValueError, "mode takes automatic, both, songtest or songsim, not 'all'",
     lambda: songkit.Song.import_midi(b"", mode="all")),
    (TypeError, "title takes a str, not int", lambda: songkit.Song.import_midi(b"", title=3)),
    (TypeError, "file_title takes a str, not NoneType", lambda: songkit.Song.import_midi(b"", file_title=None)),
    (ValueError, "program takes both, songsim or songtest, not 'songsin'", lambda: PRELUDE.check("songsin")),
    (ValueError, "program takes songsim or songtest, not 'both'", lambda: PRELUDE.notes("both")),
    (ValueError, "program takes songsim or songtest, not 'both'", lambda: PRELUDE.roll("both")),
    (ValueError, "program takes songsim or songtest, not '\\x1b[2J'", lambda: PRELUDE.trace("\x1b[2J")),
    (TypeError, "program takes a str, not NoneType", lambda: PRELUDE.trace(None)),
    (TypeError, "argument takes a str, not bytes", lambda: PRELUDE.trace("songtest", b"x")),
    (TypeError, "expected str, bytes or os.PathLike object, not int", lambda: songkit.Song.read(3)),
    (ValueError, "path holds a NUL byte", lambda: songkit.Song.read("a\0b.sng")),
]


@pytest.mark.parametrize("error, message, call", BAD_ARGUMENTS, ids=[case[1][:40] for case in BAD_ARGUMENTS])
def test_bad_arguments_raise_type_or_value_errors_that_say_what_is_wrong(error, message, call):
    with pytest.raises(error) as raised:
        call()
    assert type(raised.value) is error
    assert str(raised.value) == message


def test_a_missing_or_unknown_argument_is_a_type_error():
    for call in (lambda: PRELUDE.trace(), lambda: PRELUDE.check(programs="both"), lambda: songkit.Song()):
        with pytest.raises(TypeError):
            call()


def test_the_results_know_what_they_are():
    problem = songkit.Song(b"").check()[0]
    assert repr(problem).startswith("Problem(kind='no-song-end', level='error', program='both', offset=0, line=")
    assert problem == songkit.Song(b"").check()[0]
    assert problem != songkit.Song(b"x").check()[0]
    with pytest.raises(TypeError):
        hash(problem)
    assert repr(PRELUDE) == f"<songkit.Song of {len(PRELUDE.data)} bytes>"
    assert repr(PRELUDE.trace("songsim")).startswith("<songkit.Trace: status ")
    for made in (songkit.Problem, songkit.Trace):
        with pytest.raises(TypeError):
            made()


def test_help_reads_like_the_manual():
    for name in ("Song", "Problem", "Trace", "Error", "TextError", "MidiError"):
        assert getattr(songkit, name).__doc__, name
    for name in ("read", "assemble", "import_midi", "text", "midi", "check", "notes", "roll", "trace"):
        doc = getattr(songkit.Song, name).__doc__
        assert doc.startswith(name + "("), name
    assert "sngtool" in songkit.__doc__
    # The stubs declare what the module has.
    stubs = (pathlib.Path(songkit.__file__).parent / "songkit.pyi").read_text()
    for name in ("class Song", "def read", "def assemble", "def import_midi", "def text", "def midi", "def check",
                 "def notes", "def roll", "def trace", "class Problem", "def as_dict", "class Trace",
                 "class TextError", "class MidiError", "class Error"):
        assert name in stubs, name
