"""A device's CoE objects, read and written by SDO transfers over its mailbox."""

from __future__ import annotations

import ctypes
from typing import TYPE_CHECKING, Tuple

from . import _checks

if TYPE_CHECKING:
    from .device import Device

SIZES = (1, 2, 4)


class Sdo:
    """`device.sdo`: CoE object values of 1, 2 or 4 bytes. A transfer the device aborts raises
    OrvxError MailboxTransferError with the abort code in `abort_code`; one it does not answer
    raises NoMailboxResponse."""

    def __init__(self, device: "Device") -> None:
        self._device = device

    def read(self, index: int, subindex: int = 0, size: int = 4, *, signed: bool = False) -> int:
        """The value of object index:subindex, `size` bytes, unsigned unless `signed`."""
        index, subindex, size = _object(index, subindex, size)
        value = ctypes.c_int32(0)
        abort = ctypes.c_int32(0)
        self._device._library().call(
            "ORVX_GetSdoObject", self._device.number, index, subindex, size,
            ctypes.byref(value), ctypes.byref(abort), abort_code=abort,
        )
        bits = 8 * size
        raw = value.value & ((1 << bits) - 1)
        if signed and raw >= 1 << (bits - 1):
            return raw - (1 << bits)
        return raw

    def write(self, index: int, subindex: int, value: int, size: int = 4) -> None:
        """Writes `value` (signed or unsigned, as long as it fits `size` bytes) to the object."""
        index, subindex, size = _object(index, subindex, size)
        value = _checks.fits("value", value, size)
        bits = 8 * size
        raw = value & ((1 << bits) - 1)
        as_int32 = raw - (1 << 32) if raw >= 1 << 31 else raw
        abort = ctypes.c_int32(0)
        self._device._library().call(
            "ORVX_SetSdoObject", self._device.number, index, subindex, size, as_int32,
            ctypes.byref(abort), abort_code=abort,
        )


def _object(index: int, subindex: int, size: int) -> Tuple[int, int, int]:
    return (
        _checks.unsigned("index", index, 16),
        _checks.unsigned("subindex", subindex, 8),
        _checks.one_of("size", size, SIZES),
    )
