"""orvx: EtherCAT I/O modules and devices from Python, over the Orvxlib C library.

    import orvx

    with orvx.open("eth1") as segment:     # the adapter's interface name or number
        segment.start()                    # cyclic operation, segment in OP
        for device in segment:
            print(device.number, device.id, device.name)
        io = segment.device_by_id(2)
        io.do(0, 0x0F)                     # digital outputs 0-3 on
        print(io.di(0), io.sdo.read(0x1018, 1))

The package loads libOrvxlib.so at its first call: the file $ORVX_LIBRARY names, else the one the
system's library path finds. Every failing call raises OrvxError with the library's status code
and its name (orvx.Status). Device.axis(n) gives the axes of motion modules and drives.
"""

from importlib import metadata

from ._status_codes import Status
from .axis import Axis, AxisState
from .adapters import Adapter, LibraryVersion, adapters, library_version
from .device import Device, DeviceInfo, PowerInfo, Versions
from .errors import AdapterNotFoundError, LibraryNotFoundError, OrvxError, SegmentClosedError
from .process_data import PdoSize, ProcessData
from .sdo import Sdo
from .segment import MasterState, Segment, open

try:
    __version__ = metadata.version("orvx")
except metadata.PackageNotFoundError:  # used from a source tree, not installed
    __version__ = "0"

__all__ = [
    "Adapter",
    "AdapterNotFoundError",
    "Axis",
    "AxisState",
    "Device",
    "DeviceInfo",
    "LibraryNotFoundError",
    "LibraryVersion",
    "MasterState",
    "OrvxError",
    "PdoSize",
    "PowerInfo",
    "ProcessData",
    "Sdo",
    "Segment",
    "SegmentClosedError",
    "Status",
    "Versions",
    "adapters",
    "library_version",
    "open",
]
