"""One device of an open segment: its identity, digital and analog I/O, CoE objects (sdo) and
process data (pdo). Values are the modules' raw values, as the library gives them."""

from __future__ import annotations

import ctypes
import math
from dataclasses import dataclass
from typing import TYPE_CHECKING, List, NamedTuple, Optional

from . import _checks
from .axis import Axis
from ._library import DEVICE_NAME_SIZE, VERSION_TEXT_SIZE, DeviceRecord, Library
from .process_data import ProcessData
from .sdo import Sdo

if TYPE_CHECKING:
    from .segment import Segment


@dataclass(frozen=True)
class DeviceInfo:
    """What initialisation learnt of a device (ORVX_GetDeviceInfo): its identity from the
    EEPROM, its process-data sizes and places, and the maker's channel counts."""

    id: int  # the device ID (station alias)
    vendor_id: int
    product_code: int
    revision: int
    output_bits: int
    input_bits: int
    output_offset: int  # byte offset of its outputs in the output image
    input_offset: int  # byte offset of its inputs in the input image
    di_count: int
    do_count: int
    ai_count: int
    ao_voltage_count: int
    ao_current_count: int
    counter_count: int
    aux_count: int

    @classmethod
    def from_record(cls, r: DeviceRecord) -> "DeviceInfo":
        return cls(
            r.stationAlias, r.vendorId, r.productCode, r.revision, r.outputBits, r.inputBits,
            r.outputOffset, r.inputOffset, r.diCount, r.doCount, r.aiCount, r.aoVoltageCount,
            r.aoCurrentCount, r.counterCount, r.auxCount,
        )


class Versions(NamedTuple):
    hardware: str
    software: str


class PowerInfo(NamedTuple):
    voltage0: float  # V, power input 0
    voltage1: float  # V, power input 1
    current: float  # A, bus current


class Device:
    """Device `number` (0 = first in scan order) of an open segment. Every call raises OrvxError
    when the library refuses it and SegmentClosedError once the segment is closed.

    The digital and analog functions need the segment in OP (Segment.start()); outside OP they
    raise OrvxError NotOperational. After a cycle with a short working counter the library skips
    the access and reports success: a read then returns the library's marker (0 for di, 0xFFFF
    as -1 for ai) and a write is not made.
    """

    def __init__(self, segment: "Segment", number: int) -> None:
        self._segment = segment
        self.number = number
        lib = segment._library()
        record = DeviceRecord()
        lib.call("ORVX_GetDeviceInfo", number, ctypes.byref(record))
        self.info = DeviceInfo.from_record(record)
        name = ctypes.create_string_buffer(DEVICE_NAME_SIZE)
        lib.call("ORVX_GetDeviceName", number, name)
        self.name = name.value.decode(errors="replace").rstrip(" ")
        self.sdo = Sdo(self)
        self.pdo = ProcessData(self)

    def _library(self) -> Library:
        return self._segment._library()

    def axis(self, number: int = 0) -> Axis:
        """Axis `number` (from 0) of a motion module, a stepper drive or a listed CiA 402
        drive; the library refuses the calls of a device without axes (WrongDeviceKind)."""
        return Axis(self, number)

    @property
    def segment(self) -> "Segment":
        return self._segment

    @property
    def id(self) -> int:
        """The device ID (station alias)."""
        return self.info.id

    def __repr__(self) -> str:
        return (
            f"<orvx.Device {self.number} {self.name!r} id={self.id} "
            f"product=0x{self.info.product_code:08X}>"
        )

    def versions(self) -> Versions:
        """The hardware and software version texts (objects 0x1009 and 0x100A)."""
        hardware = ctypes.create_string_buffer(VERSION_TEXT_SIZE)
        software = ctypes.create_string_buffer(VERSION_TEXT_SIZE)
        self._library().call("ORVX_GetDeviceVersion", self.number, hardware, software)
        return Versions(*(b.value.decode(errors="replace").rstrip(" ") for b in (hardware, software)))

    def power(self) -> Optional[PowerInfo]:
        """The power module's input voltages and bus current; None for any other device, and
        outside OP or after a short cycle (the library then leaves the values alone)."""
        values = [ctypes.c_float(math.nan) for _ in range(3)]
        self._library().call(
            "ORVX_GetDevicePowerInfo", self.number, *(ctypes.byref(v) for v in values)
        )
        if all(math.isnan(v.value) for v in values):
            return None
        return PowerInfo(*(v.value for v in values))

    def di(self, port: int = 0) -> int:
        """Digital inputs of port `port` (channels 8 * port to 8 * port + 7, bit i = channel
        8 * port + i)."""
        value = ctypes.c_uint8(0)
        port = _checks.unsigned("port", port, 16)
        self._library().call("ORVX_ReadDI", self.number, port, ctypes.byref(value))
        return value.value

    def do(self, port: int, value: int) -> None:
        """Sets the digital outputs of port `port` to the bits of `value`."""
        port = _checks.unsigned("port", port, 16)
        value = _checks.unsigned("value", value, 8)
        self._library().call("ORVX_WriteDO", self.number, port, value)

    def ai(self, channel: int) -> int:
        """Analog input `channel` as a signed raw code."""
        code = ctypes.c_int32(0)
        channel = _checks.unsigned("channel", channel, 16)
        self._library().call("ORVX_ReadAIH", self.number, channel, ctypes.byref(code))
        return code.value

    def ai_scan(self, count: Optional[int] = None) -> List[int]:
        """Analog inputs 0 to count - 1 (all of the device's by default) as unsigned raw codes."""
        count = self.info.ai_count if count is None else count
        count = _checks.in_range("count", count, 1, 0xFFFF)
        codes = (ctypes.c_int32 * count)()
        self._library().call("ORVX_ReadAIScanH", self.number, count, codes)
        return list(codes)

    def ao(self, channel: int, code: int, *, output_range: int = 0, current: bool = False) -> None:
        """Writes a raw code to analog output `channel`, a voltage channel or, with
        current=True, a current channel; the channel's range object is first set to
        `output_range` where the module has one."""
        function = "ORVX_WriteAOCurrentH" if current else "ORVX_WriteAOVoltageH"
        channel = _checks.unsigned("channel", channel, 16)
        output_range = _checks.unsigned("output_range", output_range, 16)
        code = _checks.fits("code", code, 2) & 0xFFFF
        self._library().call(function, self.number, channel, output_range, code)
