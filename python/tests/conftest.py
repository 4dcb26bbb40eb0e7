"""Paths of the programs and files the tests of the qarn module use."""
import os
import pathlib
import shutil

import pytest

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent.parent


@pytest.fixture(scope="session")
def program():
    """The qarn program whose output the module must equal."""
    path = os.environ.get("QARN_PROGRAM") or shutil.which("qarn")
    if not path:
        pytest.fail("no qarn program: set QARN_PROGRAM or put qarn on PATH")
    return path


@pytest.fixture(scope="session")
def examples():
    return pathlib.Path(os.environ.get("QARN_EXAMPLES", SOURCE / "examples"))


@pytest.fixture(scope="session")
def fixtures():
    return pathlib.Path(os.environ.get("QARN_FIXTURES", SOURCE / "tests" / "e2e" / "fixtures"))
