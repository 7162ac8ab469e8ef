"""The package on a virtual segment over veth: devices as initialisation found them, digital and
analog I/O reaching the modules, CoE objects and process data, and arguments that do not fit."""

from __future__ import annotations

from typing import Callable, Iterator

import pytest

import orvx

from conftest import eventually
from virtual_segment import VirtualSegment

MAKER = 0x00715A3C
# (model, device ID, product code, output bits, input bits) in scan order.
MODULES = [
    ("QM-7112-32", 2, 0x00001BC8, 16, 16),  # 16 digital outputs and inputs, one word each
    ("QM-7101", 4, 0x00001BBD, 0, 512),  # 16 analog inputs
    ("QM-7105", 5, 0x00001BC1, 112, 0),  # 4 analog voltage outputs, a range object each
    ("QN4-05", 1, 0x40F10005, 0, 48),  # power module: two voltages and a current
]
DIGITAL, ANALOG_IN, ANALOG_OUT, POWER = 0, 1, 2, 3


@pytest.fixture(scope="module")
def sim(start_segment: Callable[[str], VirtualSegment]) -> VirtualSegment:
    return start_segment("".join(f"slave {m} alias={i}\n" for m, i, *_ in MODULES))


@pytest.fixture(scope="module")
def segment(sim: VirtualSegment) -> Iterator[orvx.Segment]:
    with orvx.open(sim.adapter) as opened:
        opened.start(period_ms=2)
        yield opened


def slave(device: int) -> str:
    return str(device + 1)


def wait_for_outputs(sim: VirtualSegment, bits: int) -> str:
    """The daemon's report of the digital module's 16 outputs, once they read `bits`."""
    wanted = f"ok do=0x{bits:04X} count=16"
    return eventually(lambda: sim.command(f"get-do {slave(DIGITAL)}"), wanted)


def test_devices_are_listed_as_initialisation_found_them(segment: orvx.Segment) -> None:
    listed = [
        (d.name, d.id, d.info.product_code, d.info.output_bits, d.info.input_bits)
        for d in segment
    ]
    assert listed == MODULES
    assert all(d.info.vendor_id == MAKER for d in segment)
    assert segment.device_by_id(4) is segment[ANALOG_IN]
    with pytest.raises(orvx.OrvxError) as raised:
        segment.device_by_id(77)
    assert (raised.value.name, raised.value.code) == ("NoDevice", 4)
    state = segment.state()
    assert (state.responding, state.responding_count, state.state) == (True, len(MODULES), 8)


def text_of(reply: str) -> str:
    """The text in the hex bytes of an od-read reply ("ok 56 32" is "V2")."""
    return bytes(int(byte, 16) for byte in reply.split()[1:]).decode()


def test_versions_and_power_values(segment: orvx.Segment, sim: VirtualSegment) -> None:
    io = segment[DIGITAL]
    hardware = text_of(sim.command(f"od-read {slave(DIGITAL)} 0x1009 0"))
    software = text_of(sim.command(f"od-read {slave(DIGITAL)} 0x100A 0"))
    assert io.versions() == (hardware, software)
    assert io.power() is None
    assert sim.command(f"set-power {slave(POWER)} 24 12.5 -1.5").startswith("ok")
    wanted = (24.0, 12.5, -1.5)

    def reads_wanted() -> bool:
        power = segment[POWER].power()
        return power is not None and all(abs(a - b) < 0.01 for a, b in zip(power, wanted))

    assert eventually(reads_wanted, True), segment[POWER].power()


def test_digital_outputs_reach_the_module_and_inputs_come_back(
    segment: orvx.Segment, sim: VirtualSegment
) -> None:
    io = segment[DIGITAL]
    io.do(0, 0xA5)
    io.do(1, 0x3C)
    assert wait_for_outputs(sim, 0x3CA5) == "ok do=0x3CA5 count=16"
    for channel in (0, 2, 9):
        assert sim.command(f"set-di {slave(DIGITAL)} {channel} 1").startswith("ok")
    assert eventually(lambda: (io.di(0), io.di(1)), (0x05, 0x02)) == (0x05, 0x02)


