"""Finding the files to validate: the named files, and the *.pdf files of
the named directories."""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import List, Optional, Sequence


@dataclass
class Entry:
    path: str
    error: Optional[OSError] = None  # set when a directory could not be searched


def _is_pdf_name(name: str) -> bool:
    return name.lower().endswith(".pdf")


def _search(top: str, recursive: bool) -> List[Entry]:
    found = []  # (sort key, entry)

    def key(path):
        return os.path.relpath(path, top).split(os.sep)

    def unreadable(error: OSError):
        where = error.filename if isinstance(error.filename, str) else top
        found.append((key(where), Entry(where, error)))

    if recursive:
        for dirpath, _dirnames, filenames in os.walk(top, onerror=unreadable):
            for name in filenames:
                path = os.path.join(dirpath, name)
                if _is_pdf_name(name) and os.path.isfile(path):
                    found.append((key(path), Entry(path)))
    else:
        try:
            with os.scandir(top) as entries:
                for entry in entries:
                    if _is_pdf_name(entry.name) and entry.is_file():
                        found.append(([entry.name], Entry(os.path.join(top, entry.name))))
        except OSError as error:
            unreadable(error)
    found.sort(key=lambda item: item[0])
    return [entry for _, entry in found]


def collect(arguments: Sequence[str], recursive: bool) -> List[Entry]:
    """The files of ``arguments`` in order, each directory's in sorted order."""
    entries: List[Entry] = []
    for argument in arguments:
        if os.path.isdir(argument):
            entries.extend(_search(argument, recursive))
        else:
            # Named explicitly: validated whatever its name; a missing file is
            # that file's error.
            entries.append(Entry(argument))
    return entries
