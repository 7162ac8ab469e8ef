"""The README's Python tour prints what the README says it prints, on the segment it names."""

from __future__ import annotations

import os
import re
import subprocess
import sys
from pathlib import Path
from typing import Callable, Tuple

from virtual_segment import VirtualSegment

REPO = Path(__file__).resolve().parents[2]
STATES = re.compile(r"\$ sudo build/apps/cli/orvx states --adapter orvx0\n(?P<output>.*?)```", re.DOTALL)
TOUR = re.compile(r"```python\n(?P<code>.*?)```\n\n```text\n(?P<output>.*?)```", re.DOTALL)
SEGMENT_FILE = REPO / "sim" / "segments" / "modules.seg"  # the one the tour starts
TOUR_ADAPTER = '"orvx0"'


def tour() -> Tuple[str, str]:
    found = TOUR.search((REPO / "README.md").read_text())
    assert found, "README.md has no Python block followed by its output"
    return found.group("code"), found.group("output")


def test_the_readme_tour_prints_what_it_shows(
    start_segment: Callable[[str], VirtualSegment]
) -> None:
    code, shown = tour()
    assert TOUR_ADAPTER in code
    sim = start_segment(SEGMENT_FILE.read_text())
    result = subprocess.run(
        [sys.executable, "-c", code.replace(TOUR_ADAPTER, repr(sim.adapter))],
        env=dict(os.environ), capture_output=True, text=True, timeout=120,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout == shown


def test_the_readme_tour_shows_what_orvx_states_prints(
    start_segment: Callable[[str], VirtualSegment]
) -> None:
    found = STATES.search((REPO / "README.md").read_text())
    assert found, "README.md has no orvx states line with its output"
    sim = start_segment(SEGMENT_FILE.read_text())
    result = subprocess.run(
        [os.environ["ORVX_TOOL"], "states", "--adapter", sim.adapter],
        env=dict(os.environ), capture_output=True, text=True, timeout=120,
    )
    assert result.returncode == 0, result.stderr
    # The adapter's number and name are those of the test's own segment.
    shown = re.sub(r"adapter \d+ \(orvx0\)", "adapter N (ADAPTER)", found.group("output"))
    printed = re.sub(r"adapter \d+ \(" + re.escape(sim.adapter) + r"\)", "adapter N (ADAPTER)",
                     result.stdout)
    assert printed == shown
