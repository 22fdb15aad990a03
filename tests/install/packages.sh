#!/usr/bin/env bash
# The Debian packages as a distribution would take them:
#   packages.sh build   <source> <work>   release build and both packages (CI, or QUILLON_PACKAGE_TESTS)
#   packages.sh lintian <source> <work>   lintian finds nothing at its default level
#   packages.sh install <source> <work>   apt installs both on this system, an R one-liner
#                                         asks through the installed program, and what the
#                                         install added is purged (it skips where either
#                                         package is installed already)
# Exit 77 is a skip, with the reason on standard output.
set -euo pipefail
step=$1
src=$2
work=$3
debs=$work/debs

have_debs() {
  if ! ls "$debs"/quillon_*.deb "$debs"/r-cran-quillon_*.deb >/dev/null 2>&1; then
    echo "skipped: no packages in $debs (the build step did not run)"
    exit 77
  fi
}

case $step in
build)
  if [ -z "${CI:-}" ] && [ -z "${QUILLON_PACKAGE_TESTS:-}" ]; then
    echo "skipped: building the release packages runs when CI or QUILLON_PACKAGE_TESTS is set"
    # Nor are packages of an earlier run checked again.
    rm -rf "$debs"
    exit 77
  fi
  rm -rf "$work"
  JOBS=${JOBS:-4} "$src/scripts/package" "$work/build" "$debs"
  ;;

lintian)
  have_debs
  # Only the tags lintian reports, not its remark about running as root.
  report=$(lintian "$debs"/quillon_*.deb "$debs"/r-cran-quillon_*.deb 2>/dev/null) || true
  if [ -n "$report" ]; then
    echo "$report"
    exit 1
  fi
  echo "lintian: nothing to report on $(cd "$debs" && echo *.deb)"
  ;;

install)
  have_debs
  if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing the packages on the system needs root"
    exit 77
  fi
  # An installed quillon is the user's own, in CI too: the test would replace it and could not
  # put it back, so it leaves the system alone.
  for p in quillon r-cran-quillon; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "skipped: $p is installed on this system already"
      exit 77
    fi
  done
  export DEBIAN_FRONTEND=noninteractive
  # What the install adds: both packages and the dependencies that are not installed yet
  # (an upgrade of an installed one, shown with its old version in brackets, is not added).
  # The end purges exactly these, so that the system is left as the test found it.
  added=$(cd "$debs" && apt-get -s -o Debug::NoLocking=1 install --no-install-recommends \
    ./quillon_*.deb ./r-cran-quillon_*.deb 2>/dev/null | awk '$1 == "Inst" && $3 !~ /^\[/ { print $2 }')
  for p in quillon r-cran-quillon; do
    if ! grep -qx "$p" <<<"$added"; then
      echo "apt would not install $p: $(cd "$debs" && ls)"
      exit 1
    fi
  done
  purge() {
    # Only what is still installed of what the test added.
    local present=()
    for p in $added; do
      if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then present+=("$p"); fi
    done
    if [ ${#present[@]} -gt 0 ]; then
      apt-get -o DPkg::Lock::Timeout=900 purge -y -qq "${present[@]}" >/dev/null 2>&1 || true
    fi
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  }
  trap purge EXIT
  (cd "$debs" && apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends \
    ./quillon_*.deb ./r-cran-quillon_*.deb >/dev/null)
  test "$(readlink -f /usr/bin/quillon)" = /usr/lib/quillon/quillon
  man -w quillon >/dev/null

  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  display=:$(cat "$display_file")
  rm -f "$display_file"
  # Return on the window once it shows.
  (
    for _ in $(seq 150); do
      w=$(DISPLAY=$display xdotool search --onlyvisible --class '^Quillon$' 2>/dev/null | head -n 1) || true
      [ -n "$w" ] && break
      sleep 0.1
    done
    DISPLAY=$display xdotool windowfocus --sync "$w" key --delay 60 Return
  ) &
  # The system's R, library and PATH only: nothing of the build tree.
  answer=$(env -i PATH=/usr/bin:/bin HOME="$work" DISPLAY="$display" LANG=C.UTF-8 \
    Rscript -e 'cat(format(quillon::pick_date(as.Date("2012-03-05"), lang = "en")))')
  wait $! || true
  if [ "$answer" != 2012-03-05 ]; then
    echo "the installed R package answered '$answer', not 2012-03-05"
    exit 1
  fi
  echo "installed packages: quillon::pick_date() answered $answer through /usr/bin/quillon"
  ;;
*)
  echo "usage: $0 build|lintian|install <source> <work>" >&2
  exit 2
  ;;
esac
