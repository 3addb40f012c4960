"""What the Python module's tests share: sngtool, run as a program, is the reading the
module is checked against; the songs are the examples, songs of the C++ tests' generator
and Debian's planetblupi MIDI files. CTest sets the environment (tests/python/CMakeLists.txt):
SNGTOOL, SONG_GENERATOR, CMAKE_COMMAND, BUILD_DIR, PROJECT_DIR, and PYTHONPATH to the
built module."""
import json
import os
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import pytest

SNGTOOL = os.environ["SNGTOOL"]
PROJECT = pathlib.Path(os.environ["PROJECT_DIR"])
EXAMPLES = PROJECT / "examples"
# The readers the command's own tests use, such as read_rolls.midi_notes.
sys.path.insert(0, str(PROJECT / "tests" / "sngtool"))
PLANETBLUPI = sorted(pathlib.Path("/usr/share/planetblupi/music").glob("*.mid"))
PROGRAMS = ("songtest", "songsim")
SVG = "{http://www.w3.org/2000/svg}"
ADDRESS_LINE = b"Event Buffer Address = "


def sngtool(*args, stdin=None, cwd=None):
    """sngtool's run: (stdout bytes, stderr bytes, status)."""
    run = subprocess.run([SNGTOOL, *map(str, args)], input=stdin, capture_output=True, cwd=cwd, timeout=300)
    return run.stdout, run.stderr, run.returncode


def output_of(*args, stdin=None):
    out, err, status = sngtool(*args, stdin=stdin)
    assert status == 0, f"sngtool {' '.join(map(str, args))}: status {status}: {err.decode(errors='replace')}"
    return out


def check_json(path, program="both"):
    """The problems `sngtool check --json` lists for the file, as parsed JSON objects."""
    out, _, _ = sngtool("check", path, "--json", "--for", program)
    return json.loads(out)["problems"]


def rect_notes(svg):
    """(track, key, start, end, open) of every rect.note of a roll, in its order."""
    root = ElementTree.fromstring(svg)
    return [(int(rect.get("data-track")), int(rect.get("data-key")), int(rect.get("data-start")),
             int(rect.get("data-end")), rect.get("data-open") == "true")
            for rect in root.iter(SVG + "rect") if "note" in rect.get("class", "").split()]


def without_address(trace):
    """songtest's trace without the event buffer's address, which differs from run to run."""
    return b"\n".join(line for line in trace.split(b"\n") if not line.startswith(ADDRESS_LINE))


def generate_songs(folder, seed, count):
    subprocess.run([os.environ["SONG_GENERATOR"], str(seed), str(count), str(folder)], check=True)
    return sorted(pathlib.Path(folder).glob("generated-*.sng"))


@pytest.fixture(scope="session")
def generated(tmp_path_factory):
    """Songs of the generator, clean and not, some cut short or plain random bytes."""
    return generate_songs(tmp_path_factory.mktemp("generated"), 20261217, 60)
