"""Finding and loading libOrvxlib.so, and the C signatures of the functions the package calls.

The library is looked for once, at the first call that needs it (importing the package needs no
library): $ORVX_LIBRARY when set, and that file only; otherwise "libOrvxlib.so" through the
dynamic loader's own search (LD_LIBRARY_PATH, the runpath, ld.so.cache), then the library's
soname as ldconfig knows it (a system without the unversioned link).
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import threading
from ctypes import POINTER, c_char_p, c_float, c_int16, c_int32, c_uint8, c_uint16, c_uint32
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

from .errors import LibraryNotFoundError, OrvxError

LIBRARY_FILE = "libOrvxlib.so"
ENVIRONMENT_VARIABLE = "ORVX_LIBRARY"

# Size of the adapter description, device name and version text buffers the library fills.
ADAPTER_DESCRIPTION_SIZE = 128
DEVICE_NAME_SIZE = 41
VERSION_TEXT_SIZE = 21


class DeviceRecord(ctypes.Structure):
    """The 40-byte record ORVX_GetDeviceInfo writes (little-endian, no padding)."""

    _pack_ = 1
    _fields_ = [
        ("reserved", c_uint16),
        ("stationAlias", c_uint16),
        ("vendorId", c_uint32),
        ("productCode", c_uint32),
        ("revision", c_uint32),
        ("outputBits", c_uint16),
        ("inputBits", c_uint16),
        ("outputOffset", c_uint16),
        ("inputOffset", c_uint16),
        ("diCount", c_uint16),
        ("doCount", c_uint16),
        ("aiCount", c_uint16),
        ("spareCount", c_uint16),
        ("aoVoltageCount", c_uint16),
        ("aoCurrentCount", c_uint16),
        ("counterCount", c_uint16),
        ("auxCount", c_uint16),
    ]


assert ctypes.sizeof(DeviceRecord) == 40

_i16p, _i32p, _u32p, _u8p = POINTER(c_int16), POINTER(c_int32), POINTER(c_uint32), POINTER(c_uint8)
_floatp = POINTER(c_float)

# Every function returns its 16-bit status; these are the argument types, as in Orvxlib.h.
_SIGNATURES: Dict[str, Sequence[Any]] = {
    "ORVX_GetAdapterInfo": (_i16p, c_uint16, c_char_p),
    "ORVX_SetRedundantAdapter": (c_uint16,),
    "ORVX_GetDllVer": (_i32p,),
    "ORVX_Init": (c_uint16, _i32p),
    "ORVX_Close": (),
    "ORVX_GetDeviceInfo": (c_uint32, POINTER(DeviceRecord)),
    "ORVX_GetDeviceName": (c_uint32, c_char_p),
    "ORVX_GetDeviceNoByID": (_u32p, c_uint16),
    "ORVX_GetMasterState": (_i32p, _i32p, _i32p, _i32p),
    "ORVX_GetDevicePowerInfo": (c_uint32, _floatp, _floatp, _floatp),
    "ORVX_GetDeviceVersion": (c_uint32, c_char_p, c_char_p),
    "ORVX_StartDeviceOpTask": (c_int32, c_uint16, c_uint32),
    "ORVX_StopDeviceOpTask": (c_int32,),
    "ORVX_GetPDOSize": (c_uint32, _i32p, _i32p),
    "ORVX_GetRxPDOData": (_u8p, c_uint32),
    "ORVX_GetTxPDOData": (_u8p, c_uint32),
    "ORVX_SetRxPDOData": (_u8p, c_uint32),
    "ORVX_GetRxPDOObject": (c_uint32, c_uint8, c_uint8, _u32p),
    "ORVX_GetTxPDOObject": (c_uint32, c_uint8, c_uint8, _u32p),
    "ORVX_SetRxPDOObject": (c_uint32, c_uint8, c_uint8, c_uint32),
    "ORVX_GetSdoObject": (c_uint16, c_uint16, c_uint8, c_int16, _i32p, _i32p),
    "ORVX_SetSdoObject": (c_uint16, c_uint16, c_uint8, c_int16, c_int32, _i32p),
    "ORVX_ReadDI": (c_uint32, c_uint16, _u8p),
    "ORVX_WriteDO": (c_uint32, c_uint16, c_uint8),
    "ORVX_ReadAIH": (c_uint32, c_uint16, _i32p),
    "ORVX_ReadAIScanH": (c_uint32, c_uint16, _i32p),
    "ORVX_WriteAOVoltageH": (c_uint32, c_uint16, c_uint16, c_uint16),
    "ORVX_WriteAOCurrentH": (c_uint32, c_uint16, c_uint16, c_uint16),
    # Motion: device, axis, then the function's own arguments.
    "ORVX_MC_SetAxisServoON": (c_uint32, c_uint16, c_uint8),
    "ORVX_MC_ResetAxisError": (c_uint32, c_uint16),
    "ORVX_MC_AxisMoveAbs": (c_uint32, c_uint16, c_int32, c_uint32, c_uint32, c_int32),
    "ORVX_MC_AxisMoveRel": (c_uint32, c_uint16, c_int32, c_uint32, c_uint32, c_int32),
    "ORVX_MC_AxisMoveVel": (c_uint32, c_uint16, c_int32, c_uint32, c_uint32),
    "ORVX_MC_AxisStop": (c_uint32, c_uint16),
    "ORVX_MC_AxisQuickStop": (c_uint32, c_uint16),
    "ORVX_MC_GetAxisActualPos": (c_uint32, c_uint16, _i32p),
    "ORVX_MC_GetAxisActualEnc": (c_uint32, c_uint16, _i32p),
    "ORVX_MC_GetAxisActualVel": (c_uint32, c_uint16, _i32p),
    "ORVX_MC_GetAxisState": (c_uint32, c_uint16, _u8p),
}


def candidates() -> List[str]:
    """Where the library is looked for, in order."""
    forced = os.environ.get(ENVIRONMENT_VARIABLE)
    if forced:
        return [forced]
    found = [LIBRARY_FILE]
    soname = ctypes.util.find_library("Orvxlib")
    if soname and soname != LIBRARY_FILE:
        found.append(soname)
    return found


class Library:
    """The loaded library: call(name, *args) raises OrvxError for a status other than 0."""

    def __init__(self, cdll: ctypes.CDLL, path: str) -> None:
        self.path = path
        self._functions: Dict[str, Callable[..., int]] = {}
        for name, argtypes in _SIGNATURES.items():
            function = getattr(cdll, name, None)
            if function is None:
                continue  # reported when called, so that an older library still serves the rest
            function.argtypes = list(argtypes)
            function.restype = c_int16
            self._functions[name] = function

    def status(self, name: str, *args: Any) -> int:
        """Calls the function and returns its status, whatever it is."""
        function = self._functions.get(name)
        if function is None:
            raise LibraryNotFoundError(f"{self.path} has no function {name}")
        return int(function(*args))

    def call(self, name: str, *args: Any, abort_code: Optional[Any] = None) -> None:
        """Calls the function; a status other than 0 raises OrvxError (with the abort code held
        in the c_int32 `abort_code`, when given)."""
        code = self.status(name, *args)
        if code != 0:
            abort = int(abort_code.value) & 0xFFFFFFFF if abort_code is not None else None
            raise OrvxError(code, name, abort_code=abort)


_lock = threading.Lock()
_loaded: Optional[Library] = None


def library() -> Library:
    """The library, loaded at the first call."""
    global _loaded
    with _lock:
        if _loaded is None:
            _loaded = _load(candidates())
        return _loaded


def _load(names: List[str]) -> Library:
    tried: List[Tuple[str, str]] = []
    for name in names:
        try:
            return Library(ctypes.CDLL(name), name)
        except OSError as error:
            tried.append((name, str(error)))
    lines = "".join(f"\n  {name}: {why}" for name, why in tried)
    raise LibraryNotFoundError(
        f"cannot load {LIBRARY_FILE} (set {ENVIRONMENT_VARIABLE} to its path):{lines}"
    )
