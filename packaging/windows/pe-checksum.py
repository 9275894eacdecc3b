"""Sets a PE file's time stamp to 0 and its checksum, in place, where they are not so already.

The linker writes no time stamp (--no-insert-timestamp), but binutils' strip writes
SOURCE_DATE_EPOCH there, or the time of packing without it, so the packaged program would differ
from the built one and from one packed on another day. 0 is what every Windows build has.

lld does not compute the checksum; GNU ld does. Signing tools do compute it, so without it here,
removing a signature would not give back the unsigned file.

usage: python3 pe-checksum.py FILE
"""
import sys

import pefile

path = sys.argv[1]
with open(path, 'rb') as f:
    pe = pefile.PE(data=f.read(), fast_load=True)
changed = pe.FILE_HEADER.TimeDateStamp != 0
pe.FILE_HEADER.TimeDateStamp = 0
checksum = pe.generate_checksum()
if changed or pe.OPTIONAL_HEADER.CheckSum != checksum:
    pe.OPTIONAL_HEADER.CheckSum = checksum
    pe.write(path)
