"""What the tests are given by their runner (python/run_tests.sh): the built library
($ORVX_LIBRARY), orvx-sim ($ORVX_SIM), the orvx tool ($ORVX_TOOL), the library's header
($ORVX_HEADER) and the project's version ($ORVX_EXPECTED_VERSION). Tests on the virtual segment need root; they skip without it,
except under CI=true, where that is a failure."""

from __future__ import annotations

import os
import time
from typing import Callable, Iterator, NoReturn, TypeVar

import pytest

from virtual_segment import VirtualSegment

T = TypeVar("T")
# Bound for conditions that take a few cycles; generous for a loaded machine, never waited out
# when things work.
DEADLINE_S = 10.0


def required(variable: str) -> str:
    """The runner's setting; its absence skips the test (fails it under CI)."""
    value = os.environ.get(variable)
    if not value:
        missing(f"${variable} is not set (run python/run_tests.sh)")
    return value


def missing(why: str) -> NoReturn:
    if os.environ.get("CI") == "true":
        pytest.fail(why + " (CI=true)")
    pytest.skip(why)


def eventually(read: Callable[[], T], wanted: T, deadline_s: float = DEADLINE_S) -> T:
    """Reads until the value is `wanted` or the deadline passes; returns the last value."""
    end = time.monotonic() + deadline_s
    value = read()
    while value != wanted and time.monotonic() < end:
        time.sleep(0.01)
        value = read()
    return value


@pytest.fixture(scope="module")
def start_segment() -> Iterator[Callable[[str], VirtualSegment]]:
    """Starts virtual segments for a test module and stops them after it."""
    if os.geteuid() != 0:
        missing("needs root to create veth pairs")
    program = required("ORVX_SIM")
    started = []

    def start(text: str) -> VirtualSegment:
        segment = VirtualSegment(program, text)
        started.append(segment)
        return segment

    yield start
    for segment in started:
        segment.stop()
