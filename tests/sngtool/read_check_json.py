#!/usr/bin/python3
"""Reads the JSON lines of `sngtool check --json` from standard input with Python's
json module and writes them back as the plain output writes them: one line per
problem and the count line. Names and messages arrive as ASCII (other bytes of a name as \\xHH)."""
import json
import sys

FIELDS = ["offset", "line", "level", "program", "kind", "message"]


def main():
    out = sys.stdout.buffer
    errors = warnings = 0
    for text in sys.stdin.buffer.read().split(b"\n"):
        if not text:
            continue
        report = json.loads(text.decode("utf-8"))
        assert list(report) == ["file", "problems"], report.keys()
        file = report["file"].encode("utf-8", "surrogateescape")
        for problem in report["problems"]:
            assert list(problem) == FIELDS, problem.keys()
            assert problem["level"] in ("error", "warning")
            assert problem["program"] in ("songsim", "songtest", "both")
            line = file
            if problem["line"] is not None:
                line += b":%d" % problem["line"]
            line += ("%s: %s: %s" % ("", problem["level"], problem["program"])).encode()
            line += b": " + problem["message"].encode("utf-8", "surrogateescape")
            if problem["offset"] is not None:
                line += b" (offset %d)" % problem["offset"]
            out.write(line + b"\n")
            if problem["level"] == "error":
                errors += 1
            else:
                warnings += 1
    plural = lambda n, word: "%d %s%s" % (n, word, "" if n == 1 else "s")
    out.write(("%s, %s\n" % (plural(errors, "error"), plural(warnings, "warning"))).encode())


main()
