"""A virtual EtherCAT segment for the tests: a private veth pair with orvx-sim on its far end,
started on its ready line and stopped by its pid. Needs root (veth, raw sockets)."""

from __future__ import annotations

import itertools
import os
import shutil
import socket
import subprocess
import tempfile
import time
from pathlib import Path
from typing import List, Optional

READY_LINE = "orvx-sim ready"
READY_TIMEOUT_S = 10.0
REPLY_TIMEOUT_S = 10.0
_numbers = itertools.count()


def _ip(*args: str) -> None:
    subprocess.run(["ip", *args], check=True, capture_output=True)


def _quiet_ipv6(device: str) -> None:
    # IPv6 chatter on the pair would reach the daemon as foreign frames.
    subprocess.run(
        ["sysctl", "-qw", f"net.ipv6.conf.{device}.disable_ipv6=1"], capture_output=True
    )


class VethPair:
    """A veth pair with unique names: `master` is where the library's side plugs in."""

    def __init__(self) -> None:
        base = f"op{os.getpid() % 100000}{next(_numbers)}"
        self.master, self.far = base + "m", base + "s"
        subprocess.run(["ip", "link", "del", self.master], capture_output=True)
        _ip("link", "add", self.master, "type", "veth", "peer", "name", self.far)
        for device in (self.master, self.far):
            _quiet_ipv6(device)
            _ip("link", "set", device, "up")

    def remove(self) -> None:
        subprocess.run(["ip", "link", "del", self.far], capture_output=True)


class VirtualSegment:
    """orvx-sim answering on a fresh veth pair as the slaves of `segment_text` (one "slave
    MODEL key=value" line each). `adapter` is the interface the library opens."""

    def __init__(self, sim_program: str, segment_text: str) -> None:
        self._directory = Path(tempfile.mkdtemp(prefix="orvx-py-"))
        self._control = self._directory / "control.sock"
        self._process: Optional[subprocess.Popen[bytes]] = None
        self._pair: Optional[VethPair] = None
        config = self._directory / "segment.seg"
        config.write_text(segment_text)
        try:
            self._pair = VethPair()
            self._launch(sim_program, config)
        except BaseException:
            self.stop()
            raise

    @property
    def adapter(self) -> str:
        assert self._pair is not None
        return self._pair.master

    def _launch(self, sim_program: str, config: Path) -> None:
        assert self._pair is not None
        log = self._directory / "daemon.log"
        arguments: List[str] = [
            sim_program, "--config", str(config), "--primary", self._pair.far,
            "--control", str(self._control),
        ]
        with open(log, "wb") as output:
            self._process = subprocess.Popen(arguments, stdout=output, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + READY_TIMEOUT_S
        while time.monotonic() < deadline:
            if READY_LINE in log.read_text(errors="replace").splitlines():
                return
            if self._process.poll() is not None:
                break
            time.sleep(0.02)
        raise RuntimeError(f"orvx-sim did not become ready:\n{log.read_text(errors='replace')}")

    def command(self, line: str) -> str:
        """Sends one control line to the daemon and returns its reply line."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.settimeout(REPLY_TIMEOUT_S)
            connection.connect(str(self._control))
            connection.sendall(line.encode() + b"\n")
            reply = b""
            while not reply.endswith(b"\n"):
                chunk = connection.recv(4096)
                if not chunk:
                    break
                reply += chunk
        return reply.decode().rstrip("\n")

    def stop(self) -> None:
        if self._process is not None:
            self._process.terminate()
            self._process.wait(timeout=30)
            self._process = None
        if self._pair is not None:
            self._pair.remove()
            self._pair = None
        shutil.rmtree(self._directory, ignore_errors=True)
