"""The build backend of the kavrin package: a wheel of the pure-Python package beside it.

Written here because the machines that install kavrin may reach no package index, and a
new virtual environment gives pip's isolated build nothing to build with (its setuptools
is not visible there). It implements the hooks of PEP 517 that `pip install ./python`
calls, for a package without compiled parts.
"""
import base64
import hashlib
import os
import re
import zipfile

_HERE = os.path.dirname(os.path.abspath(__file__))
_PACKAGE = "kavrin"
_TAG = "py3-none-any"


def _version():
    with open(os.path.join(_HERE, "pyproject.toml"), encoding="utf-8") as f:
        match = re.search(r'^version\s*=\s*"([^"]+)"', f.read(), re.MULTILINE)
    if not match:
        raise RuntimeError("pyproject.toml names no version")
    return match.group(1)


def _metadata():
    return (
        "Metadata-Version: 2.1\n"
        f"Name: {_PACKAGE}\n"
        f"Version: {_version()}\n"
        "Summary: Convert MOD modules into KV files, report what changes, preview them\n"
        "Requires-Python: >=3.8\n"
    )


def _wheel_text():
    return f"Wheel-Version: 1.0\nGenerator: kavrin_build\nRoot-Is-Purelib: true\nTag: {_TAG}\n"


def _sources():
    root = os.path.join(_HERE, _PACKAGE)
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(d for d in folders if d != "__pycache__")
        for name in sorted(files):
            if name.endswith(".py"):
                path = os.path.join(folder, name)
                yield path, os.path.relpath(path, _HERE).replace(os.sep, "/")


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    info = f"{_PACKAGE}-{_version()}.dist-info"
    os.makedirs(os.path.join(metadata_directory, info), exist_ok=True)
    with open(os.path.join(metadata_directory, info, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata())
    with open(os.path.join(metadata_directory, info, "WHEEL"), "w", encoding="utf-8") as f:
        f.write(_wheel_text())
    return info


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    info = f"{_PACKAGE}-{version}.dist-info"
    name = f"{_PACKAGE}-{version}-{_TAG}.whl"
    records = []
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        def add(arcname, data):
            wheel.writestr(arcname, data)
            records.append(_record_line(arcname, data))

        for path, arcname in _sources():
            with open(path, "rb") as f:
                add(arcname, f.read())
        add(f"{info}/METADATA", _metadata().encode())
        add(f"{info}/WHEEL", _wheel_text().encode())
        records.append(f"{info}/RECORD,,")
        wheel.writestr(f"{info}/RECORD", "\n".join(records) + "\n")
    return name


def build_sdist(sdist_directory, config_settings=None):
    import tarfile

    version = _version()
    base = f"{_PACKAGE}-{version}"
    name = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz") as tar:
        for extra in ("pyproject.toml", "kavrin_build.py"):
            tar.add(os.path.join(_HERE, extra), f"{base}/{extra}")
        for path, arcname in _sources():
            tar.add(path, f"{base}/{arcname}")
    return name
