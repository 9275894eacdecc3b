"""Sets an MSI's created and last saved times to a Unix time, with libmsi (msitools' library).

wixl stamps both with the time it ran. The build gives the last commit's time instead, so that
the MSI repeats byte for byte.

usage: python3 msi-times.py MSI SECONDS
"""
import sys

import gi

gi.require_version('Libmsi', '1.0')
from gi.repository import Libmsi  # noqa: E402

path, seconds = sys.argv[1], int(sys.argv[2])
filetime = (seconds + 11644473600) * 10_000_000  # 100 ns steps since 1601
database = Libmsi.Database.new(path, Libmsi.DbFlags.TRANSACT, None)
summary = Libmsi.SummaryInfo.new(database, 2)
for field in (Libmsi.Property.CREATED_TM, Libmsi.Property.LASTSAVED_TM):
    summary.set_filetime(field, filetime)
summary.persist()
database.commit()
