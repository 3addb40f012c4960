"""Threads: calls from several threads at once give what the same calls give one after
the other, and a call lets other Python threads run while the library works."""
import concurrent.futures
import random
import threading

import songkit
from conftest import EXAMPLES, PLANETBLUPI, without_address


def safely(call, *args):
    """The answer of a call, or the error it raised, as a value."""
    try:
        return call(*args)
    except songkit.Error as error:
        return (type(error).__name__, str(error))


def answers(song):
    """Every answer of a song, each as comparable values."""
    traces = (song.trace("songsim"), song.trace("songtest", "threads"))
    return [
        song.text(),
        safely(song.midi),
        [problem.as_dict() for problem in song.check()],
        [problem.as_dict() for problem in song.check("songsim")],
        song.notes("songtest").tolist(),
        song.notes("songsim").tolist(),
        song.roll("songtest"),
        song.roll("songsim"),
        [(without_address(trace.stdout), trace.stderr, trace.status) for trace in traces],
    ]


def make_work(generated):
    """(function, argument) pairs: songs made from every kind of source, and their answers."""
    midi = PLANETBLUPI[2].read_bytes()
    texts = [(EXAMPLES / name).read_text() for name in ("entertan.txt", "prelude.txt")]
    songs = [songkit.Song(path.read_bytes()) for path in generated[:24]]
    work = [(answers, song) for song in songs]
    work += [(lambda text: songkit.Song.assemble(text).data, text) for text in texts]
    work += [(lambda mode: (lambda s: (s.data, s.import_report))(songkit.Song.import_midi(midi, mode=mode)), mode)
             for mode in ("automatic", "songsim", "both")]
    work += [(lambda path: safely(lambda p: songkit.Song.read(p).data, path), path)
             for path in (*generated[24:30], EXAMPLES / "prelude.txt", PLANETBLUPI[3])]
    return work


def test_threads_at_once_give_the_sequential_answers(generated):
    work = make_work(generated)
    expected = [function(argument) for function, argument in work]
    order = list(range(len(work))) * 2
    random.Random(7).shuffle(order)
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        futures = [(index, pool.submit(work[index][0], work[index][1])) for index in order]
        for index, future in futures:
            assert future.result() == expected[index], work[index][1]


def test_other_threads_run_while_the_library_works(tmp_path):
    """While one thread traces a long song, this thread keeps counting: a call that held
    Python's global lock would stop it for the whole trace."""
    song = songkit.Song.import_midi(PLANETBLUPI[5].read_bytes(), mode="songsim")
    started = threading.Event()
    finished = threading.Event()

    def trace():
        started.set()
        for _ in range(3):
            song.trace("songsim")
        finished.set()

    worker = threading.Thread(target=trace)
    worker.start()
    started.wait()
    counted = 0
    while not finished.is_set():
        counted += 1
    worker.join()
    # Some hundred thousand counts a second run here while the lock is free.
    assert counted > 10000
