"""Type stubs of the song tools' library for Python (the module songkit, built with
pybind11). Its docstrings, help(songkit), are the reference."""
import os
from typing import Literal, TypedDict

import numpy
import numpy.typing

__version__: str

CheckProgram = Literal["both", "songsim", "songtest"]
SongProgram = Literal["songsim", "songtest"]
ImportMode = Literal["automatic", "both", "songtest", "songsim"]

class Error(ValueError):
    """Input the song library refuses."""

class TextError(Error):
    """A fault in a song text, at its first faulty line."""

    line: int
    message: str

class MidiError(Error):
    """A MIDI file that cannot be imported."""

    message: str
    report: list[str]

class ProblemDict(TypedDict):
    offset: int | None
    line: int | None
    level: Literal["error", "warning"]
    program: CheckProgram
    kind: str
    message: str

class Problem:
    """A problem of a song, as an object of `sngtool check --json` gives it."""

    @property
    def kind(self) -> str: ...
    @property
    def level(self) -> Literal["error", "warning"]: ...
    @property
    def program(self) -> CheckProgram: ...
    @property
    def offset(self) -> int | None: ...
    @property
    def line(self) -> int | None: ...
    @property
    def message(self) -> str: ...
    def as_dict(self) -> ProblemDict: ...
    def __eq__(self, other: object) -> bool: ...

class Trace:
    """A program's trace of a song, as `sngtool trace` gives it."""

    @property
    def stdout(self) -> bytes: ...
    @property
    def stderr(self) -> bytes: ...
    @property
    def status(self) -> int: ...

class Song:
    """A song file: any bytes at all are a song."""

    def __init__(self, data: bytes) -> None: ...
    @staticmethod
    def read(path: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> Song: ...
    @staticmethod
    def assemble(text: str) -> Song: ...
    @staticmethod
    def import_midi(
        data: bytes,
        mode: ImportMode = "automatic",
        grid: int = 4,
        title: str | None = None,
        file_title: str = "",
    ) -> Song: ...
    @property
    def data(self) -> bytes: ...
    @property
    def import_report(self) -> list[str]: ...
    def text(self) -> str: ...
    def midi(self) -> bytes: ...
    def check(self, program: CheckProgram = "both") -> list[Problem]: ...
    def notes(self, program: SongProgram = "songtest") -> numpy.typing.NDArray[numpy.void]:
        """A structured array with the fields track, key, start, end (int32) and open (bool)."""
    def roll(self, program: SongProgram = "songtest") -> str: ...
    def trace(self, program: SongProgram, argument: str | None = None) -> Trace: ...
