"""The EtherCAT segment on one adapter, from ORVX_Init to ORVX_Close, as a context manager.

The library serves one segment per process, so one Segment is open at a time."""

from __future__ import annotations

import atexit
import ctypes
import threading
from types import TracebackType
from typing import Iterator, NamedTuple, Optional, Tuple, Type, Union

from . import _checks
from ._library import Library, library
from .adapters import Adapter, adapters, find_adapter
from .device import Device
from .errors import OrvxError, SegmentClosedError

AdapterChoice = Union[int, str]


class MasterState(NamedTuple):
    """ORVX_GetMasterState: whether and how many slaves respond, the segment's AL state from the
    last state read (8 = OP) and the last cycle's working counter."""

    responding: bool
    responding_count: int
    state: int
    working_counter: int


_guard = threading.Lock()
_open_segment: Optional["Segment"] = None


class Segment:
    """The slaves on one adapter. `adapter` is the adapter's number or interface name ("eth1");
    `redundant` names the adapter that closes a redundant ring, if any.

        with orvx.Segment("eth1") as segment:
            segment.start()
            segment[0].do(0, 0x0F)

    Opening lists the adapters, initialises the library on the adapter (the slaves go to
    SAFE-OP) and reads every device's record; closing stops cyclic operation and closes the
    adapter. A failed open raises OrvxError and leaves the library closed.
    """

    def __init__(self, adapter: AdapterChoice, *, redundant: Optional[AdapterChoice] = None):
        self._choice = adapter
        self._redundant_choice = redundant
        self._lib: Optional[Library] = None
        self._devices: Tuple[Device, ...] = ()
        self.adapter: Optional[Adapter] = None
        self.redundant: Optional[Adapter] = None

    # ---- lifecycle ----

    def open(self) -> "Segment":
        """Opens the segment (see the class); returns self. Opening an open segment does
        nothing."""
        global _open_segment
        with _guard:
            if _open_segment is self:
                return self
            if _open_segment is not None:
                raise RuntimeError(
                    f"a segment is already open on {_open_segment.adapter}; the library serves "
                    "one segment per process: close it first"
                )
            self._initialise()
            _open_segment = self
        return self

    def close(self) -> None:
        """Stops cyclic operation, requests INIT and closes the adapter. Closing twice is fine."""
        global _open_segment
        with _guard:
            if _open_segment is not self:
                return
            lib, self._lib = self._lib, None
            _open_segment = None
        if lib is not None:
            lib.call("ORVX_Close")

    @property
    def is_open(self) -> bool:
        return self._lib is not None

    def __enter__(self) -> "Segment":
        return self.open()

    def __exit__(
        self,
        kind: Optional[Type[BaseException]],
        error: Optional[BaseException],
        trace: Optional[TracebackType],
    ) -> None:
        self.close()

    def _initialise(self) -> None:
        lib = library()
        listed = adapters()
        self.adapter = find_adapter(self._choice, listed)
        if self._redundant_choice is not None:
            self.redundant = find_adapter(self._redundant_choice, listed)
            lib.call("ORVX_SetRedundantAdapter", self.redundant.number)
        count = ctypes.c_int32(0)
        try:
            lib.call("ORVX_Init", self.adapter.number, ctypes.byref(count))
            self._lib = lib
            self._devices = tuple(Device(self, n) for n in range(count.value))
        except BaseException:
            # A failed initialisation may leave the supervision thread or the adapter open.
            self._lib = None
            lib.call("ORVX_Close")
            raise

    def _library(self) -> Library:
        if self._lib is None:
            raise SegmentClosedError("the segment is closed")
        return self._lib

    # ---- devices ----

    @property
    def devices(self) -> Tuple[Device, ...]:
        """The devices in scan order."""
        self._library()
        return self._devices

    def __len__(self) -> int:
        return len(self.devices)

    def __iter__(self) -> Iterator[Device]:
        return iter(self.devices)

    def __getitem__(self, number: int) -> Device:
        return self.devices[number]

    def device_by_id(self, device_id: int) -> Device:
        """The first device whose device ID (station alias) is `device_id`; OrvxError NoDevice
        when none has it."""
        number = ctypes.c_uint32(0)
        device_id = _checks.unsigned("device_id", device_id, 16)
        self._library().call("ORVX_GetDeviceNoByID", ctypes.byref(number), device_id)
        return self.devices[number.value]

    # ---- cyclic operation ----

    def start(self, period_ms: int = 10, tolerance: int = 3) -> None:
        """Starts the cycle (period in ms; 0 and 1 both mean 1 ms) and brings the segment to OP;
        `tolerance` short cycles in a row (at least 3) are tolerated before a bus fault. Raises
        OrvxError NotOperational when a slave does not reach OP (the cycle keeps running until
        close)."""
        period_ms = _checks.unsigned("period_ms", period_ms, 16)
        tolerance = _checks.unsigned("tolerance", tolerance, 32)
        self._library().call("ORVX_StartDeviceOpTask", 0, period_ms, tolerance)

    def stop(self) -> None:
        """Stops the cycle and requests INIT."""
        self._library().call("ORVX_StopDeviceOpTask", 0)

    def state(self) -> MasterState:
        """The master's view of the segment; sends nothing."""
        values = [ctypes.c_int32(0) for _ in range(4)]
        self._library().call("ORVX_GetMasterState", *(ctypes.byref(v) for v in values))
        responding, count, state, wkc = (v.value for v in values)
        return MasterState(bool(responding), count, state, wkc)

    # ---- the whole process image ----

    def outputs(self) -> bytes:
        """The output part of the image (every device's outputs in device order)."""
        return self._image("ORVX_GetRxPDOData", self._image_size(output=True))

    def inputs(self) -> bytes:
        """The input part of the image (every device's inputs in device order)."""
        return self._image("ORVX_GetTxPDOData", self._image_size(output=False))

    def set_outputs(self, data: bytes) -> None:
        """Writes the output part of the image (`data` as long as outputs() is); nothing is
        written after a short cycle. OrvxError NotOperational outside OP."""
        size = self._image_size(output=True)
        if len(data) != size:
            raise ValueError(f"the output image is {size} bytes, not {len(data)}")
        buffer = (ctypes.c_uint8 * max(size, 1)).from_buffer_copy(bytes(data) or b"\0")
        self._library().call("ORVX_SetRxPDOData", buffer, size)

    def _image_size(self, output: bool) -> int:
        sizes = [d.info.output_bits if output else d.info.input_bits for d in self.devices]
        return sum(bits // 8 for bits in sizes if bits >= 8)

    def _image(self, function: str, size: int) -> bytes:
        buffer = (ctypes.c_uint8 * max(size, 1))()
        self._library().call(function, buffer, size)
        return bytes(buffer[:size])

    def __repr__(self) -> str:
        where = self.adapter.description if self.adapter else repr(self._choice)
        state = f"{len(self._devices)} devices" if self.is_open else "closed"
        return f"<orvx.Segment on {where}: {state}>"


def open(adapter: AdapterChoice, *, redundant: Optional[AdapterChoice] = None) -> Segment:
    """Opens the segment on `adapter` (number or interface name) and returns it; use it in a
    with block, or close() it."""
    return Segment(adapter, redundant=redundant).open()


@atexit.register
def _close_at_exit() -> None:
    # The library's threads must not outlive the interpreter's use of it.
    segment = _open_segment
    if segment is not None:
        segment.close()


