#!/usr/bin/env python3
"""A time-stamping authority for the tests: answers RFC 3161 requests over HTTP on 127.0.0.1,
with `openssl ts -reply` and a throwaway authority that it makes in DIR: DIR/ca.pem is the
certificate to trust for its time-stamps.

It binds a free port, and only then prints the port on a line of its own, so that whoever
started it may read that line and then ask it. It ends when its standard input ends: start it
with stdin a pipe that the caller holds, and it goes when the caller does, however that ends.

usage: time_stamp_authority.py DIR"""

import http.server
import os
import subprocess
import sys
import threading

if len(sys.argv) != 2:
    sys.exit(__doc__.rsplit("\n", 1)[-1])
home = os.path.abspath(sys.argv[1])


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


# A CA, valid for years, and the time-stamping certificate that it issues, whose extended key
# usage must be timeStamping alone, and critical.
with open(os.path.join(home, "extensions.cnf"), "w") as f:
    f.write("[tsa]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
            "extendedKeyUsage=critical,timeStamping\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n")
openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "3650",
        "-subj", "/CN=hello test time-stamping CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign", "-keyout", f"{home}/ca.key", "-out", f"{home}/ca.pem")
openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-subj", "/CN=hello test time-stamping authority", "-keyout", f"{home}/tsa.key", "-out", f"{home}/tsa.csr")
openssl("x509", "-req", "-in", f"{home}/tsa.csr", "-CA", f"{home}/ca.pem", "-CAkey", f"{home}/ca.key",
        "-set_serial", "1", "-days", "3650", "-extfile", f"{home}/extensions.cnf", "-extensions", "tsa",
        "-out", f"{home}/tsa.pem")
with open(os.path.join(home, "serial"), "w") as f:
    f.write("01\n")
config = os.path.join(home, "tsa.cnf")
with open(config, "w") as f:
    f.write(f"""[tsa]
default_tsa = tsa_config
[tsa_config]
serial = {home}/serial
signer_cert = {home}/tsa.pem
signer_key = {home}/tsa.key
certs = {home}/ca.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
""")
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with lock:  # openssl ts counts its serial numbers in a file
            reply = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", "/dev/stdin",
                                    "-out", "/dev/stdout"], input=query, capture_output=True)
        if reply.returncode != 0:
            sys.stderr.write(reply.stderr.decode(errors="replace"))
            self.send_error(400, "not a time-stamp request")
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