def test_analog_codes_are_raw_signed_one_by_one_and_unsigned_in_a_scan(
    segment: orvx.Segment, sim: VirtualSegment
) -> None:
    analog = segment[ANALOG_IN]
    assert sim.command(f"set-ai {slave(ANALOG_IN)} 0 0x4321").startswith("ok")
    assert sim.command(f"set-ai {slave(ANALOG_IN)} 1 0xFFFE").startswith("ok")
    assert eventually(lambda: (analog.ai(0), analog.ai(1)), (0x4321, -2)) == (0x4321, -2)
    scan = analog.ai_scan()
    assert len(scan) == 16 and scan[:2] == [0x4321, 0xFFFE]

    output = segment[ANALOG_OUT]
    output.ao(1, 0x1234, output_range=2)
    wanted = "ok code=0x1234 range=0x00000002"
    assert eventually(lambda: sim.command(f"get-ao {slave(ANALOG_OUT)} 1"), wanted) == wanted
    with pytest.raises(orvx.OrvxError) as raised:
        output.ao(0, 1, current=True)  # voltage outputs only
    assert raised.value.name == "NoSuchChannels"


def test_sdo_reads_writes_and_reports_the_abort_code(
    segment: orvx.Segment, sim: VirtualSegment
) -> None:
    io = segment[DIGITAL]
    assert io.sdo.read(0x1018, 1) == MAKER
    assert io.sdo.read(0x1018, 2, size=4) == 0x00001BC8
    output = segment[ANALOG_OUT]
    output.sdo.write(0x8020, 9, 3)
    assert sim.command(f"od-read {slave(ANALOG_OUT)} 0x8020 9") == "ok 03 00 00 00"
    output.sdo.write(0x8020, 9, -2)
    assert sim.command(f"od-read {slave(ANALOG_OUT)} 0x8020 9") == "ok fe ff ff ff"
    assert output.sdo.read(0x8020, 9) == 0xFFFFFFFE
    assert output.sdo.read(0x8020, 9, signed=True) == -2
    with pytest.raises(orvx.OrvxError) as raised:
        io.sdo.read(0x2345, 0)
    error = raised.value
    assert (error.code, error.name, error.function, error.abort_code) == (
        63, "MailboxTransferError", "ORVX_GetSdoObject", 0x06020000)
    assert error.status is orvx.Status.MailboxTransferError


def test_process_data_as_objects_and_bytes(segment: orvx.Segment, sim: VirtualSegment) -> None:
    io = segment[DIGITAL]
    assert io.pdo.size() == (2, 2)
    io.pdo.write_output(0, 0x5AA5, bits=16)
    assert io.pdo.read_output(0, bits=16) == 0x5AA5
    assert io.pdo.outputs() == b"\xa5\x5a"
    assert wait_for_outputs(sim, 0x5AA5) == "ok do=0x5AA5 count=16"
    assert sim.command(f"set-di {slave(DIGITAL)} 15 1").startswith("ok")
    assert eventually(lambda: io.pdo.read_input(1) & 0x80, 0x80) == 0x80
    assert io.pdo.inputs()[1] & 0x80
    assert len(segment.inputs()) == sum(inputs // 8 for *_, inputs in MODULES)
    outputs = segment.outputs()
    assert len(outputs) == sum(out // 8 for *_, out, _ in MODULES)
    segment.set_outputs(b"\x0f\x00" + outputs[2:])
    assert wait_for_outputs(sim, 0x000F) == "ok do=0x000F count=16"


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda d: d.sdo.read(0x10000), ValueError),
        (lambda d: d.sdo.read(0x1018, 256), ValueError),
        (lambda d: d.sdo.read(0x1018, 1, size=3), ValueError),
        (lambda d: d.sdo.write(0x1018, 1, 256, size=1), ValueError),
        (lambda d: d.sdo.write(0x1018, 1, -129, size=1), ValueError),
        (lambda d: d.do(0, 256), ValueError),
        (lambda d: d.do(0x10000, 1), ValueError),
        (lambda d: d.di(-1), ValueError),
        (lambda d: d.di("0"), TypeError),
        (lambda d: d.pdo.read_input(256), ValueError),
        (lambda d: d.pdo.read_input(0, bits=12), ValueError),
        (lambda d: d.pdo.write_output(0, 0x100, bits=8), ValueError),
        (lambda d: d.segment.device_by_id(0x10000), ValueError),
        (lambda d: d.segment.set_outputs(b"\0"), ValueError),
    ],
)
def test_arguments_that_do_not_fit_are_refused(segment: orvx.Segment, call, error) -> None:
    before = segment.outputs()
    with pytest.raises(error):
        call(segment[DIGITAL])
    assert segment.outputs() == before, "nothing was written"
