"""The README's Python example, as it stands in examples/python/, run with the module of
an install (cmake --install into a folder of the test's own) on a folder of songs, song
texts, a MIDI file and inputs that cannot be read: it must print the problems sngtool
check finds and the notes per track of sngtool roll's picture."""
import collections
import json
import os
import pathlib
import shutil
import subprocess
import sys

from conftest import EXAMPLES, PLANETBLUPI, PROJECT, output_of, rect_notes, sngtool

EXAMPLE = PROJECT / "examples" / "python" / "song_report.py"
FAULTY_TEXT = ('title "Faulty"\ntrack 1 "Piano" channel 0 octave 3 patch 1 on\n'
               "C5 quarter track 1 tie-end\n--\ntempo 0\nC5 quarter track 15\n--\nsong-end\n")


def test_the_readme_shows_the_example():
    readme = (PROJECT / "README.md").read_text()
    section = readme.index("\n## Using the library from Python\n")
    assert readme.find("```python\n" + EXAMPLE.read_text() + "```\n", section) > section


def expected_report(path, folder):
    """What the example prints for one input, from sngtool's own answers."""
    if path.is_dir():
        return [f"{path.name}: cannot be read: [Errno 21] Is a directory: {str(path)!r}"]
    song = path
    if path.suffix == ".mid":
        song = folder.parent / (path.stem + ".sng")
        output_of("import", path, "-o", song)
    elif path.suffix == ".txt":
        _, err, status = sngtool("asm", path, "-o", os.devnull)
        if status != 0:
            return [f"{path.name}: cannot be read: {err.decode().strip()}"]
    out, _, _ = sngtool("check", song, "--json")
    lines = [f"{path.name}:"]
    for problem in json.loads(out)["problems"]:
        line = "-" if problem["line"] is None else problem["line"]
        lines.append(f"  line {line}: {problem['level']}: {problem['program']}: {problem['message']}")
    counts = collections.Counter(note[0] for note in rect_notes(output_of("roll", song, "-o", "-")))
    lines += [f"  track {track}: {count} notes" for track, count in sorted(counts.items())]
    return lines


def test_the_example_prints_what_sngtool_finds_with_an_installed_module(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["BUILD_DIR"], "--prefix", prefix],
                   check=True, capture_output=True)
    folder = tmp_path / "songs"
    folder.mkdir()
    for name in ("entertan.sng", "prelude.sng", "prelude.txt"):
        shutil.copy(EXAMPLES / name, folder)
    (folder / "faulty.txt").write_text(FAULTY_TEXT)
    (folder / "faulty.sng").write_bytes(output_of("asm", folder / "faulty.txt", "-o", "-"))
    (folder / "broken.txt").write_text("title \"x\"\nC5 quarter track 1\nbogus\n")
    shutil.copy(PLANETBLUPI[6], folder / "blupi.mid")
    (folder / "folder.sng").mkdir()
    (folder / "notes.csv").write_text("not a song\n")

    environment = dict(os.environ, PYTHONPATH=str(prefix / "lib" / "python3" / "dist-packages"))
    where = subprocess.run([sys.executable, "-c", "import songkit; print(songkit.__file__)"], env=environment,
                           capture_output=True, text=True, check=True)
    assert where.stdout.startswith(str(prefix)), where.stdout
    run = subprocess.run([sys.executable, EXAMPLE, folder], env=environment, capture_output=True, text=True,
                         timeout=300)
    assert run.returncode == 0, run.stderr
    expected = []
    for path in sorted(path for path in folder.iterdir() if path.suffix != ".csv"):
        expected += expected_report(path, folder)
    assert run.stdout.splitlines() == expected
    # The text's problems stand on its own lines, the song's on those of its disassembly.
    assert "faulty.txt:\n  line 3: error: songsim: " in run.stdout
    assert "faulty.sng:\n  line 18: error: songsim: " in run.stdout
