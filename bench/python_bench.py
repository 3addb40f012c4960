#!/usr/bin/python3
"""The Python module's figures for `make bench`, on Debian's python3:

- tracing many songs (planetblupi's files imported, and the examples; each traced by
  songsim and songtest) from 4 threads of a concurrent.futures pool, against the same
  traces from one thread;
- each call's overhead over the library call it makes from C++ (library_calls_benchmark),
  on a song of one note, where the call itself costs least.

  /usr/bin/python3 bench/python_bench.py --module build/python --calls build/library_calls_benchmark

The figures are printed against their targets; no target fails the run.
"""
import argparse
import concurrent.futures
import os
import pathlib
import subprocess
import sys
import tempfile
import time
import timeit

HERE = pathlib.Path(__file__).resolve().parent
EXAMPLES = HERE.parent / "examples"
PLANETBLUPI = sorted(pathlib.Path("/usr/share/planetblupi/music").glob("*.mid"))
THREADS = 4
THREAD_TARGET = 0.6   # 4 threads' time against one thread's, at most
OVERHEAD_TARGET = 20  # microseconds per call over the C++ call, under
ROUNDS = 3  # of the calls, C++ and Python in turn; the best of each is taken
ONE_NOTE = "track 1 channel 0 octave 3 patch 1 on\nC5 quarter track 1\n--\nsong-end\n"


def trace_songs(songkit):
    songs = [songkit.Song.read(EXAMPLES / name) for name in ("entertan.sng", "prelude.sng")]
    songs += [songkit.Song.import_midi(path.read_bytes(), mode="songsim") for path in PLANETBLUPI]
    return [(song, program) for song in songs for program in ("songsim", "songtest")]


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def thread_figure(songkit):
    work = trace_songs(songkit)

    def trace(item):
        return len(item[0].trace(item[1]).stdout)

    one = min(timed(lambda: [trace(item) for item in work]) for _ in range(2))
    with concurrent.futures.ThreadPoolExecutor(max_workers=THREADS) as pool:
        many = min(timed(lambda: list(pool.map(trace, work))) for _ in range(2))
    print(f"  tracing {len(work)} songs, 1 thread    {one:7.3f} s")
    print(f"  tracing {len(work)} songs, {THREADS} threads   {many:7.3f} s   ({os.cpu_count()} cores)")
    return many / one


def per_call_microseconds(statement):
    """Microseconds per call: batches of about 50 ms, the best of five."""
    timer = timeit.Timer(statement)
    number, _ = timer.autorange()
    return min(timer.repeat(repeat=5, number=number)) / number * 1e6


def overhead_figures(songkit, calls_program):
    # From its bytes, so that the check finds the lines of its disassembly, as the C++ call does.
    song = songkit.Song(songkit.Song.assemble(ONE_NOTE).data)
    midi = song.midi()
    python_calls = {
        "text": song.text,
        "midi": song.midi,
        "check": song.check,
        "notes": song.notes,
        "roll": song.roll,
        "trace": lambda: song.trace("songsim"),
        "assemble": lambda: songkit.Song.assemble(ONE_NOTE),
        "import_midi": lambda: songkit.Song.import_midi(midi),
    }
    with tempfile.TemporaryDirectory() as folder:
        paths = [pathlib.Path(folder) / name for name in ("one.sng", "one.txt", "one.mid")]
        for path, data in zip(paths, (song.data, ONE_NOTE.encode(), midi)):
            path.write_bytes(data)
        # The best of rounds taken in turn, as other work on the machine comes and goes.
        cpp, python = {}, {}
        for _ in range(ROUNDS):
            measured = subprocess.run([calls_program, *map(str, paths)], capture_output=True, text=True, check=True)
            for name, nanoseconds in (line.split() for line in measured.stdout.splitlines()):
                cpp[name] = min(cpp.get(name, float("inf")), float(nanoseconds) / 1000)
            for name, call in python_calls.items():
                python[name] = min(python.get(name, float("inf")), per_call_microseconds(call))
    overheads = {}
    print(f"  {'call':<12} {'Python µs':>10} {'C++ µs':>10} {'overhead µs':>12}   (song of one note)")
    for name in python_calls:
        overheads[name] = python[name] - cpp[name]
        print(f"  {name:<12} {python[name]:10.1f} {cpp[name]:10.1f} {overheads[name]:12.1f}")
    return overheads


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--module", required=True, help="the folder of the built module")
    parser.add_argument("--calls", required=True, help="the library_calls_benchmark program")
    options = parser.parse_args()
    sys.path.insert(0, options.module)
    import songkit

    print(f"Python module songkit on {sys.executable} ({sys.version.split()[0]}):")
    # The calls first: the traces' large blocks change how malloc serves this process.
    overheads = overhead_figures(songkit, options.calls)
    print()
    ratio = thread_figure(songkit)
    worst = max(overheads, key=overheads.get)

    print("\ntargets:")
    print(f"  tracing from {THREADS} threads {ratio:.2f} times the time of one (at most {THREAD_TARGET}): "
          f"{'met' if ratio <= THREAD_TARGET else 'MISSED'}")
    print(f"  overhead per call at most {overheads[worst]:.1f} µs ({worst}; under {OVERHEAD_TARGET}): "
          f"{'met' if overheads[worst] < OVERHEAD_TARGET else 'MISSED'}")


if __name__ == "__main__":
    main()
