"""Opening and closing: adapters by name or number, one segment at a time, a failed open that
leaves the library closed, and devices that refuse to work once their segment is closed."""

from __future__ import annotations

from typing import Callable

import pytest

import orvx

from virtual_segment import VethPair, VirtualSegment


@pytest.fixture(scope="module")
def sim(start_segment: Callable[[str], VirtualSegment]) -> VirtualSegment:
    return start_segment("slave QM-7112-32 alias=2\n")


def test_adapters_are_found_by_interface_name_or_number(sim: VirtualSegment) -> None:
    listed = orvx.adapters()
    ours = [a for a in listed if a.interface == sim.adapter]
    assert len(ours) == 1 and ours[0].description.split(" (")[0] == sim.adapter
    with orvx.open(ours[0].number) as segment:
        assert segment.adapter == ours[0]
        assert [d.name for d in segment] == ["QM-7112-32"]
    with pytest.raises(orvx.AdapterNotFoundError, match=r"no adapter 'nonexistent0'; the adapters"):
        orvx.open("nonexistent0")


def test_one_segment_at_a_time_and_nothing_after_close(sim: VirtualSegment) -> None:
    with pytest.raises(RuntimeError, match="inside"):
        with orvx.open(sim.adapter) as segment:
            device = segment[0]
            with pytest.raises(RuntimeError, match="already open"):
                orvx.open(sim.adapter)
            with pytest.raises(orvx.OrvxError) as raised:
                device.di(0)  # SAFE-OP until start()
            assert (raised.value.code, raised.value.name) == (9, "NotOperational")
            raise RuntimeError("inside")
    assert not segment.is_open
    for use in (lambda: device.di(0), lambda: device.sdo.read(0x1018, 1), segment.start,
                lambda: len(segment)):
        with pytest.raises(orvx.SegmentClosedError):
            use()
    segment.close()  # a second close does nothing
    with orvx.Segment(sim.adapter) as again:
        again.start(period_ms=2)
        assert again[0].sdo.read(0x1018, 1) == 0x00715A3C


def test_a_failed_open_leaves_the_library_closed(sim: VirtualSegment) -> None:
    silent = VethPair()  # nobody answers on its far end
    try:
        with pytest.raises(orvx.OrvxError) as raised:
            orvx.open(silent.master)
        assert (raised.value.code, raised.value.name, raised.value.function) == (
            4, "NoDevice", "ORVX_Init")
    finally:
        silent.remove()
    with orvx.open(sim.adapter) as segment:
        assert len(segment) == 1
