"""Any bytes through every entry point of the module: random bytes, songs, texts and
MIDI files cut short or with bytes changed. Each call gives its answer or raises
songkit.Error; the interpreter runs in a process of its own, so that a crash is seen
as the failure it is."""
import os
import subprocess
import sys
import textwrap

from conftest import EXAMPLES, PLANETBLUPI

SCRIPT = textwrap.dedent("""
    import random, sys, tempfile, pathlib
    import songkit

    examples, midi_path = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    rng = random.Random(20261217)
    song = (examples / "prelude.sng").read_bytes()
    text = (examples / "entertan.txt").read_bytes()
    midi = midi_path.read_bytes()[:6000]

    def changed(data, count):
        data = bytearray(data)
        for _ in range(count):
            data[rng.randrange(len(data))] = rng.randrange(256)
        return bytes(data)

    inputs = [bytes(rng.randrange(256) for _ in range(rng.randrange(2000))) for _ in range(120)]
    inputs += [b"", b"\\0", b"MThd", b"MThd\\0\\0\\0\\6", b"song-end\\n", b"\\xff" * 600]
    for whole in (song, text, midi):
        inputs += [whole[:rng.randrange(len(whole))] for _ in range(25)]
        inputs += [changed(whole, rng.randrange(1, 12)) for _ in range(25)]

    def attempt(call, *args, **options):
        try:
            call(*args, **options)
        except songkit.Error:
            pass

    folder = pathlib.Path(tempfile.mkdtemp())
    for index, data in enumerate(inputs):
        s = songkit.Song(data)
        s.text()
        attempt(s.midi)
        for program in ("both", "songsim", "songtest"):
            for problem in s.check(program):
                problem.as_dict()
        for program in ("songtest", "songsim"):
            s.notes(program)
            attempt(s.roll, program)
            s.trace(program, "x")
        attempt(songkit.Song.assemble, data.decode("utf-8", "surrogateescape"))
        attempt(songkit.Song.assemble, data.decode("latin-1"))
        mode = ("automatic", "both", "songtest", "songsim")[index % 4]
        attempt(songkit.Song.import_midi, data, mode=mode, grid=1 + index % 13, title="t" * (index % 40))
        for name in ("in.sng", "in.txt", "in.mid", "in"):
            (folder / name).write_bytes(data)
            attempt(songkit.Song.read, folder / name)
    print("ok", len(inputs))
""")


def test_any_bytes_through_every_entry_point_leave_the_interpreter_standing():
    run = subprocess.run([sys.executable, "-c", SCRIPT, str(EXAMPLES), str(PLANETBLUPI[0])],
                         capture_output=True, timeout=550, env=os.environ)
    assert run.returncode == 0, f"status {run.returncode}\n{run.stderr.decode(errors='replace')[-4000:]}"
    assert run.stdout.startswith(b"ok ")
