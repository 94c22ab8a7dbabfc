# SPDX-License-Identifier: MIT
"""The package's build (pyproject.toml says the rest): its version is the release's one
version, read from the project's CMakeLists.txt, and written with the package as
drops/_build.py, as cmake --install writes it."""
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


class BuildWithVersion(build_py):
    def run(self) -> None:
        super().run()
        target = pathlib.Path(self.build_lib) / "drops" / "_build.py"
        target.write_text(build_file(release_version(), None), encoding="utf-8")


def build_file(version: str, library: "str | None") -> str:
    return ("# SPDX-License-Identifier: MIT\n"
            "# Written when the package was built: the release's version, and the library built or\n"
            "# installed with it (None: a package built by pip, which finds it as drops/__init__.py says).\n"
            "from typing import Optional\n\n"
            f"VERSION: str = {version!r}\n"
            f"LIBRARY: Optional[str] = {library!r}\n")


setup(version=release_version(), cmdclass={"build_py": BuildWithVersion})
