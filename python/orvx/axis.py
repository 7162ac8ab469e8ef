"""One axis of a motion module, a stepper drive or a listed CiA 402 drive (ORVX_MC_*): servo,
moves that start and return at once, stops, and the axis's position, velocity and state.
Positions are counts, velocities counts/s, accelerations counts/s^2."""

from __future__ import annotations

import ctypes
import enum
import time
from typing import TYPE_CHECKING

from . import _checks

if TYPE_CHECKING:
    from .device import Device


class AxisState(enum.IntEnum):
    """What ORVX_MC_GetAxisState reports."""

    NOT_READY = 0  # servo off or drive not enabled
    READY = 1  # enabled and idle
    ERROR = 2  # alarm or fault: reset_error()
    STOPPING = 3
    HOMING = 4
    MOVING_POSITION = 5
    MOVING_VELOCITY = 6


class Axis:
    """Axis `number` (from 0 within the device) of `device`. The segment must run (start()).
    Moves only start: wait_ready() waits until the axis is at rest again. Every call raises
    OrvxError with the library's code (the motion codes as their negative 16-bit value)."""

    def __init__(self, device: "Device", number: int) -> None:
        self.device = device
        self.number = _checks.unsigned("axis", number, 16)

    def __repr__(self) -> str:
        return f"<orvx.Axis {self.number} of device {self.device.number}>"

    def _call(self, name: str, *args: object) -> None:
        self.device._library().call(name, self.device.number, self.number, *args)

    def _read(self, name: str) -> int:
        value = ctypes.c_int32(0)
        self._call(name, ctypes.byref(value))
        return value.value

    def servo(self, on: bool) -> None:
        """Switches the servo on (resetting an alarm) or off."""
        self._call("ORVX_MC_SetAxisServoON", 1 if on else 0)

    def reset_error(self) -> None:
        self._call("ORVX_MC_ResetAxisError")

    def move_abs(self, position: int, velocity: int, acceleration: int,
                 deceleration: int = 0) -> None:
        """Starts a move to `position`; deceleration 0 means as `acceleration`."""
        self._move("ORVX_MC_AxisMoveAbs", position, velocity, acceleration, deceleration)

    def move_rel(self, distance: int, velocity: int, acceleration: int,
                 deceleration: int = 0) -> None:
        """Starts a move by `distance` counts; deceleration 0 means as `acceleration`."""
        self._move("ORVX_MC_AxisMoveRel", distance, velocity, acceleration, deceleration)

    def move_vel(self, velocity: int, acceleration: int, deceleration: int = 0) -> None:
        """Runs at |velocity| in the direction of its sign until stopped."""
        velocity = _checks.in_range("velocity", velocity, -(1 << 31), (1 << 31) - 1)
        acceleration = _checks.unsigned("acceleration", acceleration, 32)
        deceleration = _checks.unsigned("deceleration", deceleration or acceleration, 32)
        self._call("ORVX_MC_AxisMoveVel", velocity, acceleration, deceleration)

    def _move(self, name: str, target: int, velocity: int, acceleration: int,
              deceleration: int) -> None:
        target = _checks.in_range("position", target, -(1 << 31), (1 << 31) - 1)
        velocity = _checks.in_range("velocity", velocity, -(1 << 31), (1 << 31) - 1)
        acceleration = _checks.unsigned("acceleration", acceleration, 32)
        deceleration = _checks.unsigned("deceleration", deceleration or acceleration, 32)
        self._call(name, velocity, acceleration, deceleration, target)

    def stop(self) -> None:
        """Stops on the axis's ramp."""
        self._call("ORVX_MC_AxisStop")

    def quick_stop(self) -> None:
        self._call("ORVX_MC_AxisQuickStop")

    @property
    def position(self) -> int:
        return self._read("ORVX_MC_GetAxisActualPos")

    @property
    def encoder(self) -> int:
        return self._read("ORVX_MC_GetAxisActualEnc")

    @property
    def velocity(self) -> int:
        return self._read("ORVX_MC_GetAxisActualVel")

    @property
    def state(self) -> AxisState:
        value = ctypes.c_uint8(0)
        self._call("ORVX_MC_GetAxisState", ctypes.byref(value))
        return AxisState(value.value)

    def wait_ready(self, timeout_s: float = 30.0) -> AxisState:
        """Waits until the axis is no longer moving, homing or stopping (at most timeout_s) and
        returns its state then; TimeoutError when it still moves."""
        deadline = time.monotonic() + timeout_s
        while True:
            state = self.state
            if state in (AxisState.READY, AxisState.NOT_READY, AxisState.ERROR):
                return state
            if time.monotonic() > deadline:
                raise TimeoutError(f"{self!r} still {state.name} after {timeout_s} s")
            time.sleep(0.01)
