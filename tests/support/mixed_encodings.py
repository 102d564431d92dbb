#!/usr/bin/env python3
"""Writes folders of files in many encodings, and what one Replace All under the Automatic
encoding makes of each file, worked out with Python's own codecs.

Usage: mixed_encodings.py OUTDIR

OUTDIR/runs.tsv        name, fallback encoding, search text, replacement: one run a line
OUTDIR/tree/RUN/FILE   the files before the run
OUTDIR/expected/RUN/FILE  their bytes after it (the same bytes where nothing changes)
OUTDIR/expected.tsv    run, file, encoding (as the report names it, or "binary"), number of
                       replacements, outcome (changed, unchanged, binary or failed)

Each text file is decoded with its codec (its byte-order mark set apart), the search text is
replaced with str.replace and counted with str.count, and the text is encoded back with the
same codec behind the same mark. A replacement the codec cannot encode fails the file, which
stays as it was.
"""

import codecs
import os
import sys

SEARCH = "fooBar42"
MIB = 1 << 20
# Characters per view of decoded text in the program: a view of 1 MiB of 4-byte characters.
CHARS_PER_VIEW = MIB // 4

# The report's name of each encoding, and Python's codec for it.
CODECS = {
    "UTF-8": "utf-8",
    "UTF-16LE": "utf-16-le",
    "UTF-16BE": "utf-16-be",
    "UTF-32LE": "utf-32-le",
    "windows-1252": "cp1252",
    "iso-8859-15": "iso8859-15",
    "Shift_JIS": "shift_jis",
}
MARKS = {
    "UTF-8": codecs.BOM_UTF8,
    "UTF-16LE": codecs.BOM_UTF16_LE,
    "UTF-16BE": codecs.BOM_UTF16_BE,
    "UTF-32LE": codecs.BOM_UTF32_LE,
}
# Encodings that only the fallback reads: their files must be neither UTF-8 nor hold NUL.
FALLBACKS = ("windows-1252", "iso-8859-15", "Shift_JIS")


class TextFile:
    def __init__(self, name, encoding, text, mark=False):
        self.name, self.encoding, self.text, self.mark = name, encoding, text, mark

    def data(self, text=None):
        body = (self.text if text is None else text).encode(CODECS[self.encoding])
        return (MARKS[self.encoding] if self.mark else b"") + body

    def after(self, search, replacement):
        """The bytes after the run, the number of replacements and the outcome."""
        count = self.text.count(search)
        if count == 0:
            return self.data(), 0, "unchanged"
        try:
            return self.data(self.text.replace(search, replacement)), count, "changed"
        except UnicodeEncodeError:
            return self.data(), count, "failed"


class BinaryFile:
    encoding = "binary"

    def __init__(self, name, data):
        self.name, self.bytes = name, data

    def data(self):
        return self.bytes

    def after(self, search, replacement):
        return self.bytes, 0, "binary"


def is_utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def check_detectable(file):
    """Fails when a file's bytes would not lead the detection to the encoding it is made in."""
    data = file.data()
    where = f"{file.name} ({file.encoding})"
    if file.encoding == "binary":
        assert b"\0" in data, where
    elif file.encoding in FALLBACKS:
        assert b"\0" not in data and not is_utf8(data), f"{where} must reach the fallback"
    elif file.mark:
        assert data.startswith(MARKS[file.encoding]), where
    elif file.encoding == "UTF-8":
        assert b"\0" not in data and is_utf8(data), where
    elif file.encoding in ("UTF-16LE", "UTF-16BE"):
        start = data[:4096]
        units = [start[i:i + 2] for i in range(0, len(start) - 1, 2)]
        assert b"\0\0" not in units and b"\0" in start, f"{where} must show the UTF-16 pattern"
        assert not data.startswith((codecs.BOM_UTF16_LE, codecs.BOM_UTF16_BE)), where
    else:
        raise AssertionError(f"{where}: no rule to tell it")


def large_text(size, filler, targets, every=None):
    """Text of at least size bytes in UTF-8 (as many characters in a one-byte encoding, where
    it is ASCII) made of filler lines, with pieces placed across given offsets. targets:
    (measure, offset, piece, cut), measure "bytes" (of UTF-8) or "chars": the piece starts cut
    units before offset, so that the offset falls inside it. every: (n, line) makes every nth
    line that line instead of the filler."""
    parts = []
    measures = {"bytes": 0, "chars": 0}

    def add(text):
        parts.append(text)
        measures["bytes"] += len(text.encode("utf-8"))
        measures["chars"] += len(text)

    def fits(text):
        grown = {"bytes": len(text.encode("utf-8")), "chars": len(text)}
        return all(measures[m] + grown[m] <= offset - cut for m, offset, _, cut in pending)

    pending = sorted(targets, key=lambda t: t[1])
    lines = 0
    while pending:
        line = every[1] if every and lines % every[0] == every[0] - 1 else filler
        if fits(line):
            add(line)
            lines += 1
            continue
        # Padded with ASCII, one unit in both measures, up to the first target reached.
        while not any(measures[m] == offset - cut for m, offset, _, cut in pending):
            add(" ")
        hit = next(t for t in pending if measures[t[0]] == t[1] - t[3])
        add(hit[2])
        pending.remove(hit)
        assert all(measures[m] <= offset - cut for m, offset, _, cut in pending), "targets too close"
    while measures["bytes"] < size:
        add(every[1] if every and lines % every[0] == every[0] - 1 else filler)
        lines += 1
    return "".join(parts)


