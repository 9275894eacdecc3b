"""Writes a ZIP again in place, its entries sorted by name, with nothing of the user who packed it.

CPack's ZIP lists its entries in the order the filesystem gives them, and its extra fields
record the packer's user and group ids. The new ZIP keeps each entry's name, date, Unix mode and
contents, and has no extra fields.

usage: python3 zip.py ZIP
"""
import os
import sys
import zipfile

path = sys.argv[1]
with zipfile.ZipFile(path) as old:
    entries = [(info, old.read(info)) for info in old.infolist()]
entries.sort(key=lambda entry: entry[0].filename.encode())
with zipfile.ZipFile(path + '.new', 'w') as new:
    for old_info, data in entries:
        info = zipfile.ZipInfo(old_info.filename, old_info.date_time)
        info.create_system = 3  # Unix, so that unzip reads the mode from external_attr
        info.external_attr = old_info.external_attr
        info.compress_type = zipfile.ZIP_DEFLATED
        new.writestr(info, data, compresslevel=9)
os.replace(path + '.new', path)
