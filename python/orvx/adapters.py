"""The network adapters the library can use, and the library's own version."""

from __future__ import annotations

import ctypes
from typing import List, NamedTuple, Union

from ._library import ADAPTER_DESCRIPTION_SIZE, library
from .errors import AdapterNotFoundError


class Adapter(NamedTuple):
    """An adapter as the library numbers it. `description` is the interface name, followed by
    the capture library's own description in parentheses when it has one ("eth0 (Intel I210)")."""

    number: int
    description: str

    @property
    def interface(self) -> str:
        """The interface name ("eth0")."""
        return self.description.split(" (", 1)[0]


class LibraryVersion(NamedTuple):
    """The library file's version, major.minor.build.revision."""

    major: int
    minor: int
    build: int
    revision: int

    def __str__(self) -> str:
        return ".".join(str(part) for part in self)


def adapters() -> List[Adapter]:
    """Lists the adapters and numbers them (ORVX_GetAdapterInfo); the numbers are what the
    library takes until the next listing. Raises OrvxError (NoAdapter) when there is none."""
    lib = library()
    count = ctypes.c_int16(0)
    listed: List[Adapter] = []
    number = 0
    while number == 0 or number < count.value:
        description = ctypes.create_string_buffer(ADAPTER_DESCRIPTION_SIZE)
        lib.call("ORVX_GetAdapterInfo", ctypes.byref(count), number, description)
        listed.append(Adapter(number, description.value.decode(errors="replace")))
        number += 1
    return listed


def find_adapter(adapter: Union[int, str], listed: List[Adapter]) -> Adapter:
    """The adapter with this number or interface name among `listed`."""
    for candidate in listed:
        if candidate.number == adapter or candidate.interface == adapter:
            return candidate
    names = ", ".join(f"{a.number} ({a.description})" for a in listed)
    raise AdapterNotFoundError(f"no adapter {adapter!r}; the adapters are: {names}")


def library_version() -> LibraryVersion:
    """The library file's version (ORVX_GetDllVer); raises OrvxError (VersionUnavailable) when
    the file carries none."""
    packed = ctypes.c_int32(0)
    library().call("ORVX_GetDllVer", ctypes.byref(packed))
    value = packed.value
    return LibraryVersion(value // 1_000_000, value // 10_000 % 100, value // 100 % 100, value % 100)
