"""Axes from Python on the motion module model: the servo, a move that reaches its target, a
stop, and arguments the C functions could not take."""

from __future__ import annotations

import time
from typing import Callable, Iterator

import pytest

import orvx

from conftest import eventually
from virtual_segment import VirtualSegment


@pytest.fixture(scope="module")
def segment(start_segment: Callable[[str], VirtualSegment]) -> Iterator[orvx.Segment]:
    sim = start_segment("slave QM-7203S alias=1\nslave QM-7112-32 alias=2\n")
    with orvx.open(sim.adapter) as opened:
        opened.start(period_ms=2)
        yield opened


def test_a_move_reaches_its_target_and_a_velocity_move_stops(segment: orvx.Segment) -> None:
    axis = segment[0].axis(0)
    axis.servo(True)
    assert eventually(lambda: axis.state, orvx.AxisState.READY) == orvx.AxisState.READY
    start = axis.position
    axis.move_rel(4000, 20000, 200000)
    assert axis.wait_ready() == orvx.AxisState.READY
    assert axis.position == start + 4000
    axis.move_abs(start, 20000, 200000)
    assert axis.wait_ready() == orvx.AxisState.READY
    assert axis.position == start

    axis.move_vel(-5000, 100000)
    assert eventually(lambda: axis.position < start - 100, True), "the axis runs backwards"
    assert axis.state == orvx.AxisState.MOVING_VELOCITY
    axis.stop()
    assert axis.wait_ready() == orvx.AxisState.READY
    stopped = axis.position
    time.sleep(0.1)
    assert axis.position == stopped, "at rest after the stop"
    axis.servo(False)


def test_axes_of_a_device_without_axes_and_arguments_that_do_not_fit(
    segment: orvx.Segment,
) -> None:
    with pytest.raises(orvx.OrvxError) as refused:
        segment[1].axis(0).servo(True)
    assert refused.value.name == "WrongDeviceKind"
    axis = segment[0].axis(0)
    with pytest.raises(ValueError):
        axis.move_abs(1 << 31, 1000, 1000)
    with pytest.raises(ValueError):
        axis.move_vel(1000, -1)
    with pytest.raises(ValueError):
        segment[0].axis(70000)
