"""The extension's build, which pyproject.toml cannot say alone: where libvimox is.

- VIMOX_INCLUDE_DIR and VIMOX_LIBRARY_DIR, when set, name the folders of vimox.h and
  libvimox.so (a source tree's lib/ and its build's lib/, say); the module then finds the library
  there at run time too.
- Otherwise pkg-config's vimox, as libvimox-dev installs it.
- Otherwise the compiler's own search paths.
"""

import os
import shlex
import subprocess

from setuptools import Extension, setup


def pkg_config(option: str) -> list[str] | None:
    try:
        run = subprocess.run(["pkg-config", option, "vimox"], capture_output=True, text=True,
                             check=True)
    except (OSError, subprocess.CalledProcessError):
        return None
    return shlex.split(run.stdout)


def extension() -> Extension:
    include, library = os.environ.get("VIMOX_INCLUDE_DIR"), os.environ.get("VIMOX_LIBRARY_DIR")
    if include or library:
        return Extension(
            "vimox._vimox", ["vimox/_vimox.c"], libraries=["vimox"],
            include_dirs=[include] if include else [],
            library_dirs=[library] if library else [],
            runtime_library_dirs=[os.path.abspath(library)] if library else [])
    cflags, libs = pkg_config("--cflags"), pkg_config("--libs")
    if cflags is None or libs is None:
        return Extension("vimox._vimox", ["vimox/_vimox.c"], libraries=["vimox"])
    return Extension("vimox._vimox", ["vimox/_vimox.c"], extra_compile_args=cflags,
                     extra_link_args=libs)


setup(ext_modules=[extension()])
