"""The package's exceptions. A failing library call raises OrvxError, which carries the status
code, its name from the library's one list of codes, its meaning and the function that gave it."""

from __future__ import annotations

from typing import Any, Optional, Tuple

from ._status_codes import MEANINGS, Status


class OrvxError(Exception):
    """A library function returned a status other than 0.

    `code` is the status as a signed number (the motion codes are negative; their 16-bit form is
    `code & 0xFFFF`), `name` its name ("MailboxTransferError"), `meaning` what it means,
    `function` the library function that returned it and, for SDO transfers the device aborted,
    `abort_code` the abort code (or the mailbox error code) the device sent.
    """

    def __init__(self, code: int, function: str, abort_code: Optional[int] = None) -> None:
        self.code = code
        self.function = function
        self.abort_code = abort_code
        try:
            self.status: Optional[Status] = Status(code)
        except ValueError:
            self.status = None
        self.name = self.status.name if self.status is not None else "Unknown"
        self.meaning = MEANINGS.get(code, "a status code this package does not know")
        super().__init__(self._text())

    def _text(self) -> str:
        text = f"{self.function} failed: {self.code} ({self.name}): {self.meaning}"
        if self.abort_code is not None:
            text += f"; abort code 0x{self.abort_code:08X}"
        return text

    # Pickled (between processes) with the arguments it was made from.
    def __reduce__(self) -> Tuple[Any, Tuple[int, str, Optional[int]]]:
        return (type(self), (self.code, self.function, self.abort_code))


class LibraryNotFoundError(OSError):
    """libOrvxlib.so could not be loaded, or lacks a function the package calls."""


class AdapterNotFoundError(LookupError):
    """No adapter has the given number or interface name."""


class SegmentClosedError(RuntimeError):
    """A device or segment was used after its segment was closed."""
