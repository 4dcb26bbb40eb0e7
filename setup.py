"""The Python module qarn, built from the checkout by
`pip install --no-build-isolation .` with Debian's setuptools and pybind11
(apt-get install python3-setuptools python3-pybind11 pybind11-dev zlib1g-dev).
The engine's sources are compiled into the module itself."""
import pathlib
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

ParallelCompile("QARN_BUILD_JOBS", default=0).install()
here = pathlib.Path(__file__).resolve().parent
version = re.search(r"project\(qarn VERSION (\S+)", (here / "CMakeLists.txt").read_text()).group(1)
sources = ["python/qarn_module.cpp"] + sorted(str(p.relative_to(here)) for p in (here / "src").rglob("*.cpp"))

setup(
    name="qarn",
    version=version,
    description="local alignments between DNA sequences with spaced seeds",
    ext_modules=[
        Pybind11Extension(
            "qarn",
            sources,
            include_dirs=["src", "include"],
            libraries=["z"],
            cxx_std=17,
            extra_compile_args=["-O3"],
        )
    ],
    cmdclass={"build_ext": build_ext},
    zip_safe=False,
)
