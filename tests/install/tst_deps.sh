#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/deps against stand-ins for dpkg-query and apt-get (first on PATH; nothing is
# installed): which packages it takes for missing, and that it waits for apt's locks.
set -eu
deps="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/carvex-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# dpkg-query -W -f=FORMAT PACKAGE: the status that $work/states gives ("package want flag state"),
# "install ok installed" for a package not listed there; nothing for one listed as "unknown".
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
format=
for a; do case "$a" in -f=*) format=${a#-f=} ;; esac; p=$a; done
line=$(grep "^$p " "$STUBS/states" || echo "$p install ok installed")
set -- $line
[ "$2" != unknown ] || exit 1
printf "$(printf '%s' "$format" | sed -e "s/\${Status}/$2 $3 $4/g" -e "s/\${db:Status-Want}/$2/g" \
                                      -e "s/\${db:Status-Eflag}/$3/g" -e "s/\${db:Status-Status}/$4/g")"
STUB
# apt-get: logs its arguments; "update" fails as if another apt-get held the package lists while
# $work/locked holds a number above 0 (counted down at each try).
cat > "$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >> "$STUBS/apt.log"
case " $* " in
  *" update "*)
    n=$(cat "$STUBS/locked" 2>/dev/null || echo 0)
    if [ "$n" -gt 0 ]; then
      echo $((n - 1)) > "$STUBS/locked"
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
      exit 100
    fi ;;
esac
STUB
printf '#!/bin/sh\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin/"*
export STUBS="$work" PATH="$work/bin:$PATH"
[ "$(command -v apt-get)" = "$work/bin/apt-get" ] || { echo "the stand-in apt-get is not first on PATH" >&2; exit 1; }

failed=0
run() { # name: runs scripts/deps and compares what it asked apt-get with $work/expected
  : > "$work/apt.log"
  if ! sh "$deps" > "$work/out" 2>&1; then
    cat "$work/out" >&2
    echo "FAIL: $1 (scripts/deps failed)" >&2
    failed=1
  elif ! diff -u "$work/expected" "$work/apt.log" >&2; then
    echo "FAIL: $1" >&2
    failed=1
  else
    echo "PASS: $1"
  fi
}

# Configured packages whose triggers wait to run are there, and so is one held at its version:
# nothing to install.
printf '%s\n' "man-db install ok triggers-pending" "fonts-ipafont-gothic install ok triggers-awaited" \
              "lintian hold ok installed" > "$work/states"
: > "$work/expected"
run "triggers-pending and triggers-awaited count as installed"

# Absent, unpacked, half-configured, removed with its configuration kept, needing a reinstall:
# installed, in the list's order, each apt-get waiting for the package database's lock.
printf '%s\n' "cmake install ok unpacked" "mame-data deinstall ok config-files" "cbios unknown" \
              "man-db install ok half-configured" "lintian install reinstreq installed" > "$work/states"
printf '%s\n' "-o DPkg::Lock::Timeout=600 update -qq" \
              "-o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends cmake mame-data cbios man-db lintian" \
              > "$work/expected"
run "packages not configured are installed"

# Another apt-get holds the package lists: the update is tried again until it gets them.
printf 'cbios unknown\n' > "$work/states"
echo 1 > "$work/locked"
printf '%s\n' "-o DPkg::Lock::Timeout=600 update -qq" "-o DPkg::Lock::Timeout=600 update -qq" \
              "-o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends cbios" > "$work/expected"
run "waits while the package lists are locked"
exit $failed