def mixed_files():
    german = "Grüße aus Köln – café “quoted” … fooBar42 und ßpäter fooBar42.\n"
    files = [
        TextFile("utf8.txt", "UTF-8", "Grüße, fooBar42!\ncafé – “quoted” fooBar42\nend ✓\n"),
        TextFile("utf8_mark.txt", "UTF-8", "Über fooBar42 – naïve\r\n“fooBar42”\r\n", mark=True),
        TextFile("utf16le.txt", "UTF-16LE", "Grüße fooBar42\r\ncafé – “quoted”\r\nfooBar42fooBar42\r\n"),
        TextFile("utf16le_mark.txt", "UTF-16LE", german * 3, mark=True),
        TextFile("utf16be.txt", "UTF-16BE", "café “fooBar42” – Grüße\n"),
        TextFile("utf16be_mark.txt", "UTF-16BE", "Grüße\r\nfooBar42 – café\r\n", mark=True),
        TextFile("utf32le_mark.txt", "UTF-32LE", "Grüße 😀 fooBar42 – café\n", mark=True),
        TextFile("cp1252.txt", "windows-1252", "café – “quoted” fooBar42\r\nGrüße … fooBar42 ‰\r\n"),
        BinaryFile("binary.dat", b"\x7fELF\x02\x01\x01\0\0\0\0\0\0\0\0\0fooBar42\0\0\x03\0>\0fooBar42"),
        # A NUL byte past the first 4 KB and the first 1 MiB, in what is text before it.
        BinaryFile("late_nul.dat", ("fooBar42 text line\n" * 55_300).encode() + b"\0fooBar42\n"),
        TextFile("empty.txt", "UTF-8", ""),
        TextFile("nomatch.txt", "UTF-8", "Grüße – nothing to find here: fooBar4 2, foo Bar42\n"),
    ]
    # Larger than two views of the file's bytes: matches across the 1 MiB and 2 MiB offsets of
    # the bytes and across views of the decoded text, a 3-byte character across the 3 MiB one.
    files.append(TextFile("large_utf8.txt", "UTF-8", large_text(
        3 * MIB + 100_000,
        "Grüße – café “quoted” line of text ✓\n",
        [("bytes", MIB, SEARCH, 3), ("bytes", 2 * MIB, SEARCH, 5), ("bytes", 3 * MIB, "–", 1),
         ("chars", CHARS_PER_VIEW, SEARCH, 1), ("chars", 4 * CHARS_PER_VIEW, SEARCH, 7),
         ("chars", 9 * CHARS_PER_VIEW, SEARCH, 4)],
        every=(1001, "a line with fooBar42 – Grüße\n"))))
    # UTF-16 without a mark, larger than a view: a match across its 1 MiB offset (in
    # characters of two bytes) and across the first view of the decoded text.
    files.append(TextFile("large_utf16le.txt", "UTF-16LE", large_text(
        850_000,
        "Grüße – café “quoted”\r\n",
        [("chars", MIB // 2, SEARCH, 3), ("chars", CHARS_PER_VIEW, SEARCH, 5)],
        every=(501, "fooBar42 – Grüße\r\n"))))
    # ASCII up to its last kilobytes, where one windows-1252 byte makes it not UTF-8.
    ascii_part = large_text(
        2 * MIB + 300_000,
        "plain ASCII line of the large file\r\n",
        [("bytes", MIB, SEARCH, 2), ("bytes", 2 * MIB, SEARCH, 6), ("chars", CHARS_PER_VIEW, SEARCH, 3)],
        every=(997, "fooBar42 in plain ASCII\r\n"))
    tail = "fooBar42 before\r\n" + "x" * 1000 + "\r\ncafé fooBar42 after the é\r\n" + "y" * 2000 + "\r\n"
    files.append(TextFile("large_fallback.txt", "windows-1252", ascii_part + tail))
    return files


def runs():
    return [
        ("mixed", "windows-1252", "bazQux7é", mixed_files()),
        ("latin9", "iso-8859-15", "bazQux7€", [
            TextFile("latin9.txt", "iso-8859-15", "Prix : 5 € - œuvre fooBar42\nŠkoda fooBar42 Ÿ\n"),
            TextFile("utf8.txt", "UTF-8", "Preis: 5 € fooBar42\n"),
        ]),
        ("sjis", "Shift_JIS", "bazQux7日本", [
            TextFile("sjis.txt", "Shift_JIS", "日本語のテキスト fooBar42\r\nカタカナとひらがな、漢字 fooBar42。\r\n"),
            TextFile("utf16le_mark.txt", "UTF-16LE", "日本語 fooBar42 – Grüße\r\n", mark=True),
        ]),
        ("fails", "windows-1252", "bazQux7日本", [
            TextFile("cp1252.txt", "windows-1252", "café – “quoted” fooBar42\r\n"),
            TextFile("utf8.txt", "UTF-8", "café – “quoted” fooBar42\n"),
        ]),
    ]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: mixed_encodings.py OUTDIR")
    out = sys.argv[1]
    run_lines, expected_lines = [], []
    for name, fallback, replacement, files in runs():
        run_lines.append(f"{name}\t{fallback}\t{SEARCH}\t{replacement}\n")
        for file in files:
            check_detectable(file)
            if file.encoding in FALLBACKS:
                assert file.encoding == fallback, f"{name}/{file.name} is not in the run's fallback"
            after, count, outcome = file.after(SEARCH, replacement)
            write(os.path.join(out, "tree", name, file.name), file.data())
            write(os.path.join(out, "expected", name, file.name), after)
            expected_lines.append(f"{name}\t{file.name}\t{file.encoding}\t{count}\t{outcome}\n")
    with open(os.path.join(out, "runs.tsv"), "w", encoding="utf-8") as tsv:
        tsv.writelines(run_lines)
    with open(os.path.join(out, "expected.tsv"), "w", encoding="utf-8") as tsv:
        tsv.writelines(expected_lines)


if __name__ == "__main__":
    main()
