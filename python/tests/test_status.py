"""Status codes: the package names every code as the header's one list does, and its errors say
which code, which function and, for aborted transfers, which abort code."""

from __future__ import annotations

import pickle
import shutil
import subprocess
from pathlib import Path

import pytest

import orvx
from orvx._status_codes import MEANINGS

from conftest import missing, required

# Prints the header's rows as the C compiler expands them, one "name<TAB>code<TAB>meaning" line
# each: an account of the list independent of the package's build-time reading of it.
ROWS_PROGRAM = r"""
#include <stdio.h>
#include "Orvxlib.h"
#define ROW(name, code, meaning) printf("%s\t%d\t%s\n", #name, (int)(code), meaning);
int main(void) { ORVX_STATUS_CODES(ROW) return 0; }
"""


def test_the_status_table_is_the_headers(tmp_path: Path) -> None:
    header = Path(required("ORVX_HEADER"))
    compiler = shutil.which("cc")
    if compiler is None:
        missing("no C compiler")
    source = tmp_path / "rows.c"
    source.write_text(ROWS_PROGRAM)
    program = tmp_path / "rows"
    subprocess.run([compiler, "-I", str(header.parent), str(source), "-o", str(program)], check=True)
    printed = subprocess.run([str(program)], check=True, capture_output=True, text=True).stdout
    expected = [tuple(line.split("\t")) for line in printed.splitlines()]
    package = [(s.name, str(s.value), MEANINGS[s.value]) for s in orvx.Status]
    assert package == expected


@pytest.mark.parametrize(
    "code, function, abort_code, name, text",
    [
        (9, "ORVX_ReadDI", None, "NotOperational",
         "ORVX_ReadDI failed: 9 (NotOperational): at least one slave is not in OP"),
        (63, "ORVX_GetSdoObject", 0x06020000, "MailboxTransferError",
         "ORVX_GetSdoObject failed: 63 (MailboxTransferError): the slave aborted the transfer or "
         "answered with an error; abort code 0x06020000"),
        (-101, "ORVX_MC_AxisMoveAbs", None, "AxisBusy",
         "ORVX_MC_AxisMoveAbs failed: -101 (AxisBusy): 0xFF9B: axis busy (moving)"),
        (1234, "ORVX_Init", None, "Unknown",
         "ORVX_Init failed: 1234 (Unknown): a status code this package does not know"),
    ],
)
def test_an_error_carries_code_name_and_function(code, function, abort_code, name, text) -> None:
    error = orvx.OrvxError(code, function, abort_code=abort_code)
    assert (error.code, error.name, error.function, error.abort_code) == (
        code, name, function, abort_code)
    assert str(error) == text
    assert error.status == (orvx.Status[name] if name != "Unknown" else None)
    copy = pickle.loads(pickle.dumps(error))
    assert (copy.code, copy.function, copy.abort_code, str(copy)) == (
        code, function, abort_code, text)
