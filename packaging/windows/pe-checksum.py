"""Sets a PE file's checksum in place, if it is not already right.

lld does not compute the checksum; GNU ld does. Signing tools do compute it, so without it here,
removing a signature would not give back the unsigned file.

usage: python3 pe-checksum.py FILE
"""
import sys

import pefile

path = sys.argv[1]
with open(path, 'rb') as f:
    pe = pefile.PE(data=f.read(), fast_load=True)
checksum = pe.generate_checksum()
if pe.OPTIONAL_HEADER.CheckSum != checksum:
    pe.OPTIONAL_HEADER.CheckSum = checksum
    pe.write(path)
