"""The progress bar drawn on standard error when it is a terminal."""

from __future__ import annotations

import os
import time

from .streams import silence


class Progress:
    """A one-line progress bar redrawn in place on a terminal."""

    INTERVAL = 0.1

    def __init__(self, total: int, stream, clear_for_output: bool):
        self.total, self.stream, self.clear_for_output = total, stream, clear_for_output
        self.done = 0
        self.start = time.monotonic()
        self.drawn_at = float("-inf")
        self.visible = False
        self.broken = False
        self.draw()

    def _put(self, text: str) -> None:
        # The bar is not output anyone asked for: when the terminal goes
        # away, it is dropped and the run goes on.
        if self.broken:
            return
        try:
            self.stream.write(text)
            self.stream.flush()
        except OSError:
            self.broken = True
            silence(self.stream)

    def _width(self) -> int:
        try:
            columns = os.get_terminal_size(self.stream.fileno()).columns
        except (OSError, ValueError, AttributeError):
            columns = 0
        return columns if columns > 0 else 80

    def draw(self) -> None:
        now = time.monotonic()
        elapsed = now - self.start
        rate = self.done / elapsed if elapsed > 0 and self.done else 0.0
        if rate:
            left = int(round((self.total - self.done) / rate))
            eta = f"{left // 3600}:{left // 60 % 60:02d}:{left % 60:02d}" if left >= 3600 else f"{left // 60}:{left % 60:02d}"
        else:
            eta = "-:--"
        text = f" {self.done}/{self.total} files  {rate:.1f} files/s  {eta} left"
        bar_width = max(10, min(40, self._width() - len(text) - 3))
        filled = bar_width * self.done // self.total
        line = "[" + "#" * filled + "." * (bar_width - filled) + "]" + text
        self._put("\r" + line[: self._width() - 1] + "\x1b[K")
        self.drawn_at = now
        self.visible = True

    def clear(self) -> None:
        if self.visible:
            self._put("\r\x1b[K")
            self.visible = False

    def before_output(self) -> None:
        if self.clear_for_output:
            self.clear()

    def advance(self) -> None:
        self.done += 1
        if not self.visible or self.done == self.total or time.monotonic() - self.drawn_at >= self.INTERVAL:
            self.draw()


class NoProgress:
    def before_output(self) -> None:
        pass

    def advance(self) -> None:
        pass

    def clear(self) -> None:
        pass


def isatty(stream) -> bool:
    try:
        return stream.isatty()
    except (AttributeError, ValueError):
        return False
