# The release scripts' secret keys, sourced by them. Each key is a file that a setting names,
# outside the source tree, and each is checked before anything is signed with it.
#
#   secret_file SETTING         the file that SETTING names is there and only its owner can
#                               read it, as ssh asks of a private key
#   openpgp_open                imports HELLO_OPENPGP_KEY into a gpg home of its own under TMPDIR,
#                               refuses a key that is revoked, expired or expires within 30 days,
#                               and sets openpgp_fingerprint (the key) and openpgp_signer (the
#                               subkey or key that signs)
#   openpgp_sign AT GPG_ARG...  gpg signs as of the time AT, with HELLO_OPENPGP_PASSWORD_FILE
#   openpgp_signed_at EPOCH     the signing time for a release dated EPOCH (see below)
#   openpgp_close               stops the home's gpg-agent and removes the home
#
# So that no key stays behind however the script ends, it calls openpgp_close from its EXIT trap,
# which first ignores HUP, INT and TERM, and traps those three to exit.
#
# The scripts call fail MESSAGE, which they define, to stop.

# secret_file SETTING: checks the file that the variable SETTING names.
secret_file() {
  local setting=$1 file mode
  file=${!setting-}
  [ -n "$file" ] || fail "$setting is set but empty: it must name a file"
  [ -f "$file" ] || fail "$setting names $file, which is not there"
  [ -r "$file" ] || fail "$setting names $file, which cannot be read"
  mode=$(stat -L -c %a "$file")
  [ $((8#$mode & 8#077)) -eq 0 ] ||
    fail "$setting names $file, which others can read or change (mode $mode): chmod 600 it"
}

openpgp_home=
# It runs in EXIT traps, under set -e: nothing in it may fail before the home is gone.
openpgp_close() {
  [ -n "$openpgp_home" ] || return 0
  local agent waited=0
  agent=$(gpg-connect-agent --homedir "$openpgp_home" --no-autostart 'getinfo pid' /bye 2>/dev/null |
    awk '$1 == "D" { print $2 }') || agent=''
  gpgconf --homedir "$openpgp_home" --kill gpg-agent 2>/dev/null || true
  # The agent ends a moment after it is told to: wait for it, so that none runs once the script
  # has ended.
  while [ -n "$agent" ] && openpgp_runs "$agent" && [ "$waited" -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  gpgconf --homedir "$openpgp_home" --remove-socketdir 2>/dev/null || true
  rm -rf "$openpgp_home" || true
  openpgp_home=
}
# openpgp_runs PID: the process runs. A zombie, left to a parent that never reaps it, has ended.
openpgp_runs() {
  local stat
  stat=$(ps -o stat= -p "$1") || return 1
  stat=${stat// /}
  [ "${stat:0:1}" != Z ]
}

# openpgp_date EPOCH: the day of EPOCH, for a message.
openpgp_date() { date -u -d "@$1" +%F; }

openpgp_open() {
  secret_file HELLO_OPENPGP_KEY
  openpgp_password=/dev/null
  if [ -n "${HELLO_OPENPGP_PASSWORD_FILE+set}" ]; then
    secret_file HELLO_OPENPGP_PASSWORD_FILE
    openpgp_password=$HELLO_OPENPGP_PASSWORD_FILE
  fi
  openpgp_home=$(mktemp -d)
  # gpg-agent makes its sockets in the home, the longest S.gpg-agent.browser, and a socket's path
  # has at most 107 bytes. Past that it fails to start, saying only "General error".
  [ ${#openpgp_home} -le 87 ] ||
    fail "the gpg home $openpgp_home is too long a path for gpg-agent's sockets: set TMPDIR to a folder with a shorter path"
  openpgp_gpg=(gpg --homedir "$openpgp_home" --batch --no-tty --quiet)
  # The agent is started here, so that openpgp_close knows it from the first moment it holds the key.
  gpgconf --homedir "$openpgp_home" --launch gpg-agent 2>"$openpgp_home/log" ||
    fail "gpg-agent could not start: $(tr '\n' ' ' <"$openpgp_home/log")"
  "${openpgp_gpg[@]}" --import "$HELLO_OPENPGP_KEY" 2>"$openpgp_home/log" ||
    fail "gpg could not read HELLO_OPENPGP_KEY: $(tr '\n' ' ' <"$openpgp_home/log")"
  local keys now
  keys=$("${openpgp_gpg[@]}" --with-colons --list-secret-keys)
  [ "$(grep -c '^sec:' <<<"$keys")" = 1 ] ||
    fail "HELLO_OPENPGP_KEY must hold one secret key, not $(grep -c '^sec:' <<<"$keys")"
  openpgp_fingerprint=$(awk -F: '/^fpr:/ { print $10; exit }' <<<"$keys")
  # The public side has the revocations. Its records: pub or sub, each followed by its fpr; rev
  # for a revocation of the key before it (class 20x, or 28x for a subkey), dated in field 6.
  # Field 6 of pub and sub is the key's creation, field 7 its expiry and field 12 what it may do
  # ("s": sign). One line a key: KIND FINGERPRINT CREATED EXPIRES CAN REVOKED.
  keys=$("${openpgp_gpg[@]}" --with-colons --list-sigs "$openpgp_fingerprint")
  now=$(date +%s)
  local kind fingerprint created expires can revoked newest='' newest_created=-1 refused='' soon=$((now + 30 * 86400))
  while read -r kind fingerprint created expires can revoked; do
    if [ "$kind" = pub ]; then
      [ "$revoked" = - ] ||
        fail "the OpenPGP key $openpgp_fingerprint (HELLO_OPENPGP_KEY) was revoked on $(openpgp_date "$revoked")"
      [ "$expires" = never ] || [ "$expires" -gt "$now" ] ||
        fail "the OpenPGP key $openpgp_fingerprint (HELLO_OPENPGP_KEY) expired on $(openpgp_date "$expires"): extend it and export it again"
      [ "$expires" = never ] || [ "$expires" -gt "$soon" ] ||
        fail "the OpenPGP key $openpgp_fingerprint (HELLO_OPENPGP_KEY) expires on $(openpgp_date "$expires"), within 30 days: extend it and export it again"
    fi
    [ "$can" = s ] || continue
    # gpg signs with the newest key that may sign; one that is revoked or expires within 30 days
    # is passed over.
    if [ "$revoked" != - ]; then
      refused="its subkey $fingerprint was revoked on $(openpgp_date "$revoked")"
    elif [ "$expires" != never ] && [ "$expires" -le "$now" ]; then
      refused="its subkey $fingerprint expired on $(openpgp_date "$expires")"
    elif [ "$expires" != never ] && [ "$expires" -le "$soon" ]; then
      refused="its subkey $fingerprint expires on $(openpgp_date "$expires"), within 30 days"
    elif [ "$created" -gt "$newest_created" ]; then
      newest=$fingerprint newest_created=$created
    fi
  done < <(awk -F: '
    function flush() { if (fpr != "") print kind, fpr, created, expires, can, revoked; fpr = "" }
    /^(pub|sub):/ { flush(); kind = $1; created = $6; expires = ($7 == "" ? "never" : $7)
                    can = ($12 ~ /s/ ? "s" : "-"); revoked = "-"; wanted = 1; next }
    /^fpr:/ && wanted { fpr = $10; wanted = 0; next }
    /^rev:/ && $11 ~ /^(20|28)x/ && fpr != "" { revoked = $6 }
    END { flush() }' <<<"$keys")
  [ -n "$newest" ] ||
    fail "the OpenPGP key $openpgp_fingerprint (HELLO_OPENPGP_KEY) has no key that may sign for 30 days more${refused:+: $refused}"
  openpgp_signer=$newest
  # The self-signatures' dates, for openpgp_signed_at.
  openpgp_made=$(awk -F: -v key="${openpgp_fingerprint: -16}" '
    /^(pub|sub):/ { if ($6 > made) made = $6 }
    /^sig:/ && $5 == key { if ($6 > made) made = $6 }
    END { print made + 0 }' <<<"$keys")
}

# openpgp_signed_at EPOCH: a signature carries its time. Signing at the release date makes the
# same bytes from every clone; a key made or changed after that date signs at the newest of its
# self-signatures instead, as gpg and apt refuse a signature older than its key.
openpgp_signed_at() {
  if [ "$openpgp_made" -gt "$1" ]; then echo "$openpgp_made"; else echo "$1"; fi
}

# openpgp_sign AT GPG_ARG...: signs as of AT; a wrong or missing passphrase fails here.
openpgp_sign() {
  local at=$1
  shift
  "${openpgp_gpg[@]}" --faked-system-time "$at!" --pinentry-mode loopback --passphrase-file "$openpgp_password" \
    --local-user "$openpgp_signer!" "$@" 2>"$openpgp_home/log" ||
    fail "gpg could not sign with HELLO_OPENPGP_KEY (a key with a passphrase needs HELLO_OPENPGP_PASSWORD_FILE): $(grep -v 'faked system time' "$openpgp_home/log" | tr '\n' ' ')"
}

# openpgp_verify SIGNATURE [DATA]: the signature verifies now, against the public key alone, as
# apt's gpgv checks it; a key that expired or was revoked since the signing time fails here.
openpgp_verify() {
  "${openpgp_gpg[@]}" --export "$openpgp_fingerprint" >"$openpgp_home/public.gpg"
  gpgv --homedir "$openpgp_home" --keyring "$openpgp_home/public.gpg" --status-fd 1 "$@" \
    >"$openpgp_home/status" 2>"$openpgp_home/log" &&
    grep -q '^\[GNUPG:\] VALIDSIG ' "$openpgp_home/status" &&
    ! grep -qE '^\[GNUPG:\] (EXPKEYSIG|REVKEYSIG|EXPSIG|BADSIG|ERRSIG) ' "$openpgp_home/status" ||
    fail "the OpenPGP signature $1 does not verify as apt would check it now:" \
      "$(sed -n 's/^\[GNUPG:\] \([A-Z]*SIG\) .*/\1/p' "$openpgp_home/status" | tr '\n' ' ')$(tr '\n' ' ' <"$openpgp_home/log")"
}

# openpgp_try AT: signs a few bytes as of AT and verifies them, so that a key that cannot sign
# stops a script before it has made anything.
openpgp_try() {
  printf 'a signature that nobody sees\n' >"$openpgp_home/try"
  openpgp_sign "$1" --detach-sign -o "$openpgp_home/try.sig" "$openpgp_home/try"
  openpgp_verify "$openpgp_home/try.sig" "$openpgp_home/try"
}
