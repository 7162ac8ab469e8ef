"""Argument checks before a call: the C functions take fixed-width numbers, and ctypes would
quietly cut a value that does not fit (65536 becomes device 0), so such a value is refused."""

from __future__ import annotations

from typing import Iterable


def in_range(what: str, value: int, low: int, high: int) -> int:
    """`value` when it is an int from low to high, else ValueError (TypeError for a non-int)."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{what} {value} out of range ({low} to {high})")
    return value


def unsigned(what: str, value: int, bits: int) -> int:
    return in_range(what, value, 0, (1 << bits) - 1)


def one_of(what: str, value: int, allowed: Iterable[int]) -> int:
    choices = tuple(allowed)
    if value not in choices:
        raise ValueError(f"{what} {value!r} is not one of {', '.join(map(str, choices))}")
    return value


def fits(what: str, value: int, size_bytes: int) -> int:
    """A value for a field of size_bytes: signed or unsigned, as long as it fits."""
    bits = 8 * size_bytes
    return in_range(what, value, -(1 << (bits - 1)), (1 << bits) - 1)
