"""A device's process data: its part of the image the cyclic task exchanges, as bytes or as
objects of 8, 16 or 32 bits at a byte offset. Outputs go from the master to the device (RxPDO),
inputs come from the device (TxPDO)."""

from __future__ import annotations

import ctypes
from typing import TYPE_CHECKING, NamedTuple, Tuple

from . import _checks

if TYPE_CHECKING:
    from .device import Device

BITS = (8, 16, 32)


class PdoSize(NamedTuple):
    input_bytes: int
    output_bytes: int


class ProcessData:
    """`device.pdo`. The object functions work in OP; outside OP or after a short cycle the
    library skips them and reports success (a read then returns 0)."""

    def __init__(self, device: "Device") -> None:
        self._device = device

    def size(self) -> PdoSize:
        """The device's input and output sizes in bytes."""
        inputs, outputs = ctypes.c_int32(0), ctypes.c_int32(0)
        self._device._library().call(
            "ORVX_GetPDOSize", self._device.number, ctypes.byref(inputs), ctypes.byref(outputs)
        )
        return PdoSize(inputs.value, outputs.value)

    def inputs(self) -> bytes:
        """The device's inputs as the last cycle brought them."""
        info = self._device.info
        image = self._device.segment.inputs()
        return image[info.input_offset : info.input_offset + info.input_bits // 8]

    def outputs(self) -> bytes:
        """The device's outputs as the next cycle sends them."""
        info = self._device.info
        image = self._device.segment.outputs()
        return image[info.output_offset : info.output_offset + info.output_bits // 8]

    def read_input(self, offset: int, bits: int = 8) -> int:
        """The input object of `bits` bits at byte `offset` of the device's inputs."""
        return self._read("ORVX_GetTxPDOObject", offset, bits)

    def read_output(self, offset: int, bits: int = 8) -> int:
        """The output object of `bits` bits at byte `offset` of the device's outputs."""
        return self._read("ORVX_GetRxPDOObject", offset, bits)

    def write_output(self, offset: int, value: int, bits: int = 8) -> None:
        """Writes `value` (which must fit `bits` bits) at byte `offset` of the outputs."""
        offset, bits = _object(offset, bits)
        value = _checks.fits("value", value, bits // 8) & ((1 << bits) - 1)
        self._device._library().call(
            "ORVX_SetRxPDOObject", self._device.number, offset, bits, value
        )

    def _read(self, function: str, offset: int, bits: int) -> int:
        offset, bits = _object(offset, bits)
        value = ctypes.c_uint32(0)
        self._device._library().call(
            function, self._device.number, offset, bits, ctypes.byref(value)
        )
        return value.value


def _object(offset: int, bits: int) -> Tuple[int, int]:
    return _checks.unsigned("offset", offset, 8), _checks.one_of("bits", bits, BITS)
