# SPDX-License-Identifier: MIT
"""The package's build (pyproject.toml says the rest): its version is the release's one
version, read from the project's CMakeLists.txt (drops.__version__ is the library's own,
drops_version())."""
import pathlib
import re

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = pathlib.Path(__file__).resolve().parent


def release_version() -> str:
    cmake = HERE.parent / "CMakeLists.txt"
    try:
        text = cmake.read_text(encoding="utf-8")
    except OSError as error:
        raise SystemExit(f"drops: the release's version is in {cmake}, which cannot be read "
                         f"({error}); build the package from the source tree") from None
    match = re.search(r"project\(\s*drops\s+VERSION\s+([0-9][0-9.]*)", text)
    if not match:
        raise SystemExit(f"drops: no project(drops VERSION ...) in {cmake}")
    return match.group(1)


class BuildWithLibrary(build_py):
    """drops/_build.py as cmake --install writes it, with no library of its own: pip's
    package finds libdrops through DROPS_LIBRARY or on the system."""

    def run(self) -> None:
        super().run()
        target = pathlib.Path(self.build_lib) / "drops" / "_build.py"
        target.write_text("# SPDX-License-Identifier: MIT\n"
                          "# Written when the package was built: no library came with it.\n"
                          "from typing import Optional\n\n"
                          "LIBRARY: Optional[str] = None\n", encoding="utf-8")


setup(version=release_version(), cmdclass={"build_py": BuildWithLibrary})
