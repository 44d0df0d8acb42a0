"""The module as its users take it: installed by pip into a virtual environment, and checked by
mypy --strict together with a program that uses it."""

import importlib.util
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parent.parent
EXAMPLES = Path(os.environ["VMX_EXAMPLES_DIR"]).resolve()


def without_build_path() -> dict[str, str]:
    # The tests import the build's module through PYTHONPATH; the installed one must be found
    # without it.
    return {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}


def test_pip_installs_the_package_into_a_venv(tmp_path):
    for module in ("venv", "ensurepip", "setuptools", "wheel"):
        if importlib.util.find_spec(module) is None:
            pytest.skip(f"{module} is not installed")
    if not os.environ.get("VIMOX_LIBRARY_DIR"):
        pytest.skip("the build's library folder is not given")
    # A copy, so that the build pip makes in the package's folder stays out of the source tree.
    package = tmp_path / "python"
    shutil.copytree(SOURCE, package, ignore=shutil.ignore_patterns("tests", "build", "*.egg-info"))
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True, timeout=300)
    env = without_build_path()
    install = subprocess.run(
        [str(venv / "bin" / "python"), "-m", "pip", "install", "--no-build-isolation",
         "--no-index", "--disable-pip-version-check", str(package)],
        env=env, capture_output=True, text=True, timeout=600)
    assert install.returncode == 0, install.stdout + install.stderr

    program = (
        "import importlib.metadata, pathlib, sys, vimox\n"
        "assert pathlib.Path(vimox.__file__).is_relative_to(sys.prefix), vimox.__file__\n"
        "assert importlib.metadata.version('vimox') == vimox.__version__\n"
        f"frame = vimox.compile(pathlib.Path({str(EXAMPLES / 'sample.xml')!r}),"
        f" pathlib.Path({str(EXAMPLES / 'sample.jpg')!r}))\n"
        "sys.stdout.buffer.write(frame)\n")
    run = subprocess.run([str(venv / "bin" / "python"), "-c", program], env=env,
                         capture_output=True, cwd=tmp_path, timeout=120)
    assert run.returncode == 0, run.stderr.decode()
    import vimox

    assert run.stdout == vimox.compile((EXAMPLES / "sample.xml").read_bytes(),
                                       (EXAMPLES / "sample.jpg").read_bytes())


def test_mypy_strict_passes_the_package_and_holds_callers_to_its_types(tmp_path):
    if importlib.util.find_spec("mypy") is None:
        pytest.skip("mypy is not installed")
    user = tmp_path / "user.py"
    user.write_text(
        "from pathlib import Path\n"
        "import vimox\n"
        "frame: bytes = vimox.compile(Path('a.xml'), open('a.jpg', 'rb'))\n"
        "name: str = vimox.decode(frame)['actions'][0]['name']\n"
        "kind: str = vimox.schema()['actions'][0]['params'][0]['kind']\n"
        "code: int = vimox.check(definition_path='a.xml').result_code\n"
        "vimox.decode(frame)['action']\n"
        "vimox.compile(10)\n")
    run = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-error-summary",
         "--cache-dir", str(tmp_path / "cache"), "vimox", str(user)],
        cwd=SOURCE, env=without_build_path(), capture_output=True, text=True, timeout=600)
    errors = [line for line in run.stdout.splitlines() if ": error:" in line]
    assert [line.split(":")[:2] for line in errors] == [[str(user), "7"], [str(user), "8"]], \
        run.stdout + run.stderr
